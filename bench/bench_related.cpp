// The third result list, the Traditional Chinese conversion and the suggestions.
//
//   search/PRESET          analysis and search_index over a generated 100,000-instrument index
//                          (what the two lists cost, as bench_search measures it)
//   search_related/PRESET  the same plus search_related: the extended analysis, a second
//                          search_index and the difference of the lists
//   to_simplified          converting all 32 presets and 434 keys
//   suggest/TEXT           the suggestions for one typed text
//
// The index is the one bench_search uses, generated once into the temporary folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <vector>

#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/related_results.h"
#include "search/scoring.h"
#include "search/suggestions.h"
#include "search/traditional_chinese.h"
#include "sound_index_generator.h"

namespace {

using namespace tembrio;

constexpr std::size_t ROW_COUNT = 100000;

const QString& db_path() {
    static const QString path =
        QDir::temp().filePath(QStringLiteral("tembrio-bench-search-%1-v1.db").arg(ROW_COUNT));
    return path;
}

void BM_search(benchmark::State& state, const QString& preset) {
    SearchOutcome outcome;
    for (auto _ : state) {
        outcome = search_index(db_path(), analyze_query(preset));
        benchmark::DoNotOptimize(outcome.precise.data());
    }
    state.counters["hits"] = double(outcome.precise.size() + outcome.broad.size());
}

void BM_search_related(benchmark::State& state, const QString& preset) {
    std::vector<RelatedResult> related;
    for (auto _ : state) {
        const QueryAnalysis analysis = analyze_query(preset);
        const SearchOutcome outcome = search_index(db_path(), analysis);
        related = search_related(db_path(), preset, builtin_dictionary(), analysis, outcome);
        benchmark::DoNotOptimize(related.data());
    }
    state.counters["related"] = double(related.size());
}

void BM_to_simplified(benchmark::State& state) {
    QStringList texts;
    for (const MappingRow& row : mapping().rows()) texts.append(row.key);
    for (const PresetGroup& group : get_navigation_structure()) texts += group.presets;
    for (auto _ : state) {
        for (const QString& text : texts) {
            QString out = to_simplified(text);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void BM_suggest(benchmark::State& state, const QString& typed) {
    std::vector<Suggestion> found;
    for (auto _ : state) {
        found = suggest(typed, builtin_dictionary());
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["suggestions"] = double(found.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tembrio::bench::ensure_generated_index(db_path(), ROW_COUNT);
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) {
            const std::string name = preset.toStdString();
            benchmark::RegisterBenchmark(("search/" + name).c_str(), BM_search, preset)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("search_related/" + name).c_str(), BM_search_related,
                                         preset)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("to_simplified", BM_to_simplified)->Unit(benchmark::kMicrosecond);
    for (const char* typed : {"g", "gq", "guzheng", "钢", "弦乐", "shishixianyue", "lo"}) {
        benchmark::RegisterBenchmark((std::string("suggest/") + typed).c_str(), BM_suggest,
                                     QString::fromUtf8(typed))
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
