// The word segmenter: load time of its data, cut throughput on general Chinese text (the text
// lines of the Chinese manual pages), the reference's throughput on the same text and the share
// of corpus lines cut exactly as the reference cuts them. The corpus and the reference's figures
// come from tools/segmenter_reference.py, run with /usr/bin/python3 (Debian's python3-jieba).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "segmenter/segmenter.h"

namespace {

using tembrio::Segmenter;

const QString PYTHON = QStringLiteral("/usr/bin/python3");

struct Corpus {
    std::vector<QString> general;  // the general-text lines
    qint64 general_bytes = 0;      // their size in UTF-8
    double reference_mb_per_s = 0;
    int lines = 0;
    int identical = 0;
    std::map<std::string, std::pair<int, int>> parts;  // part -> (identical, lines)
    QString error;
};

QString script_path() {
    const auto root = std::filesystem::path(__FILE__).parent_path().parent_path();
    return QString::fromStdString((root / "tools" / "segmenter_reference.py").string());
}

bool run_script(const QStringList& args, QByteArray* out, QString* error) {
    QProcess p;
    p.start(PYTHON, QStringList{script_path()} + args);
    if (!p.waitForFinished(10 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(PYTHON, args.join(QLatin1Char(' ')),
                          QString::fromUtf8(p.readAllStandardError()) + p.errorString());
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return true;
}

std::vector<nlohmann::json> read_json_lines(const QString& path) {
    std::vector<nlohmann::json> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (!line.trimmed().isEmpty())
            out.push_back(nlohmann::json::parse(line.constData(), line.constData() + line.size()));
    }
    return out;
}

Corpus make_corpus() {
    Corpus c;
    QTemporaryDir dir;
    const QString corpus_path = dir.filePath(QStringLiteral("corpus.jsonl"));
    const QString reference_path = dir.filePath(QStringLiteral("reference.jsonl"));
    QByteArray throughput;
    if (!run_script({QStringLiteral("golden"), corpus_path, reference_path}, nullptr, &c.error) ||
        !run_script({QStringLiteral("throughput"), corpus_path}, &throughput, &c.error))
        return c;
    c.reference_mb_per_s = nlohmann::json::parse(throughput.toStdString())["mb_per_s"];

    const auto corpus = read_json_lines(corpus_path);
    const auto reference = read_json_lines(reference_path);
    if (corpus.size() != reference.size() || corpus.empty()) {
        c.error = QStringLiteral("corpus and reference differ in length");
        return c;
    }
    const Segmenter& segmenter = Segmenter::shared();
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::string part = corpus[i]["part"].get<std::string>();
        const QString text = QString::fromStdString(corpus[i]["text"].get<std::string>());
        QStringList expected;
        for (const auto& item : reference[i]["cut"])
            expected.append(QString::fromStdString(item.get<std::string>()));
        const bool same = segmenter.cut(text) == expected;
        ++c.lines;
        c.identical += same;
        ++c.parts[part].second;
        c.parts[part].first += same;
        if (part == "general") {
            c.general.push_back(text);
            c.general_bytes += text.toUtf8().size();
        }
    }
    return c;
}

const Corpus& corpus() {
    static const Corpus c = make_corpus();
    return c;
}

void BM_SegmenterLoad(benchmark::State& state) {
    const QString dir = Segmenter::default_data_dir();
    for (auto _ : state) {
        auto segmenter = Segmenter::load(dir);
        benchmark::DoNotOptimize(segmenter.get());
    }
}
BENCHMARK(BM_SegmenterLoad)->Unit(benchmark::kMillisecond);

void BM_SegmenterCutGeneralText(benchmark::State& state) {
    const Corpus& c = corpus();
    if (!c.error.isEmpty()) {
        state.SkipWithError(c.error.toStdString().c_str());
        return;
    }
    const Segmenter& segmenter = Segmenter::shared();
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const QString& line : c.general) benchmark::DoNotOptimize(segmenter.cut(line));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double mb_per_s = double(c.general_bytes) / 1e6 * double(state.iterations()) / seconds;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * c.general_bytes);
    state.counters["MB/s"] = mb_per_s;
    state.counters["reference_MB/s"] = c.reference_mb_per_s;
    state.counters["x_reference"] = mb_per_s / c.reference_mb_per_s;
    state.counters["lines"] = double(c.general.size());
    state.counters["identical_%"] = 100.0 * c.identical / c.lines;
}
BENCHMARK(BM_SegmenterCutGeneralText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Corpus& c = corpus();
    if (c.error.isEmpty()) {
        std::fprintf(stderr, "corpus: %d lines, general text %zu lines, %.2f MB\n", c.lines,
                     c.general.size(), double(c.general_bytes) / 1e6);
        for (const auto& [part, f] : c.parts)
            std::fprintf(stderr, "  %-20s identical to the reference on %d of %d lines\n",
                         part.c_str(), f.first, f.second);
        std::fprintf(stderr,
                     "  (lines that differ are those where the reference breaks a promise of "
                     "the segmenter; test_segmenter_parity classifies them)\n"
                     "reference (jieba.cut, Python): %.3f MB/s\n",
                     c.reference_mb_per_s);
    } else {
        std::fprintf(stderr, "no corpus: %s\n", c.error.toStdString().c_str());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
