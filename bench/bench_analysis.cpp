// Query analysis per search text, with the word segmenter already loaded (as after the first
// search). Goal: at most 20 µs per query.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <vector>

#include "search/query_analysis.h"
#include "segmenter/segmenter.h"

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
