// Filling the result tree: the display steps of a search (clear, bucket items, library items,
// one result item per hit with its path and tooltip, expansion, status line) on a real window.
//
// The window is constructed as at start-up, so the program runs itself once more with APPDATA
// pointing at a scratch folder: the benchmark never touches the user's data folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "app/result_pane.h"
#include "app/tembrio_window.h"
#include "bench/scratch_data_folder.h"
#include "search/result_grouping.h"
#include "search/scoring.h"

namespace {

using tembrio::Bucket;
using tembrio::ScoredResult;

struct Lists {
    std::vector<ScoredResult> precise;
    std::vector<ScoredResult> broad;
};

// `hit_count` hits spread over libraries of very different sizes, about a third of them
// precise, each list in ranked order, with match lists as a search fills them.
Lists make_hits(int hit_count) {
    static const std::array<const char*, 12> words = {"Legato",    "Strings", "Ensemble", "Sustain",
                                                      "Staccato",  "Pad",     "Epic",     "Warm",
                                                      "Cinematic", "Taiko",   "Choir",    "Guitar"};
    static const std::array<const char*, 8> vendors = {
        "Orchestral", "Cinematic", "Studio", "Ethnic", "Analog", "Vintage", "Hybrid", "Epic"};
    std::mt19937 random(20261220);
    const int library_count = std::max(4, hit_count / 60);
    std::vector<QString> libraries;
    for (int i = 0; i < library_count; ++i) {
        libraries.push_back(QString::fromLatin1(vendors[std::size_t(i) % vendors.size()]) +
                            QStringLiteral(" Library ") + QString::number(i));
    }
    // Skewed: a few large libraries, many small ones.
    std::geometric_distribution<int> pick_library(3.0 / library_count);

    Lists lists;
    for (int i = 0; i < hit_count; ++i) {
        ScoredResult r;
        const QString& library = libraries[std::size_t(pick_library(random) % library_count)];
        r.name = QString::fromLatin1(words[random() % words.size()]) + QLatin1Char(' ') +
                 QString::fromLatin1(words[random() % words.size()]) + QLatin1Char(' ') +
                 QString::number(i);
        r.path = QStringLiteral("D:\\Kontakt Libraries\\") + library +
                 QStringLiteral("\\Instruments\\Sections\\") + r.name + QStringLiteral(".nki");
        r.library = library;
        r.score = 200 - i * 190 / hit_count;
        r.matched_category = {QStringLiteral("strings"), QStringLiteral("violin")};
        r.matched_support = {QStringLiteral("cinematic"), QStringLiteral("epic"),
                             QStringLiteral("warm")};
        if (i % 3 == 0) {
            r.bucket = Bucket::precise;
            r.matched_phrases = {QStringLiteral("epic strings"), QStringLiteral("epic strings")};
            lists.precise.push_back(std::move(r));
        } else {
            r.bucket = Bucket::broad;
            r.matched_negative = {QStringLiteral("fx")};
            lists.broad.push_back(std::move(r));
        }
    }
    return lists;
}

// The one window of the run, made on first use; main destroys it before the application object,
// which its widgets need to the end.
std::unique_ptr<tembrio::Tembrio>& window_slot() {
    static std::unique_ptr<tembrio::Tembrio> instance;
    return instance;
}

tembrio::Tembrio& window() {
    std::unique_ptr<tembrio::Tembrio>& instance = window_slot();
    if (!instance) {
        instance = std::make_unique<tembrio::Tembrio>();
        instance->show();
        QApplication::processEvents();
    }
    return *instance;
}

// Long lists are filled in slices through the event loop: runs it until the last item is in
// place.
void wait_until_filled(tembrio::Tembrio& w) {
    while (w.search_running()) QApplication::processEvents();
}

// show_results until the tree is complete: what the window spends on the tree.
void BM_fill_result_tree(benchmark::State& state) {
    const Lists lists = make_hits(int(state.range(0)));
    tembrio::Tembrio& w = window();
    for (auto _ : state) {
        w.result_pane().show_results(lists.precise, lists.broad);
        wait_until_filled(w);
    }
    state.counters["hits"] = double(state.range(0));
    w.result_pane().show_results({}, {});
    QApplication::processEvents();
}
BENCHMARK(BM_fill_result_tree)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same lists with a third list of as many hits again (each with its extended terms), shown
// as a search's: what the third bucket adds to the fill.
void BM_fill_result_tree_with_related(benchmark::State& state) {
    const Lists lists = make_hits(int(state.range(0)));
    const Lists more = make_hits(int(state.range(0)));
    auto outcome = std::make_shared<tembrio::SearchOutcome>();
    outcome->precise = lists.precise;
    outcome->broad = lists.broad;
    auto related = std::make_shared<std::vector<tembrio::RelatedResult>>();
    for (const std::vector<ScoredResult>* part : {&more.precise, &more.broad}) {
        for (const ScoredResult& hit : *part) {
            related->push_back({hit, {QStringLiteral("tenors"), QStringLiteral("sections")}});
        }
    }
    const tembrio::GroupedOutcome grouped = tembrio::group_outcome(outcome, related);
    tembrio::Tembrio& w = window();
    for (auto _ : state) {
        w.result_pane().show_grouped(grouped);
        wait_until_filled(w);
    }
    state.counters["hits"] = double(2 * state.range(0));
    w.result_pane().show_results({}, {});
    QApplication::processEvents();
}
BENCHMARK(BM_fill_result_tree_with_related)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same, followed by the events it leaves behind (layout and painting of the shown tree).
void BM_fill_and_paint_result_tree(benchmark::State& state) {
    const Lists lists = make_hits(int(state.range(0)));
    tembrio::Tembrio& w = window();
    for (auto _ : state) {
        w.result_pane().show_results(lists.precise, lists.broad);
        wait_until_filled(w);
        QApplication::processEvents();
    }
    state.counters["hits"] = double(state.range(0));
    w.result_pane().show_results({}, {});
    QApplication::processEvents();
}
BENCHMARK(BM_fill_and_paint_result_tree)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// show_results in the ranked view: one item per hit under its bucket, no library items.
void BM_fill_ranked_result_tree(benchmark::State& state) {
    const Lists lists = make_hits(int(state.range(0)));
    tembrio::Tembrio& w = window();
    w.result_pane().set_ranked_view(true);
    for (auto _ : state) {
        w.result_pane().show_results(lists.precise, lists.broad);
    }
    state.counters["hits"] = double(state.range(0));
    w.result_pane().set_ranked_view(false);
    w.result_pane().show_results({}, {});
    QApplication::processEvents();
}
BENCHMARK(BM_fill_ranked_result_tree)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Switching between the grouped and the ranked view over shown results (two rebuilds per
// iteration, the current hit put back each time).
void BM_switch_result_view(benchmark::State& state) {
    const Lists lists = make_hits(int(state.range(0)));
    tembrio::Tembrio& w = window();
    w.result_pane().show_results(lists.precise, lists.broad);
    wait_until_filled(w);
    for (auto _ : state) {
        w.result_pane().set_ranked_view(true);
        w.result_pane().set_ranked_view(false);
        wait_until_filled(w);
    }
    state.counters["hits"] = double(state.range(0));
    w.result_pane().show_results({}, {});
    QApplication::processEvents();
}
BENCHMARK(BM_switch_result_view)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!tembrio::bench::in_scratch_data_folder()) {
        return tembrio::bench::run_in_scratch_data_folder(argc, argv);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window_slot().reset();
    return EXIT_SUCCESS;
}
