// Decoding the stored UTF-8 of names and paths into text, and checking UTF-8 for strictness:
// the helpers of common/utf8 beside QStringDecoder (UTF-8, keeping a leading byte-order mark,
// stateless), which gives the same texts and flags the same bytes. The inputs are the shapes the
// search decodes for each hit: a short instrument name and a whole library path with Chinese
// folder names.
#include <benchmark/benchmark.h>

#include <QByteArrayView>
#include <QStringDecoder>
#include <string>
#include <vector>

#include "common/utf8.h"

namespace {

constexpr int ROWS = 4096;

std::vector<std::string> make_rows(bool paths) {
    std::vector<std::string> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back(paths ? "/home/user/Kontakt Libraries/Orchestral 弦乐 Strings Vol " + n +
                                   "/Instruments/温暖 Pad Legato " + n + ".nki"
                             : "Warm Pad " + n);
    }
    return rows;
}

QStringDecoder utf8_decoder() {
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                    QStringDecoder::Flag::Stateless);
}

QByteArrayView view(const std::string& row) { return {row.data(), qsizetype(row.size())}; }

void set_counters(benchmark::State& state, const std::vector<std::string>& rows) {
    qint64 bytes = 0;
    for (const std::string& row : rows) bytes += qint64(row.size());
    state.SetItemsProcessed(state.iterations() * qint64(rows.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Argument 0: instrument names; 1: whole paths.
void BM_text_from_utf8(benchmark::State& state) {
    const std::vector<std::string> rows = make_rows(state.range(0) != 0);
    for (auto _ : state) {
        for (const std::string& row : rows) benchmark::DoNotOptimize(tembrio::text_from_utf8(row));
    }
    set_counters(state, rows);
}
BENCHMARK(BM_text_from_utf8)->Arg(0)->Arg(1);

void BM_decoder_text(benchmark::State& state) {
    const std::vector<std::string> rows = make_rows(state.range(0) != 0);
    for (auto _ : state) {
        for (const std::string& row : rows) {
            QStringDecoder decoder = utf8_decoder();
            benchmark::DoNotOptimize(QString(decoder(view(row))));
        }
    }
    set_counters(state, rows);
}
BENCHMARK(BM_decoder_text)->Arg(0)->Arg(1);

// One decoder for every row: what is left once making the decoder is not counted.
void BM_decoder_text_reused(benchmark::State& state) {
    const std::vector<std::string> rows = make_rows(state.range(0) != 0);
    QStringDecoder decoder = utf8_decoder();
    for (auto _ : state) {
        for (const std::string& row : rows) benchmark::DoNotOptimize(QString(decoder(view(row))));
    }
    set_counters(state, rows);
}
BENCHMARK(BM_decoder_text_reused)->Arg(0)->Arg(1);

void BM_is_valid_utf8(benchmark::State& state) {
    const std::vector<std::string> rows = make_rows(state.range(0) != 0);
    for (auto _ : state) {
        for (const std::string& row : rows) benchmark::DoNotOptimize(tembrio::is_valid_utf8(row));
    }
    set_counters(state, rows);
}
BENCHMARK(BM_is_valid_utf8)->Arg(0)->Arg(1);

void BM_decoder_has_error(benchmark::State& state) {
    const std::vector<std::string> rows = make_rows(state.range(0) != 0);
    for (auto _ : state) {
        for (const std::string& row : rows) {
            QStringDecoder decoder = utf8_decoder();
            benchmark::DoNotOptimize(QString(decoder(view(row))));
            benchmark::DoNotOptimize(decoder.hasError());
        }
    }
    set_counters(state, rows);
}
BENCHMARK(BM_decoder_has_error)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
