// The ranked view's relevance order over the memory index of a generated library of 1,000,000
// instruments (or --rows=N), for every navigation preset:
//   first_screen/PRESET         in each iteration, in turn: the search flow to a first screen
//                               without the ranking (rank_search, then the first 200 hits of
//                               each of the three lists, collect_run), and the ranked view's
//                               first screen (rank_search, then the first 200 hits of the whole
//                               relevance ranking, rank_first), as the window's worker makes it;
//                               the medians of each (plain_ms, ranked_ms);
//   rank_union/PRESET           ranking every hit of the three lists, made beforehand as whole
//                               lists (what the ranked view's whole list adds to them); it also
//                               checks that rank_first's hits are the start of that ranking.
// The summary gives per preset the first screen with and without the ranking, their ratio, and
// the whole union's ranking beside the time the whole lists take to make.
//
//   bench_relevance --benchmark_min_time=0.3 [--rows=N]
// The index is the one bench_memory_index uses, generated once into the temporary folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "search/custom_dictionary.h"
#include "search/presets.h"
#include "search/ranked_union.h"
#include "search/search_flow.h"
#include "sound_index_generator.h"

namespace {

using namespace tembrio;

constexpr std::size_t FIRST_SCREEN = 200;
std::size_t row_count = 1000000;

QString db_path() {
    return QDir::temp().filePath(QStringLiteral("tembrio-bench-search-%1-v1.db").arg(row_count));
}

MemoryIndexStore& the_store() {
    static MemoryIndexStore store(db_path());
    return store;
}

const SearchDictionary& terms() {
    static const SearchDictionary dictionary{
        std::shared_ptr<const TermDictionary>(&builtin_dictionary(), [](const TermDictionary*) {}),
        {}};
    return dictionary;
}

std::map<std::string, double>& times(const char* kind) {
    static std::map<std::string, std::map<std::string, double>> all;
    return all[kind];
}

void record(benchmark::State& state, const char* kind, const QString& preset, double ms) {
    times(kind)[preset.toStdString()] = ms / double(std::max<benchmark::IterationCount>(
                                                 1, state.iterations()));
}

// Both first screens of a preset in each iteration, one after the other (their order turning
// each time), so that the two are measured under the same load; each one's median is kept.
void BM_first_screen(benchmark::State& state, const QString& preset) {
    std::vector<double> plain, ranked;
    std::size_t hits = 0;
    bool ranked_first = false;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool with_ranking = (turn == 0) == ranked_first;
            QElapsedTimer clock;
            clock.start();
            const RankedRun run = rank_search(preset, the_store(), terms(), nullptr, FIRST_SCREEN);
            if (with_ranking) {
                const auto ranking = rank_first(run, FIRST_SCREEN);
                benchmark::DoNotOptimize(ranking->hits.data());
            } else {
                const SearchRun first = collect_run(run, FIRST_SCREEN);
                benchmark::DoNotOptimize(first.outcome.get());
            }
            (with_ranking ? ranked : plain).push_back(double(clock.nsecsElapsed()) / 1e6);
            hits = run.ordinary->precise_count() + run.ordinary->broad_count() +
                   run.related_count();
        }
        ranked_first = !ranked_first;
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["hits"] = double(hits);
    state.counters["plain_ms"] = median(plain);
    state.counters["ranked_ms"] = median(ranked);
    times("first_screen")[preset.toStdString()] = median(plain);
    times("first_screen_ranked")[preset.toStdString()] = median(ranked);
}

void BM_rank_union(benchmark::State& state, const QString& preset) {
    const RankedRun run = rank_search(preset, the_store(), terms(), nullptr, FIRST_SCREEN);
    QElapsedTimer whole_clock;
    whole_clock.start();
    const SearchRun whole = collect_run(run);
    times("whole_lists")[preset.toStdString()] = double(whole_clock.nsecsElapsed()) / 1e6;
    double total = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto ranking = rank_lists(whole.outcome, whole.related, run.analysis,
                                        run.extended_analysis, *run.extended_dictionary);
        benchmark::DoNotOptimize(ranking->hits.data());
        total += double(clock.nsecsElapsed()) / 1e6;
        hits = ranking->hits.size();
    }
    state.counters["hits"] = double(hits);
    record(state, "rank_union", preset, total);
    // The ranked view's first screen is the start of the whole ranking.
    const auto ranking = rank_lists(whole.outcome, whole.related, run.analysis,
                                    run.extended_analysis, *run.extended_dictionary);
    const auto first = rank_first(run, FIRST_SCREEN);
    std::size_t differ = first->hits.size() == std::min(FIRST_SCREEN, ranking->hits.size()) ? 0 : 1;
    for (std::size_t i = 0; i < first->hits.size() && i < ranking->hits.size(); ++i) {
        const RankedHit& a = ranking->hits[i];
        const RankedHit& b = first->hits[i];
        if (a.hit->path != b.hit->path || a.hit->name != b.hit->name ||
            a.relevance != b.relevance || a.list != b.list) {
            ++differ;
        }
    }
    state.counters["first_differ"] = double(differ);
    if (differ != 0) {
        std::printf("%s: the first screen differs from the whole ranking at %zu places\n",
                    preset.toStdString().c_str(), differ);
    }
}

void print_summary() {
    const auto& plain = times("first_screen");
    const auto& ranked = times("first_screen_ranked");
    const auto& whole = times("whole_lists");
    const auto& union_times = times("rank_union");
    for (const auto& [preset, ms] : union_times) {
        const auto w = whole.find(preset);
        std::printf("%-12s whole lists %9.1f ms, ranking them all %9.1f ms\n", preset.c_str(),
                    w == whole.end() ? 0.0 : w->second, ms);
    }
    if (plain.empty()) return;
    std::printf("\n%-12s %12s %12s %7s %12s %12s\n", "preset", "first ms", "ranked ms", "ratio",
                "whole ms", "rank all ms");
    std::vector<double> ratios;
    for (const auto& [preset, ms] : plain) {
        const auto r = ranked.find(preset);
        if (r == ranked.end()) continue;
        const double ratio = r->second / ms;
        ratios.push_back(ratio);
        const auto w = whole.find(preset);
        const auto u = union_times.find(preset);
        std::printf("%-12s %12.1f %12.1f %7.3f %12.1f %12.1f\n", preset.c_str(), ms, r->second,
                    ratio, w == whole.end() ? 0.0 : w->second,
                    u == union_times.end() ? 0.0 : u->second);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        std::printf("first screen with the ranking / without: median %.3f, largest %.3f\n",
                    ratios[ratios.size() / 2], ratios.back());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rows=", 7) == 0) {
            row_count = std::stoul(argv[i] + 7);
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    tembrio::bench::ensure_generated_index(db_path(), row_count);
    the_store().get();
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) {
            const std::string name = preset.toStdString();
            benchmark::RegisterBenchmark(("first_screen/" + name).c_str(), BM_first_screen,
                                         preset)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("rank_union/" + name).c_str(), BM_rank_union, preset)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
