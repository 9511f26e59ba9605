// Query analysis per search text, with the word segmenter already loaded (as after the first
// search), over the built-in dictionary and over one extended by a user's file. Goal: at most
// 20 µs per query.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "search/dictionary.h"
#include "search/query_analysis.h"
#include "segmenter/segmenter.h"
#include "settings/custom_terms_file.h"

namespace {

// The navigation presets, in the order of the navigation tree.
const std::vector<QString>& presets() {
    static const std::vector<QString> all = {
        QStringLiteral("明亮的钢琴"), QStringLiteral("温暖的钢琴"), QStringLiteral("电影钢琴"),
        QStringLiteral("氛围钢琴"),   QStringLiteral("温暖的弦乐"), QStringLiteral("史诗弦乐"),
        QStringLiteral("短弦"),       QStringLiteral("长弦"),       QStringLiteral("史诗铜管"),
        QStringLiteral("电影铜管"),   QStringLiteral("柔和的木管"), QStringLiteral("中国笛子"),
        QStringLiteral("失真吉他"),   QStringLiteral("清音吉他"),   QStringLiteral("原声吉他"),
        QStringLiteral("鼓组"),       QStringLiteral("流行鼓"),     QStringLiteral("战争鼓"),
        QStringLiteral("太鼓"),       QStringLiteral("女声"),       QStringLiteral("男声"),
        QStringLiteral("史诗合唱"),   QStringLiteral("古筝"),       QStringLiteral("古琴"),
        QStringLiteral("琵琶"),       QStringLiteral("二胡"),       QStringLiteral("合成铺底"),
        QStringLiteral("合成主音"),   QStringLiteral("梦幻合成器"), QStringLiteral("转场音效"),
        QStringLiteral("低频冲击"),   QStringLiteral("科幻音效"),
    };
    return all;
}

// One preset per run; the label names it.
void BM_analyze_preset(benchmark::State& state) {
    const QString& query = presets()[size_t(state.range(0))];
    for (auto _ : state) {
        tembrio::QueryAnalysis analysis = tembrio::analyze_query(query);
        benchmark::DoNotOptimize(analysis);
    }
    state.SetLabel(query.toStdString());
}
BENCHMARK(BM_analyze_preset)->DenseRange(0, 31)->Unit(benchmark::kMicrosecond);

// All 32 presets in turn; items/s gives queries per second, the time per iteration / 32 the
// mean per query.
void BM_analyze_all_presets(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& query : presets()) {
            tembrio::QueryAnalysis analysis = tembrio::analyze_query(query);
            benchmark::DoNotOptimize(analysis);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(presets().size()));
    state.counters["us_per_query"] = benchmark::Counter(
        double(state.iterations()) * double(presets().size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_analyze_all_presets)->Unit(benchmark::kMicrosecond);

// A user's file of 200 rows: 100 new Chinese keys of four ideographs and 100 built-in keys
// with two more terms each.
std::vector<tembrio::CustomTermRow> user_rows() {
    static const QString ideographs = QStringLiteral("唐宋元明清山河湖海风云雷电龙虎鹰狼星月光");
    std::vector<tembrio::CustomTermRow> rows;
    for (int i = 0; i < 100; ++i) {
        const QString key =
            QStringLiteral("%1%2乐队").arg(ideographs[i % 20]).arg(ideographs[i / 5]);
        rows.push_back({key, {QStringLiteral("band %1").arg(i)}});
    }
    const auto& table = tembrio::mapping().rows();
    for (int i = 0; i < 100; ++i) {
        rows.push_back({table[std::size_t(i) * 4].key,
                        {QStringLiteral("extra %1").arg(i), QStringLiteral("more %1").arg(i)}});
    }
    return rows;
}

// All 32 presets over the dictionary extended by user_rows(): the cost of the user's terms per
// query (compare with BM_analyze_all_presets).
void BM_analyze_all_presets_with_user_terms(benchmark::State& state) {
    std::vector<tembrio::MappingRow> rows;
    for (const auto& row : user_rows()) rows.push_back({row.key, row.terms});
    const tembrio::TermDictionary dictionary(rows);
    dictionary.user_words();  // made once, on the first search after a change
    for (auto _ : state) {
        for (const QString& query : presets()) {
            tembrio::QueryAnalysis analysis = tembrio::analyze_query(query, dictionary);
            benchmark::DoNotOptimize(analysis);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(presets().size()));
    state.counters["us_per_query"] = benchmark::Counter(
        double(state.iterations()) * double(presets().size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_analyze_all_presets_with_user_terms)->Unit(benchmark::kMicrosecond);

// What every search pays to look at the user's file when it has not changed.
void BM_user_terms_unchanged(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("custom_terms.json"));
    tembrio::write_custom_terms(file, user_rows());
    tembrio::SearchDictionaryCache cache;
    cache.get(file);
    for (auto _ : state) {
        tembrio::SearchDictionary loaded = cache.get(file);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_user_terms_unchanged)->Unit(benchmark::kMicrosecond);

// What the first search after a change pays: reading the 200-row file, building the dictionary
// and the segmenter's user words.
void BM_user_terms_changed(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("custom_terms.json"));
    tembrio::write_custom_terms(file, user_rows());
    for (auto _ : state) {
        tembrio::SearchDictionary loaded = tembrio::load_search_dictionary(file);
        loaded.dictionary->user_words();
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_user_terms_changed)->Unit(benchmark::kMicrosecond);

// Reading a user's file of 20,000 keys (two terms each), as the first search after a change
// does before it builds the dictionary.
void BM_read_large_user_terms(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("custom_terms.json"));
    std::vector<tembrio::CustomTermRow> rows;
    for (int i = 0; i < 20000; ++i) {
        rows.push_back({QStringLiteral("音色%1").arg(i),
                        {QStringLiteral("sound %1").arg(i), QStringLiteral("tone %1").arg(i)}});
    }
    tembrio::write_custom_terms(file, rows);
    for (auto _ : state) {
        tembrio::CustomTerms terms = tembrio::read_custom_terms(file);
        benchmark::DoNotOptimize(terms);
    }
}
BENCHMARK(BM_read_large_user_terms)->Unit(benchmark::kMillisecond);

// The part that does not depend on the segmenter.
void BM_normalize_query(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& query : presets()) {
            QString normalized = tembrio::normalize_query(query);
            benchmark::DoNotOptimize(normalized);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(presets().size()));
}
BENCHMARK(BM_normalize_query)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        // Load the segmenter and build the tables before timing anything.
        tembrio::Segmenter::shared();
        tembrio::analyze_query(QStringLiteral("温暖的弦乐"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot load the word segmenter: %s\n", e.what());
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
