// The window while long work runs in the background, at 100,000 and 1,000,000 instruments:
//   - the longest gap between two event-loop iterations of the GUI thread (a zero-interval
//     timer notes every iteration) during a scan started by "扫描音色" and during a search
//     started by Enter, until its result tree is filled; counters gap_max_ms;
//   - scan throughput: the background scan beside today's direct scan (walk, then replacement)
//     on the same tree;
//   - filling the result tree from a real search's outcome (about 300,000 hits at 1,000,000
//     rows) until the last item is in place, in the grouped and in the ranked view;
//   - typing with "即时搜索" on: each of the 32 presets typed one character at a time, each
//     character waited for until the first screen of its results is in the tree (the items of
//     the first fill slice, the event loop back); counters first_screen_median_ms (from the
//     search's start, when the pause after the keystroke ends), key_to_screen_median_ms (from
//     the keystroke, the pause included) and their p90, with gap_max_ms;
//   - the process's resident and peak memory after the search, counters rss_mb / peak_rss_mb
//     (run one benchmark per process, with --benchmark_filter, for a peak of its own); the
//     typing also reports the resident memory once the index is loaded, before any search
//     (after_load_rss_mb), once the window has settled after the last key (steady_rss_mb), and
//     the highest resident memory sampled while it types (typing_peak_rss_mb); the *_heap_mb
//     counters beside them are the bytes the allocator has handed out and not taken back
//     (glibc), which tells live data from memory the allocator keeps;
//   - a burst of ten broad searches in a row (BurstInWindow), each started by Enter once the
//     one before is wholly in the tree (second argument 0) or once its first screen is shown
//     (1): the highest resident memory sampled during the burst (burst_peak_rss_mb), and the
//     resident memory once the window has settled after it;
//   - another connection committing every half second while the window searches
//     (WriterInWindow), beside the same searches without it: the highest resident memory and
//     the resident memory once the window has read the index again and settled.
//
// The scan trees are generated once below TEMBRIO_BENCH_SCAN_TREE (default: the temporary
// folder), the indexes once into the temporary folder. As in bench_result_tree, the program runs
// itself again with APPDATA pointing at a scratch folder, so the user's data folder is never
// touched.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/result_fill.h"
#include "app/result_pane.h"
#include "app/scan_folder_pane.h"
#include "app/search_pane.h"
#include "app/start_up.h"
#include "app/tembrio_window.h"
#include "bench/scan_tree.h"
#include "bench/scratch_data_folder.h"
#include "search/memory_index.h"
#include "bench/sound_index_generator.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "settings/settings.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace fs = std::filesystem;

namespace {

// The query of the search benchmarks: 310,001 hits at 1,000,000 rows.
const QString BROAD_QUERY = QStringLiteral("温暖 史诗");

fs::path scan_tree_root(int instruments) {
    fs::path base = fs::temp_directory_path();
    if (const char* env = std::getenv("TEMBRIO_BENCH_SCAN_TREE"); env && *env) base = env;
    return instruments == 100000
               ? base / "tembrio-bench-scan-tree"
               : base / ("tembrio-bench-scan-tree-" + std::to_string(instruments));
}

QString to_qstring(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

tembrio::bench::ScanTreeShape shape_for(int instruments) {
    tembrio::bench::ScanTreeShape shape;
    shape.libraries = instruments / 2000;
    shape.empty_files = instruments > 100000;
    return shape;
}

QString scan_tree(int instruments) {
    const fs::path root = scan_tree_root(instruments);
    if (!tembrio::bench::ensure_scan_tree(root, shape_for(instruments))) {
        std::fprintf(stderr, "cannot make the scan tree below %s\n", root.string().c_str());
        std::exit(2);
    }
    return to_qstring(root);
}

QString generated_index(int rows) {
    const QString path =
        QDir::temp().filePath(QStringLiteral("tembrio-bench-search-%1-v1.db").arg(rows));
    tembrio::bench::ensure_generated_index(path, std::size_t(rows));
    return path;
}

// Notes the time between event-loop iterations of the GUI thread.
class GapProbe {
public:
    GapProbe() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            max_gap_ns_ = std::max(max_gap_ns_, now - last_ns_);
            last_ns_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ns_ = 0;
        timer_.start();
    }
    // Stops and gives the longest gap seen, in milliseconds.
    double stop() {
        timer_.stop();
        max_gap_ns_ = std::max(max_gap_ns_, clock_.nsecsElapsed() - last_ns_);
        return double(max_gap_ns_) / 1e6;
    }
    double max_ms() const { return double(max_gap_ns_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ns_ = 0;
    qint64 max_gap_ns_ = 0;
};

std::unique_ptr<tembrio::Tembrio>& window_holder() {
    static std::unique_ptr<tembrio::Tembrio> instance;
    return instance;
}

tembrio::Tembrio& window() {
    std::unique_ptr<tembrio::Tembrio>& instance = window_holder();
    if (!instance) {
        // The program's own start: its allocator setting, the data folder, the window.
        instance = tembrio::start_window(nullptr);
        if (!instance) std::exit(2);
        instance->show();
        QApplication::processEvents();
    }
    return *instance;
}

// Runs the event loop until `signal` of the window, after `action`.
template <typename Signal, typename Action>
void run_until(Signal signal, Action action) {
    QEventLoop loop;
    bool done = false;  // the action may emit the signal itself, before the loop runs
    const QMetaObject::Connection c = QObject::connect(&window(), signal, &loop, [&] {
        done = true;
        loop.quit();
    });
    action();
    if (!done) loop.exec();
    QObject::disconnect(c);
}

// The process's resident memory now, in MiB (0 where /proc is not there).
double resident_mib() {
#ifndef _WIN32
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (statm >> pages >> resident) {
        return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
    }
#endif
    return 0;
}

// The bytes the allocator has handed out and not had back, in MiB: what is live, without the
// free memory it keeps (0 where the allocator does not tell).
double heap_in_use_mib() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
#else
    return 0;
#endif
}

// Samples the resident memory on a thread of its own every millisecond, so that a peak the
// GUI thread is too busy to see is seen too.
class ResidentPeak {
public:
    ResidentPeak()
        : thread_([this] {
              while (!stop_.load()) {
                  const double now = resident_mib();
                  if (now > peak_.load()) peak_.store(now);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~ResidentPeak() { stop(); }
    // Stops sampling and gives the highest resident memory seen, in MiB.
    double stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        return std::max(peak_.load(), resident_mib());
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

// Runs the event loop for `ms` milliseconds: old items are deleted and old lists freed by then.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void set_memory_counters(benchmark::State& state) {
#ifndef _WIN32
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (statm >> pages >> resident) {
        state.counters["rss_mb"] = double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
    }
#else
    (void)state;
#endif
}

// Today's scan: the walk, then the replacement, on the calling thread.
void BM_ScanDirect(benchmark::State& state) {
    const QString root = scan_tree(int(state.range(0)));
    const QString db = QDir(tembrio::APP_DIR).filePath(QStringLiteral("direct.db"));
    tembrio::ensure_database(db);
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::vector<tembrio::SoundEntry> found = tembrio::scan_library_folders({root});
        tembrio::replace_sounds(db, found);
        rows = found.size();
    }
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// "扫描音色" on the window, until both labels show the outcome.
void BM_ScanInWindow(benchmark::State& state) {
    const QString root = scan_tree(int(state.range(0)));
    tembrio::Tembrio& w = window();
    w.scan_folder_pane().path_list()->clear();
    w.scan_folder_pane().path_list()->addItem(root);
    GapProbe probe;
    double worst = 0;
    for (auto _ : state) {
        probe.start();
        run_until(&tembrio::Tembrio::scan_finished,
                  [&] { w.scan_folder_pane().scan_button()->click(); });
        worst = std::max(worst, probe.stop());
    }
    state.counters["gap_max_ms"] = worst;
    state.counters["rows"] = double(tembrio::read_sounds(tembrio::DB).size());
    const double rows = state.counters["rows"];
    state.counters["rows_per_s"] =
        benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
}

void use_index(int rows) {
    const QString source = generated_index(rows);
    QFile::remove(tembrio::DB);
    if (!QFile::copy(source, tembrio::DB)) {
        std::fprintf(stderr, "cannot copy %s\n", qUtf8Printable(source));
        std::exit(2);
    }
}

// The hits in the grouped tree of the window (lists, then libraries, then hits).
qsizetype shown_hits(tembrio::Tembrio& w) {
    qsizetype hits = 0;
    for (int b = 0; b < w.result_pane().result_tree_widget()->topLevelItemCount(); ++b) {
        const QTreeWidgetItem* bucket = w.result_pane().result_tree_widget()->topLevelItem(b);
        for (int l = 0; l < bucket->childCount(); ++l) hits += bucket->child(l)->childCount();
    }
    return hits;
}

// Enter in the search box, until the result tree is filled and the status line says so.
void BM_SearchInWindow(benchmark::State& state) {
    use_index(int(state.range(0)));
    tembrio::Tembrio& w = window();
    w.search_pane().search_box()->setText(BROAD_QUERY);
    GapProbe probe;
    double worst = 0;
    for (auto _ : state) {
        probe.start();
        run_until(&tembrio::Tembrio::search_finished,
                  [&] { w.search_pane().search_button()->click(); });
        worst = std::max(worst, probe.stop());
    }
    state.counters["gap_max_ms"] = worst;
    state.counters["hits"] = double(shown_hits(w));
    set_memory_counters(state);
}

// The window started and a search typed at once (the broad query, Enter): from the start of
// the window to the first screen of hits in the tree. With the index file of the database in
// the data folder (made before the clock starts), or without one (each start builds the index
// from the database). Run one per process: the window is made once.
void BM_StartToFirstScreen(benchmark::State& state) {
    use_index(int(state.range(0)));
    const bool with_file = state.range(1) != 0;
    QFile::remove(tembrio::MemoryIndexStore::index_file_path(tembrio::DB));
    QFile::remove(tembrio::MemoryIndexStore::next_index_file_path(tembrio::DB));
    if (with_file) tembrio::MemoryIndexStore(tembrio::DB).current();
    double shown_ms = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        tembrio::Tembrio& w = window();
        shown_ms = double(clock.nsecsElapsed()) / 1e6;
        tembrio::SearchPane& search = w.search_pane();
        QTreeWidget* tree = w.result_pane().result_tree_widget();
        search.search_box()->setText(BROAD_QUERY);
        search.search_sound();
        const auto shown = [&] {
            for (int b = 0; b < tree->topLevelItemCount(); ++b) {
                if (tree->topLevelItem(b)->childCount() > 0) return true;
            }
            return false;
        };
        while (!shown()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.counters["first_screen_ms"] = double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["window_shown_ms"] = shown_ms;
    set_memory_counters(state);
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// Each preset typed key by key into the search box with "即时搜索" on. A key waits for its own
// search's first screen: hits in the tree once its first screen or its outcome has come, or
// its status line when it has none.
void BM_TypeAheadInWindow(benchmark::State& state) {
    use_index(int(state.range(0)));
    tembrio::Tembrio& w = window();
    tembrio::SearchPane& search = w.search_pane();
    search.set_instant_search(true);
    QLineEdit* box = search.search_box();
    QTreeWidget* tree = w.result_pane().result_tree_widget();
    // The index is read in the background after start; the first key must not wait for it.
    search.load_index_in_background();
    while (search.index_loading()) settle(10);
    state.counters["after_load_rss_mb"] = resident_mib();
    state.counters["after_load_heap_mb"] = heap_in_use_mib();
    run_until(&tembrio::Tembrio::search_finished, [&] {
        box->setText(BROAD_QUERY);
        search.search_sound();
    });

    QElapsedTimer clock;
    clock.start();
    qint64 started_ns = 0;
    bool outcome_came = false;
    bool ended = false;
    // What a fill of an earlier key's results does after a new search started is not this
    // search's: only its own outcome, or its own end without one, counts.
    const auto on_start = QObject::connect(&search, &tembrio::SearchPane::search_started, [&] {
        started_ns = clock.nsecsElapsed();
        outcome_came = false;
        ended = false;
    });
    const auto on_outcome = QObject::connect(&search, &tembrio::SearchPane::outcome_ready,
                                             [&] { outcome_came = true; });
    // A first screen, before the whole lists, is the search's own too.
    const auto on_first = QObject::connect(&search, &tembrio::SearchPane::first_screen_ready,
                                           [&] { outcome_came = true; });
    const auto on_end = QObject::connect(&w, &tembrio::Tembrio::search_finished,
                                         [&] { ended = ended || outcome_came; });
    const auto on_none = QObject::connect(&search, &tembrio::SearchPane::search_ended,
                                          [&] { ended = true; });
    const auto first_screen = [&] {
        if (ended) return true;
        if (!outcome_came) return false;
        for (int b = 0; b < tree->topLevelItemCount(); ++b) {
            if (tree->topLevelItem(b)->childCount() > 0) return true;
        }
        return false;
    };
    std::vector<double> from_start;
    std::vector<double> from_key;
    GapProbe probe;
    double worst = 0;
    double typing_peak = 0;
    for (auto _ : state) {
        ResidentPeak peak;
        probe.start();
        for (const tembrio::PresetGroup& group : tembrio::get_navigation_structure()) {
            for (const QString& preset : group.presets) {
                box->clear();
                for (const QChar c : preset) {
                    started_ns = -1;
                    outcome_came = false;
                    ended = false;
                    const qint64 key_ns = clock.nsecsElapsed();
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(box, &press);
                    if (c.isSpace()) continue;  // the same query: nothing new to show
                    while (started_ns < 0 || !first_screen()) {
                        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                    }
                    const qint64 now = clock.nsecsElapsed();
                    from_start.push_back(double(now - started_ns) / 1e6);
                    from_key.push_back(double(now - key_ns) / 1e6);
                }
                // The fill of the last screen ends before the next preset.
                while (!ended) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        worst = std::max(worst, probe.stop());
        typing_peak = std::max(typing_peak, peak.stop());
    }
    QObject::disconnect(on_start);
    QObject::disconnect(on_outcome);
    QObject::disconnect(on_first);
    QObject::disconnect(on_end);
    QObject::disconnect(on_none);
    state.counters["keys"] = double(from_start.size());
    state.counters["first_screen_median_ms"] = percentile(from_start, 0.5);
    state.counters["first_screen_p90_ms"] = percentile(from_start, 0.9);
    state.counters["key_to_screen_median_ms"] = percentile(from_key, 0.5);
    state.counters["key_to_screen_p90_ms"] = percentile(from_key, 0.9);
    state.counters["gap_max_ms"] = worst;
    state.counters["typing_peak_rss_mb"] = typing_peak;
    set_memory_counters(state);
    settle(1000);
    state.counters["steady_rss_mb"] = resident_mib();
    state.counters["steady_heap_mb"] = heap_in_use_mib();
}

// Enter in the search box, as the user presses it.
void press_enter(QLineEdit* box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

// Broad queries, each with a long list at 1,000,000 rows (95,000 to 310,000 hits), the
// broadest last, so that it is the one shown once the burst is over.
const QStringList BURST_QUERIES = {
    QStringLiteral("史诗铜管"),   QStringLiteral("电影铜管"),
    QStringLiteral("柔和的木管"), QStringLiteral("氛围钢琴"),
    QStringLiteral("鼓组"),       QStringLiteral("短弦"),
    QStringLiteral("史诗弦乐"),   QStringLiteral("温暖的弦乐"),
    QStringLiteral("流行鼓"),     BROAD_QUERY,
};

// Ten broad searches in a row through the search box and Enter, each started when the one
// before is wholly in the tree (second argument 0) or when its first screen is (1).
void BM_BurstInWindow(benchmark::State& state) {
    use_index(int(state.range(0)));
    const bool after_first_screen = state.range(1) != 0;
    tembrio::Tembrio& w = window();
    tembrio::SearchPane& search = w.search_pane();
    search.set_instant_search(false);
    QLineEdit* box = search.search_box();
    search.load_index_in_background();
    while (search.index_loading()) settle(10);
    state.counters["after_load_rss_mb"] = resident_mib();
    state.counters["after_load_heap_mb"] = heap_in_use_mib();
    double burst_peak = 0;
    GapProbe probe;
    double worst = 0;
    for (auto _ : state) {
        ResidentPeak peak;
        probe.start();
        for (const QString& query : BURST_QUERIES) {
            box->setText(query);
            if (after_first_screen) {
                bool shown = false;
                const auto on_first = QObject::connect(
                    &search, &tembrio::SearchPane::first_screen_ready, [&] { shown = true; });
                const auto on_whole = QObject::connect(&search, &tembrio::SearchPane::outcome_ready,
                                                       [&] { shown = true; });
                press_enter(box);
                while (!shown) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                QObject::disconnect(on_first);
                QObject::disconnect(on_whole);
            } else {
                run_until(&tembrio::Tembrio::search_finished, [&] { press_enter(box); });
            }
        }
        // The last one is shown whole.
        while (w.result_pane().filling() || search.busy()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        worst = std::max(worst, probe.stop());
        burst_peak = std::max(burst_peak, peak.stop());
    }
    state.counters["gap_max_ms"] = worst;
    state.counters["burst_peak_rss_mb"] = burst_peak;
    set_memory_counters(state);
    state.counters["after_burst_heap_mb"] = heap_in_use_mib();
    settle(1000);
    state.counters["steady_rss_mb"] = resident_mib();
    state.counters["steady_heap_mb"] = heap_in_use_mib();
}

// The memory a long list shown whole costs: the index loaded, then one search by Enter (the
// query of the third argument: 0 the broad query, 1 "s", about 500,000 hits at 1,000,000 rows)
// until its last item is in the tree. Counters: hits (items under the buckets),
// outcome_heap_mb (the allocator's live bytes above the loaded index when the whole lists
// come, before their items are made), shown_heap_mb and shown_rss_mb (above the loaded index
// once the window has settled with the list shown), bytes_per_hit (shown_heap_mb a hit).
void BM_ShownListInWindow(benchmark::State& state) {
    use_index(int(state.range(0)));
    tembrio::Tembrio& w = window();
    tembrio::SearchPane& search = w.search_pane();
    search.set_instant_search(false);
    QLineEdit* box = search.search_box();
    search.load_index_in_background();
    while (search.index_loading()) settle(10);
    settle(500);
    const double load_rss = resident_mib();
    const double load_heap = heap_in_use_mib();
    double outcome_heap = 0;
    const auto on_outcome = QObject::connect(&search, &tembrio::SearchPane::outcome_ready,
                                             [&] { outcome_heap = heap_in_use_mib(); });
    box->setText(state.range(1) != 0 ? QStringLiteral("s") : BROAD_QUERY);
    for (auto _ : state) {
        run_until(&tembrio::Tembrio::search_finished, [&] { press_enter(box); });
        while (w.result_pane().filling() || search.busy()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    QObject::disconnect(on_outcome);
    settle(1000);
    qsizetype hits = 0;
    for (QTreeWidgetItemIterator it(w.result_pane().result_tree_widget()); *it; ++it) {
        if ((*it)->childCount() == 0 && (*it)->parent() != nullptr) ++hits;
    }
    const double shown_heap = heap_in_use_mib() - load_heap;
    state.counters["after_load_rss_mb"] = load_rss;
    state.counters["after_load_heap_mb"] = load_heap;
    state.counters["hits"] = double(hits);
    state.counters["outcome_heap_mb"] = outcome_heap - load_heap;
    state.counters["shown_heap_mb"] = shown_heap;
    state.counters["shown_rss_mb"] = resident_mib() - load_rss;
    state.counters["bytes_per_hit"] = hits > 0 ? shown_heap * 1048576.0 / double(hits) : 0;
}

// Another connection commits a changed row every 0.5 s for 8 s (as a scan's metadata phase
// does) while the window, its index loaded, runs the first WRITER_SEARCHES searches of
// BURST_QUERIES, one a second; then the writes stop. With the second argument 0 the same
// searches run without the writer, for the window's memory beside it.
// Counters: writer_peak_rss_mb, the highest resident memory sampled from the first commit until
// the window has read the index again after the writes (or the searches ended), a search
// during the writes having read the first change at once;
// settled_rss_mb and settled_heap_mb, resident memory and the allocator's live bytes 3 s after
// that; reloads, how many times the window read the index meanwhile; shown_hits, the hits of
// the list on screen at the end.
constexpr int WRITER_SEARCHES = 6;

void BM_WriterInWindow(benchmark::State& state) {
    use_index(int(state.range(0)));
    const bool with_writer = state.range(1) != 0;
    tembrio::Tembrio& w = window();
    tembrio::SearchPane& search = w.search_pane();
    search.set_instant_search(false);
    QLineEdit* box = search.search_box();
    search.load_index_in_background();
    while (search.index_loading()) settle(10);
    state.counters["after_load_rss_mb"] = resident_mib();
    double writer_peak = 0;
    std::size_t reloads = 0;
    for (auto _ : state) {
        const std::size_t loads_before = search.index_store().load_count();
        ResidentPeak peak;
        std::atomic<bool> writing{with_writer};
        std::thread writer([&writing] {
            if (!writing.load()) return;
            sqlite3* db = nullptr;
            if (sqlite3_open(qUtf8Printable(tembrio::DB), &db) != SQLITE_OK) return;
            sqlite3_busy_timeout(db, 5000);
            for (int i = 0; i < 16; ++i) {
                const std::string sql = "UPDATE sounds SET library = 'Written " +
                                        std::to_string(i) + "' WHERE id = " + std::to_string(i + 1);
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            sqlite3_close(db);
            writing.store(false);
        });
        // The same searches in every run, so that the same list is on screen at the end.
        for (int query = 0; query < WRITER_SEARCHES; ++query) {
            QElapsedTimer started;
            started.start();
            box->setText(BURST_QUERIES[query % BURST_QUERIES.size()]);
            run_until(&tembrio::Tembrio::search_finished, [&] { press_enter(box); });
            while (w.result_pane().filling()) settle(10);
            settle(int(std::max<qint64>(0, 1000 - started.elapsed())));
        }
        writer.join();
        // The window reads the index once the writes have stopped: the file looked at after
        // the quiet period, and the read that follows.
        if (with_writer) {
            settle(tembrio::SearchPane::INDEX_QUIET_MS + 2 * tembrio::SearchPane::INDEX_WATCH_MS);
            while (search.index_loading()) settle(50);
        }
        writer_peak = std::max(writer_peak, peak.stop());
        reloads += search.index_store().load_count() - loads_before;
    }
    settle(3000);
    state.counters["writer_peak_rss_mb"] = writer_peak;
    state.counters["reloads"] = double(reloads);
    state.counters["settled_rss_mb"] = resident_mib();
    state.counters["settled_heap_mb"] = heap_in_use_mib();
    state.counters["shown_hits"] = double(shown_hits(w));
}

// The fill alone: the outcome of the search at that size, grouped, shown until its last item
// is in place, while the event loop runs; in the grouped view (second argument 0) or the
// ranked one (1).
void BM_FillResultTree(benchmark::State& state) {
    const QString db = generated_index(int(state.range(0)));
    auto outcome = std::make_shared<const tembrio::SearchOutcome>(
        tembrio::search_index(db, tembrio::analyze_query(BROAD_QUERY)));
    // Grouped beforehand, as the search's worker does.
    const tembrio::GroupedOutcome grouped = tembrio::group_outcome(outcome);
    tembrio::Tembrio& w = window();
    w.result_pane().show_results({}, {});
    w.result_pane().ranked_view_button()->setChecked(state.range(1) != 0);
    GapProbe probe;
    double worst = 0;
    for (auto _ : state) {
        probe.start();
        run_until(&tembrio::Tembrio::search_finished,
                  [&] { w.result_pane().show_grouped(grouped); });
        worst = std::max(worst, probe.stop());
    }
    state.counters["gap_max_ms"] = worst;
    state.counters["hits"] = double(outcome->precise.size() + outcome->broad.size());
    set_memory_counters(state);
}

BENCHMARK(BM_ScanDirect)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ScanInWindow)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_SearchInWindow)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_StartToFirstScreen)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Args({3000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_TypeAheadInWindow)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_BurstInWindow)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_ShownListInWindow)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_WriterInWindow)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FillResultTree)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!tembrio::bench::in_scratch_data_folder()) {
        return tembrio::bench::run_in_scratch_data_folder(argc, argv);
    }
    QApplication app(argc, argv);
    tembrio::ensure_app_dir();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window goes before the application object.
    window_holder().reset();
    return EXIT_SUCCESS;
}
