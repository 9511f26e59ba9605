// Searches over the in-memory index of a generated library of 1,000,000 instruments (or
// --rows=N), for every navigation preset, in this process:
//   first_screen/PRESET  text to the first screen: analyze_query, then MemoryIndex::search with
//                        both counts and the first 200 hits of each list in ranked order;
//   full/PRESET          the same with both whole ordered lists made as ScoredResults;
//   full_order/PRESET    every hit ranked in order, the first screen handed out (what a view
//                        that makes its rows as they are scrolled to needs);
//   load                 reading the database into the memory index (once per start or scan);
//   write_file           writing the index into its file (after a scan, or a load that built);
//   open_file            opening that file as the programs do (mapped and checked).
// The summary gives per preset the two times, their median and largest over the presets and the
// full/first ratio, the index's memory, the process's resident memory after loading, and its
// peak while ten broad searches run one after another, each list kept until the next one is made
// (the window holds at most the shown result and the one being built).
//
// One run:
//   bench_memory_index --benchmark_filter='first_screen|full' --benchmark_min_time=0.3
// (`full` also selects full_order).
// `--metadata` uses an index with stored metadata on every other row; `--mapped` runs the
// searches (not the flow's) over the index opened from its file.
// `--verify` first checks, for every preset, that the memory index gives exactly what
// search_index gives (which the tests hold to the plain path) on the same database;
// `--verify-related` that the search flow's related list over the memory index is the one made
// row by row over the database (slow: two row-by-row searches a preset).
// The index is generated once into the temporary folder and reused by later runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "search/dictionary.h"
#include "search/index_search.h"
#include "search/memory_index.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/search_flow.h"
#include "sound_index_generator.h"

namespace {

using namespace tembrio;

constexpr std::size_t FIRST_SCREEN = 200;

std::size_t row_count = 1000000;
bool with_metadata = false;  // --metadata: stored metadata on every other row

QString db_path() {
    return QDir::temp().filePath(QStringLiteral("tembrio-bench-search-%1%2-v1.db")
                                     .arg(row_count)
                                     .arg(with_metadata ? QStringLiteral("-metadata") : QString()));
}

std::vector<QString> presets() {
    std::vector<QString> all;
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) all.push_back(preset);
    }
    return all;
}

// The process's resident and peak resident memory in MiB (Linux /proc).
double status_mib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, n, key) == 0) return std::stod(line.substr(n + 1)) / 1024.0;
    }
    return -1;
}

std::shared_ptr<const MemoryIndex>& the_index() {
    static std::shared_ptr<const MemoryIndex> index;
    return index;
}

void set_counters(benchmark::State& state, const SearchAnswer& answer) {
    state.counters["precise"] = double(answer.hits.precise_count);
    state.counters["broad"] = double(answer.hits.broad_count);
}

void BM_first_screen(benchmark::State& state, const QString& preset) {
    SearchAnswer answer;
    for (auto _ : state) {
        answer = the_index()->search(analyze_query(preset), FIRST_SCREEN);
        benchmark::DoNotOptimize(answer.hits.precise.data());
    }
    set_counters(state, answer);
}

void BM_full(benchmark::State& state, const QString& preset) {
    SearchAnswer answer;
    for (auto _ : state) {
        answer = the_index()->search(analyze_query(preset));
        benchmark::DoNotOptimize(answer.hits.precise.data());
    }
    set_counters(state, answer);
}

// Every hit ranked in order, ScoredResults made for the first screen only: what a view that
// fills itself as it scrolls needs.
void BM_full_order(benchmark::State& state, const QString& preset) {
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto ranked = the_index()->rank(analyze_query(preset));
        std::size_t shown = 0;
        for (const Bucket bucket : {Bucket::precise, Bucket::broad}) {
            ranked->for_each_hit(
                bucket,
                [&](const HitView& hit) {
                    benchmark::DoNotOptimize(hit.score);
                    ++shown;
                },
                FIRST_SCREEN);
        }
        hits = ranked->precise_count() + ranked->broad_count();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["hits"] = double(hits);
}

// The search flow as the window and tembrio-cli run it: analysis, both rankings (the related
// one beside the ordinary one), and the first screen of all three lists with their counts.
MemoryIndexStore& the_store() {
    static MemoryIndexStore store(db_path());
    return store;
}

const SearchDictionary& builtin_terms() {
    static const SearchDictionary dictionary{
        std::shared_ptr<const TermDictionary>(&builtin_dictionary(), [](const TermDictionary*) {}),
        QString()};
    return dictionary;
}

void BM_flow_first_screen(benchmark::State& state, const QString& preset) {
    std::size_t related = 0;
    for (auto _ : state) {
        const RankedRun ranked = rank_search(preset, the_store(), builtin_terms());
        const SearchRun run = collect_run(ranked, FIRST_SCREEN);
        benchmark::DoNotOptimize(run.outcome.get());
        related = run.related_count;
    }
    state.counters["related"] = double(related);
}

// The same search with every hit of the three lists ranked in order, the first screen made
// (a view that makes its rows as they are scrolled to, or a writer that streams every hit).
void BM_flow_full_order(benchmark::State& state, const QString& preset) {
    for (auto _ : state) {
        const RankedRun ranked = rank_search(preset, the_store(), builtin_terms());
        const SearchRun run = collect_run(ranked, FIRST_SCREEN);
        for (const RankedSearch* r : {ranked.ordinary.get(), ranked.related.get()}) {
            if (r == nullptr) continue;
            for (const Bucket bucket : {Bucket::precise, Bucket::broad}) {
                // Handing out the last hit puts every hit before it in order.
                const std::size_t n =
                    bucket == Bucket::precise ? r->precise_count() : r->broad_count();
                std::size_t seen = 0;
                if (n > 0)
                    r->for_each_hit(bucket, n - 1, SIZE_MAX, [&](const HitView&) { ++seen; });
                benchmark::DoNotOptimize(seen);
            }
        }
        benchmark::DoNotOptimize(run.outcome.get());
    }
}

void BM_load(benchmark::State& state) {
    for (auto _ : state) {
        auto index = MemoryIndex::load(db_path());
        benchmark::DoNotOptimize(index.get());
    }
}

// The index as a file: written once beside a copy of nothing (a folder of its own), then
// opened (mapped, checked: header, checksum of every byte, every id) as a program opens it.
QString index_file() {
    static const QString path = [] {
        const QString dir = QDir::temp().filePath(QStringLiteral("tembrio-bench-index-file"));
        QDir().mkpath(dir);
        return QString(dir + QStringLiteral("/search-index.bin"));
    }();
    return path;
}

MemoryIndex::FileSource index_file_source() {
    return MemoryIndexStore::file_source(db_path(), MemoryIndexStore::database_state(db_path()));
}

void BM_write_file(benchmark::State& state) {
    for (auto _ : state) {
        if (!the_index()->write_file(index_file(), index_file_source())) {
            state.SkipWithError("the index file could not be written");
            return;
        }
    }
    state.counters["file_mib"] = double(QFileInfo(index_file()).size()) / (1024.0 * 1024.0);
}

void BM_open_file(benchmark::State& state) {
    // Written anew: the file left by a run over another number of rows is not this index's.
    the_index()->write_file(index_file(), index_file_source());
    const MemoryIndex::FileSource source = index_file_source();
    for (auto _ : state) {
        auto index = MemoryIndex::open_file(index_file(), source);
        if (!index) {
            state.SkipWithError("the index file was not opened");
            return;
        }
        benchmark::DoNotOptimize(index.get());
    }
}

bool same(const std::vector<ScoredResult>& a, const std::vector<ScoredResult>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ScoredResult& x = a[i];
        const ScoredResult& y = b[i];
        if (x.name != y.name || x.path != y.path || x.library != y.library || x.score != y.score ||
            x.bucket != y.bucket || x.matched_category != y.matched_category ||
            x.matched_support != y.matched_support || x.matched_phrases != y.matched_phrases ||
            x.matched_negative != y.matched_negative || x.matched_metadata != y.matched_metadata) {
            return false;
        }
    }
    return true;
}

bool verify_presets() {
    bool all_same = true;
    for (const QString& preset : presets()) {
        const QueryAnalysis analysis = analyze_query(preset);
        const SearchOutcome memory = the_index()->search_all(analysis);
        const SearchOutcome rows = search_index(db_path(), analysis);
        const bool ok = same(memory.precise, rows.precise) && same(memory.broad, rows.broad);
        std::printf("verify %-12s precise %7zu broad %7zu %s\n", preset.toUtf8().constData(),
                    memory.precise.size(), memory.broad.size(), ok ? "same" : "DIFFERENT");
        all_same = all_same && ok;
    }
    return all_same;
}

// The related list of the search flow over the memory index against the one made row by row
// over the database, for every preset.
bool verify_related() {
    bool all_same = true;
    for (const QString& preset : presets()) {
        const SearchRun memory = perform_search(preset, the_store(), builtin_terms());
        const SearchRun rows = perform_search(preset, db_path(), builtin_terms());
        bool ok = memory.related && rows.related && memory.related->size() == rows.related->size();
        for (std::size_t i = 0; ok && i < rows.related->size(); ++i) {
            const RelatedResult& a = (*memory.related)[i];
            const RelatedResult& b = (*rows.related)[i];
            ok = same({a.hit}, {b.hit}) && a.extended_terms == b.extended_terms;
        }
        std::printf("verify related %-12s %7zu %s\n", preset.toUtf8().constData(),
                    rows.related ? rows.related->size() : 0, ok ? "same" : "DIFFERENT");
        all_same = all_same && ok;
    }
    return all_same;
}

// Ten broad searches in a row; each result is let go only when the next one is complete.
double burst_peak_mib() {
    const QString broad[] = {QStringLiteral("温暖的弦乐"), QStringLiteral("鼓组"),
                             QStringLiteral("合成铺底"), QStringLiteral("电影钢琴"),
                             QStringLiteral("史诗合唱")};
    SearchAnswer shown;
    for (int i = 0; i < 10; ++i) {
        SearchAnswer next = the_index()->search(analyze_query(broad[i % 5]));
        shown = std::move(next);
    }
    return status_mib("VmHWM:");
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }

    void print_summary() const {
        const auto time = [&](const std::string& name) {
            const auto found = times_.find(name);
            return found == times_.end() ? -1.0 : found->second;
        };
        std::vector<double> firsts, fulls, ratios, orders, order_ratios;
        std::printf("\nper search, ms (%zu rows)\n%-14s %12s %10s %8s %11s %8s\n", row_count,
                    "preset", "first screen", "full", "ratio", "full order", "ratio");
        for (const QString& preset : presets()) {
            const std::string p = preset.toStdString();
            const double first = time("first_screen/" + p);
            const double full = time("full/" + p);
            if (first < 0 || full < 0) continue;
            const double order = time("full_order/" + p);
            firsts.push_back(first);
            fulls.push_back(full);
            ratios.push_back(full / first);
            orders.push_back(order);
            order_ratios.push_back(order / first);
            const int pad = 14 + int(preset.size());
            std::printf("%-*s %12.1f %10.1f %8.2f %11.1f %8.2f\n", pad, p.c_str(), first, full,
                        full / first, order, order / first);
        }
        std::vector<double> flow_firsts, flow_orders, flow_ratios;
        for (const QString& preset : presets()) {
            const std::string p = preset.toStdString();
            const double first = time("flow_first_screen/" + p);
            const double order = time("flow_full_order/" + p);
            if (first < 0) continue;
            flow_firsts.push_back(first);
            if (order >= 0) {
                flow_orders.push_back(order);
                flow_ratios.push_back(order / first);
            }
            std::printf("flow %-*s first screen %8.1f  full order %8.1f\n", 14 + int(preset.size()),
                        p.c_str(), first, order);
        }
        const auto middle = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const std::size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        };
        if (!flow_firsts.empty()) {
            std::printf("flow first screen (three lists): median %.1f ms, largest %.1f ms\n",
                        middle(flow_firsts),
                        *std::max_element(flow_firsts.begin(), flow_firsts.end()));
        }
        if (!flow_orders.empty()) {
            std::printf(
                "flow full order (three lists): median %.1f ms, largest %.1f ms; "
                "order/first largest %.2f\n",
                middle(flow_orders), *std::max_element(flow_orders.begin(), flow_orders.end()),
                *std::max_element(flow_ratios.begin(), flow_ratios.end()));
        }
        if (firsts.empty()) return;
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const std::size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        };
        const auto largest = [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        };
        std::printf("first screen: median %.1f ms, largest %.1f ms\n", median(firsts),
                    largest(firsts));
        std::printf("full lists:   median %.1f ms, largest %.1f ms; full/first largest %.2f\n",
                    median(fulls), largest(fulls), largest(ratios));
        if (orders.front() >= 0) {
            std::printf("full order:   median %.1f ms, largest %.1f ms; order/first largest %.2f\n",
                        median(orders), largest(orders), largest(order_ratios));
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool verify = false;
    bool verify_flow = false;
    bool mapped = false;  // --mapped: the searches over the index opened from its file
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verify") == 0) {
            verify = true;
        } else if (std::strcmp(argv[i], "--verify-related") == 0) {
            verify_flow = true;
        } else if (std::strcmp(argv[i], "--mapped") == 0) {
            mapped = true;
        } else if (std::strcmp(argv[i], "--metadata") == 0) {
            with_metadata = true;
        } else if (std::strncmp(argv[i], "--rows=", 7) == 0) {
            row_count = std::stoul(argv[i] + 7);
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    tembrio::bench::ensure_generated_index(db_path(), row_count);
    if (with_metadata) tembrio::bench::ensure_generated_metadata(db_path());
    const double before_load = status_mib("VmRSS:");
    the_index() = MemoryIndex::load(db_path());
    const double after_load = status_mib("VmRSS:");
    std::printf("memory index: %zu rows, %.1f MiB held; resident %.1f MiB before loading, "
                "%.1f MiB after\n",
                the_index()->size(), double(the_index()->memory_bytes()) / (1024.0 * 1024.0),
                before_load, after_load);
    if (mapped) {
        // The searches run over the index as a program opens it from its file.
        the_index()->write_file(index_file(), index_file_source());
        the_index() = MemoryIndex::open_file(index_file(), index_file_source());
        if (!the_index()) return 1;
        std::printf("searching the index mapped from %s\n", qUtf8Printable(index_file()));
    }
    // The flow's store builds its own index from the database, as before the index file.
    the_store().set_writes_file(false);
    the_store().get();  // the flow's searches find the index loaded
    if (verify && !verify_presets()) return 1;
    if (verify_flow && !verify_related()) return 1;

    benchmark::RegisterBenchmark("load", BM_load)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("write_file", BM_write_file)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("open_file", BM_open_file)->Unit(benchmark::kMillisecond);
    for (const QString& preset : presets()) {
        const std::string p = preset.toStdString();
        benchmark::RegisterBenchmark(("first_screen/" + p).c_str(), BM_first_screen, preset)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("full/" + p).c_str(), BM_full, preset)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("full_order/" + p).c_str(), BM_full_order, preset)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("flow_first_screen/" + p).c_str(), BM_flow_first_screen,
                                     preset)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("flow_full_order/" + p).c_str(), BM_flow_full_order, preset)
            ->Unit(benchmark::kMillisecond);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    std::printf("resident after the searches: %.1f MiB, peak so far %.1f MiB\n",
                status_mib("VmRSS:"), status_mib("VmHWM:"));
    std::printf("peak resident after a burst of 10 broad searches: %.1f MiB\n", burst_peak_mib());
    benchmark::Shutdown();
    return 0;
}
