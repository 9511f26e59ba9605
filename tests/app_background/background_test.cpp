// Work that runs in the background, driven through the real window: the scan with its progress,
// cancel and close; searches that supersede each other; long result lists filled in slices;
// and the keyboard paths of the result tree and the search box.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/memory_release.h"
#include "app/result_fill.h"
#include "app/scan_runner.h"
#include "app/search_pane.h"
#include "app/search_runner.h"
#include "app/tembrio_window.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "kontakt/kontakt_locator.h"
#include "messages/messages.h"
#include "search/query_analysis.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "search/memory_index.h"
#include "search/search_flow.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "tests/kontakt/kontakt_test_support.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/tree_text.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using tembrio::test::parts;

using namespace tembrio;
using test::tree_lines;

namespace {

// The lines the tree must show for `outcome`, built from the grouping rule directly.
QStringList expected_lines(const SearchOutcome& outcome) {
    // Two spaces mark a library line and four a hit line, while headers start at the margin. Tests
    // compare this text with tree_lines, so the indentation and the arrow between name and path
    // have to match that helper exactly.
    QStringList lines;
    const auto add = [&](const QString& header, const std::vector<ScoredResult>& list) {
        lines << header;
        // The groups hold pointers into `list`, not copies, so the outcome must stay alive and
        // unchanged until its lines are built. Here it does, as both lists belong to the caller's
        // outcome.
        for (const LibraryGroup& group : group_results(list)) {
            lines << QStringLiteral("  ") + group.library;
            for (const ScoredResult* hit : group.hits) {
                lines << QStringLiteral("    ") + hit->name + QStringLiteral(" => ") + hit->path;
            }
        }
    };
    // Precise comes before broad, the order of the top level items in the tree. Tests that take
    // topLevelItem(0) for precise and topLevelItem(1) for broad count on the same order.
    add(precise_header_text(qsizetype(outcome.precise.size())), outcome.precise);
    add(broad_header_text(qsizetype(outcome.broad.size())), outcome.broad);
    return lines;
}

// `count` hits over a few dozen libraries of uneven size, about a third precise.
SearchOutcome many_hits(int count, const QString& tag) {
    SearchOutcome outcome;
    for (int i = 0; i < count; ++i) {
        ScoredResult r;
        // The last remainder keeps the library number between 0 and 10 and makes the groups
        // uneven. For i = 2 the sum is 15838 % 37 = 2, then 2 % 3 = 2, so Lib 2. For i = 11 the
        // last divisor is 1, so the hit lands in Lib 0, as it does for each multiple of 11. The
        // product fits an int up to i = 271181.
        r.library = QStringLiteral("Lib %1").arg((i * 7919) % 37 % (1 + i % 11));
        // The running number makes each name, and so each path, unique within one outcome. The tag
        // tells apart two outcomes shown one after the other in the same test.
        r.name = tag + QStringLiteral(" %1").arg(i);
        r.path = QStringLiteral("D:\\K\\") + r.library + QStringLiteral("\\") + r.name +
                 QStringLiteral(".nki");
        // Scores fall by one per hit, so there are no ties and both lists come out already sorted
        // from best to worst.
        r.score = 1000 - i;
        r.matched_support = {QStringLiteral("warm")};
        // Each fifth hit also carries a negative match, so that hits with and without one both
        // occur among the results.
        r.matched_negative = i % 5 == 0 ? QStringList{QStringLiteral("fx")} : QStringList{};
        // Multiples of three are precise. With count = 6, hits 0 and 3 are precise and hits 1, 2,
        // 4 and 5 are broad, which gives the short keyboard tests something in both buckets.
        r.bucket = i % 3 == 0 ? Bucket::precise : Bucket::broad;
        (r.bucket == Bucket::precise ? outcome.precise : outcome.broad).push_back(r);
    }
    return outcome;
}

// An empty file is enough for the scan tests: they count and list files by path, and nothing in
// them depends on the content.
bool make_file(const QString& path) { return test::write_bytes(path, QByteArray()); }

// Releases a held worker however the test ends, so no window waits for it forever.
struct Gate {
    // Starts with no permits, so the first acquire blocks until open is called.
    QSemaphore semaphore;
    // Set by the first caller and never cleared again, so one gate can hold one worker once. A
    // test that needs a second hold has to make a new gate.
    std::atomic<bool> holding{false};
    // Holds the calling worker the first time only.
    void hold_once() {
        // The exchange reads and sets the flag in one step. If two workers arrive together, just
        // one of them sees false and waits, and the other passes straight through.
        if (!holding.exchange(true)) semaphore.acquire();
    }
    // The permits stay in the semaphore, so an open that comes before the hold is not lost: the
    // later acquire takes a permit and returns at once. Calling it more than once merely adds
    // permits.
    void open() { semaphore.release(1000); }
    ~Gate() { open(); }
};

// enter_on_a_hit_loads_it spells the same text out in its file name and in the status line it
// expects, so a change here has to be made there too.
const QString KEYS_INSTRUMENT_NAME = QStringLiteral("Warm Pad");

}  // namespace

// Fixture for the window tests. QTest calls init before and cleanup after each test row, so each
// row starts with an empty temporary folder, no application folder and an unused gate. The window
// is not made in init, because several tests must first write files or set the environment; each
// test that needs it calls make_window itself.
class BackgroundTest : public QObject {
    Q_OBJECT

private:
    // Holds the sound files and scan folders of one test. Deleting the object removes the folder
    // from disk, which is why cleanup lets go of it after the window.
    std::unique_ptr<QTemporaryDir> tree_;
    // Not owned: the dialogs belong to the window. The pointer is good from make_window until
    // window_ is reset.
    test::FakeDialogs* dialogs_ = nullptr;
    // The gates outlive the window (declared first, destroyed last).
    std::unique_ptr<Gate> gate_;
    // Null until make_window runs. Its workers may still be inside a hook that uses the gate, so
    // it has to be destroyed before gate_.
    std::unique_ptr<Tembrio> window_;

    QString at(const QString& relative) const { return tree_->filePath(relative); }

    // A failed QVERIFY in this helper marks the test as failed but returns from the helper alone;
    // the calling test carries on with its next line.
    void make_window() {
        window_ = std::make_unique<Tembrio>();
        auto fake = std::make_unique<test::FakeDialogs>();
        // The raw pointer has to be taken before the move below, after which `fake` is null.
        dialogs_ = fake.get();
        window_->set_dialogs(std::move(fake));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), tembrio::test::WINDOW_WORK_TIMEOUT_MS));
    }

    // A library of `folders` folders with `per_folder` instruments each, listed as the only
    // scan folder.
    QString make_library(int folders, int per_folder) {
        // Returns the root, or an empty string as soon as one file can't be written, which callers
        // check before going on. The number of sounds is folders times per_folder: 40 and 3 give
        // the 120 that the scan texts name, 30 and 2 give 60.
        const QString root = at(QStringLiteral("Libraries"));
        for (int f = 0; f < folders; ++f) {
            for (int i = 0; i < per_folder; ++i) {
                // Sound names repeat from pack to pack, such as Sound 0 in both Pack 0 and Pack 1.
                // Just the path tells them apart, so a scan that merged sounds by name would come
                // up short.
                if (!make_file(root + QStringLiteral("/Pack %1/Sub/Sound %2.nki").arg(f).arg(i))) {
                    return {};
                }
            }
        }
        // init removed the application folder, so it has to be made again before the list of scan
        // folders can be written.
        ensure_app_dir();
        write_scan_folders(PATH_FILE, {root});
        return root;
    }

    // Three rows whose paths lie outside the temporary folder, so no scan in these tests can find
    // them. If they are still there after a scan, the index was left alone; if they are gone, it
    // was replaced. Row B leaves its last field null; QString compares null and empty as equal, so
    // the row still matches once it has been through the database.
    static std::vector<SoundEntry> previous_rows() {
        return {{QStringLiteral("Old A"), QStringLiteral("/old/A.nki"), QStringLiteral("old")},
                {QStringLiteral("Old B"), QStringLiteral("/old/B.nki"), QString()},
                {QStringLiteral("Old C"), QStringLiteral("/old/sub/C.nki"), QStringLiteral("sub")}};
    }

    // Goes the way a user does, by text and Return, and so through the query analysis and the
    // search worker. On return the results are in the tree.
    void search_and_wait(const QString& text) {
        parts(window_).search_box->setText(text);
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        }));
    }

    // Skips the search and hands the lists to the result pane directly. The pane's fill ends with
    // the same search_finished signal, so waiting for it means the whole list is in the tree,
    // however many slices it took.
    void show_and_wait(const SearchOutcome& outcome) {
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            window_->result_pane().show_results(outcome.precise, outcome.broad);
        }));
    }

private Q_SLOTS:
    void init() {
        tree_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tree_->isValid());
        // Clears what an earlier test left in the application folder. A folder that doesn't exist
        // counts as removed, so the first test passes here too.
        QVERIFY(QDir(APP_DIR).removeRecursively());
        gate_ = std::make_unique<Gate>();
    }

    void cleanup() {
        // The order matters here. The observer set by the memory test refers to that test's local
        // variables, and a check that fails midway leaves the test before it can take the observer
        // away, so it goes first, before the window's end can call it.
        set_release_observer({});
        // Opened before the window is destroyed, or the window could wait for a worker that is
        // still held. The pointer is null if init stopped before making the gate.
        if (gate_) gate_->open();
        window_.reset();
        gate_.reset();
        tree_.reset();
    }

    // --- Scan ---

    void a_scan_shows_progress_while_it_runs_and_ends_as_before() {
        const QString root = make_library(40, 3);
        QVERIFY(!root.isEmpty());
        make_window();
        // Gives the scan something to replace, so the comparison at the end also shows that the
        // old rows are gone and not merely joined by new ones.
        replace_sounds(DB, previous_rows());

        // The texts and states are copied at the moment of each report, since the labels and
        // buttons have changed again by the time they are checked.
        struct Seen {
            QString scan_status, status, button;
            bool add_enabled, remove_enabled;
        };
        std::vector<Seen> seen;
        connect(window_.get(), &Tembrio::scan_progressed, this, [&] {
            seen.push_back({parts(window_).scan_status_label->text(),
                            parts(window_).status_label->text(), parts(window_).scan_button->text(),
                            parts(window_).add_path_button->isEnabled(),
                            parts(window_).remove_path_button->isEnabled()});
        });
        // The one button both starts and cancels: this click starts the scan because none is
        // running.
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::scan_finished,
                                   [&] { parts(window_).scan_button->click(); }));

        // Must come before front and back are used, which an empty vector doesn't allow.
        QVERIFY(!seen.empty());
        QVERIFY2(seen.front().scan_status.startsWith(QStringLiteral("状态：正在")),
                 qPrintable(seen.front().scan_status));
        // Holds for the first report as well as the last: the button offers to cancel and the
        // folder list can't be edited from before the first report until the scan ends.
        for (const Seen& s : seen) {
            QCOMPARE(s.button, QStringLiteral("取消扫描"));
            QVERIFY(!s.add_enabled);
            QVERIFY(!s.remove_enabled);
            QVERIFY2(s.scan_status.startsWith(QStringLiteral("状态：正在")),
                     qPrintable(s.scan_status));
        }
        // The last report before the end is the replacement with the full count.
        QCOMPARE(seen.back().scan_status, QStringLiteral("状态：正在写入索引，共 120 个音色"));

        // The two labels word the same count differently, so each is checked against its own text.
        QCOMPARE(parts(window_).scan_status_label->text(),
                 QStringLiteral("状态：扫描完成，共写入 120 个音色"));
        QCOMPARE(parts(window_).status_label->text(),
                 QStringLiteral("扫描完成，共写入 120 个 .nki 文件"));
        QCOMPARE(parts(window_).scan_button->text(), QStringLiteral("扫描音色"));
        QVERIFY(parts(window_).add_path_button->isEnabled());
        QVERIFY(parts(window_).remove_path_button->isEnabled());
        QVERIFY(dialogs_->shown.empty());
        // Compares with a direct scan of the same root, so order and fields are checked along with
        // the number of rows.
        QCOMPARE(read_sounds(DB), scan_library_folders({root}));
    }

    void progress_texts_name_both_counts() {
        // The first number is the folders looked at, the second the sounds found. The scan label
        // shows both, 12 and 345, while the message for the status line shows 345 alone.
        QCOMPARE(scan_progress_scan_status({12, 345}),
                 QStringLiteral("状态：正在扫描，已查看 12 个文件夹，找到 345 个音色"));
        QCOMPARE(scan_progress_message({12, 345}),
                 QStringLiteral("正在扫描音色：已找到 345 个 .nki 文件"));
    }

    // Held after its first folder, the scan is cancelled by its own button: the index keeps
    // every previous row, in order, and both labels say so.
    void cancel_keeps_the_old_index_row_for_row() {
        QVERIFY(!make_library(30, 2).isEmpty());
        make_window();
        replace_sounds(DB, previous_rows());
        // The hook runs on the scan worker at a progress report and stops it there. The lambda
        // keeps a raw pointer, which stays valid because the gate outlives the window.
        window_->scan_runner().set_worker_hook(
            [gate = gate_.get()](const ScanProgress&) { gate->hold_once(); });

        // Both spies are made before the click, so they count from the scan's very first signal.
        QSignalSpy progressed(window_.get(), &Tembrio::scan_progressed);
        QSignalSpy finished(window_.get(), &Tembrio::scan_finished);
        parts(window_).scan_button->click();
        QVERIFY(progressed.wait(tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(parts(window_).scan_button->text(), QStringLiteral("取消扫描"));
        // Adding or removing a folder is refused while the scan runs, even when called directly.
        dialogs_->next_answers = {at(QStringLiteral("Other"))};
        // The fake dialogs have a folder ready to answer with, so an accepted call would bring the
        // list to two entries. It staying at one shows the refusal.
        window_->scan_folder_pane().add_path();
        QCOMPARE(parts(window_).path_list->count(), 1);
        // Has to come while the worker is still held. With the gate open first, the scan of 60
        // small files could reach its end and replace the index before the cancel arrives.
        parts(window_).scan_button->click();  // cancel
        gate_->open();
        // QSignalSpy::wait looks for a new emission from the time it is called. The count is asked
        // first, because a signal that has already come would otherwise lead to a timeout.
        QVERIFY(finished.count() == 1 || finished.wait(tembrio::test::WINDOW_WORK_TIMEOUT_MS));

        // A comparison of whole vectors, so a row lost, changed or moved would fail it.
        QCOMPARE(read_sounds(DB), previous_rows());
        QCOMPARE(parts(window_).scan_status_label->text(),
                 QStringLiteral("状态：扫描已取消，索引未改变"));
        QCOMPARE(parts(window_).status_label->text(), QStringLiteral("扫描已取消，索引保持不变"));
        QCOMPARE(parts(window_).scan_button->text(), QStringLiteral("扫描音色"));
        QVERIFY(parts(window_).add_path_button->isEnabled());
        QVERIFY(dialogs_->shown.empty());

        // The next scan runs to its end again.
        window_->scan_runner().set_worker_hook({});
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::scan_finished,
                                   [&] { parts(window_).scan_button->click(); }));
        // 30 folders of 2 files make 60. The three earlier rows are no longer among them, so this
        // scan did replace the index.
        QCOMPARE(read_sounds(DB).size(), std::size_t(60));
    }

    void closing_the_window_during_a_scan_cancels_it() {
        QVERIFY(!make_library(30, 2).isEmpty());
        make_window();
        replace_sounds(DB, previous_rows());
        window_->scan_runner().set_worker_hook(
            [gate = gate_.get()](const ScanProgress&) { gate->hold_once(); });
        QSignalSpy progressed(window_.get(), &Tembrio::scan_progressed);
        QSignalSpy finished(window_.get(), &Tembrio::scan_finished);
        parts(window_).scan_button->click();
        QVERIFY(progressed.wait(tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        // Closed while the worker is still held, so the request to cancel is in place before the
        // gate lets the scan go on. Closing hides the window but doesn't destroy it: window_ still
        // owns it, and its labels can be read below.
        QVERIFY(window_->close());
        gate_->open();
        QVERIFY(finished.count() == 1 || finished.wait(tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(read_sounds(DB), previous_rows());
        // The same text as after a cancel by the button, so both ways end in the same state.
        QCOMPARE(parts(window_).scan_status_label->text(),
                 QStringLiteral("状态：扫描已取消，索引未改变"));
    }

    // A scan that finds nothing still shows its box before its labels change, with the labels
    // of before the scan while the box is open.
    // Another program commits rows every few hundred milliseconds: the window keeps the index
    // it holds (a search meanwhile answers from it) and reads the index once, after the writes
    // have stopped; the next search finds the new rows.
    void another_programs_burst_of_writes_is_read_once_after_it() {
        make_window();
        const SearchPane& pane = window_->search_pane();
        const MemoryIndexStore& store = pane.index_store();
        // The window reads the index by itself after it opens. Both conditions are needed: one
        // load has been counted and no other is under way, so the counts below start from a
        // settled 1.
        QTRY_VERIFY_WITH_TIMEOUT(store.load_count() == 1 && !pane.index_loading(),
                                 test::WINDOW_WORK_TIMEOUT_MS);
        // A lone change is read without a search too, once the file has stayed so.
        replace_sounds(DB, previous_rows());
        // The change has to stay untouched for INDEX_QUIET_MS before it is read, so the limit is a
        // multiple of that time.
        QTRY_VERIFY_WITH_TIMEOUT(store.load_count() == 2 && !pane.index_loading(),
                                 SearchPane::INDEX_QUIET_MS * 4);
        // The three earlier rows plus n Taiko rows. Each commit writes the whole set again, so the
        // last one leaves 9 rows with 6 Taikos, not the sum of all commits.
        const auto rows = [](int n) {
            std::vector<SoundEntry> entries = previous_rows();
            for (int i = 0; i < n; ++i) {
                entries.push_back({QStringLiteral("Taiko %1").arg(i),
                                   QStringLiteral("/k/Taiko %1.nki").arg(i),
                                   QStringLiteral("Drums")});
            }
            return entries;
        };
        for (int commit = 1; commit <= 6; ++commit) {
            replace_sounds(DB, rows(commit));  // another connection each time
            // Has to stay shorter than INDEX_QUIET_MS. Each commit then falls within the quiet
            // time of the one before and puts the reading off; a longer pause would let a load in
            // between and break the count checked at the end of the round.
            QTest::qWait(300);
            if (commit == 4) {
                search_and_wait(QStringLiteral("taiko"));
                // Still the index read before the writes: no Taiko yet.
                QVERIFY(!tree_lines(parts(window_).result_tree_widget)
                             .join(QLatin1Char('\n'))
                             .contains(QStringLiteral("Taiko")));
            }
            // Checked in each round, and in the fourth after a search too, so neither a commit nor
            // a search during the burst may set off a reading.
            QCOMPARE(store.load_count(), std::size_t(2));
        }
        // One more load, not six: the whole burst is taken in at once after its last commit.
        QTRY_COMPARE_WITH_TIMEOUT(store.load_count(), std::size_t(3),
                                  SearchPane::INDEX_QUIET_MS * 4);
        // Waits long enough for another quiet time and two more looks at the file, so a needless
        // second reading would have happened by now and would show in the count.
        QTest::qWait(SearchPane::INDEX_QUIET_MS + SearchPane::INDEX_WATCH_MS * 2);
        QCOMPARE(store.load_count(), std::size_t(3));
        search_and_wait(QStringLiteral("taiko"));
        // Computed from the database file itself, not from the index the window holds, so the
        // comparison proves that the window has the new rows.
        const SearchOutcome expected = search_index(DB, analyze_query(QStringLiteral("taiko")));
        // One hit for each Taiko row of the last commit. This also keeps the next comparison from
        // passing on two empty lists.
        QCOMPARE(expected.precise.size() + expected.broad.size(), std::size_t(6));
        QCOMPARE(tree_lines(parts(window_).result_tree_widget, test::MarkClosed::yes),
                 expected_lines(expected));
        // The search answered from the index already loaded and caused no reading of its own.
        QCOMPARE(store.load_count(), std::size_t(3));
    }

    // Once the window has read the index anew, the memory the old index and the reading left
    // free is handed back to the system, with the old index already gone.
    void memory_is_handed_back_after_the_index_is_read_anew() {
        make_window();
        const SearchPane& pane = window_->search_pane();
        const MemoryIndexStore& store = pane.index_store();
        QTRY_VERIFY_WITH_TIMEOUT(store.load_count() == 1 && !pane.index_loading(),
                                 test::WINDOW_WORK_TIMEOUT_MS);
        // A weak pointer, because a shared one would itself keep the old index alive and
        // first_freed could never become true.
        const std::weak_ptr<const MemoryIndex> first = store.held();
        QVERIFY(!first.expired());
        // What was true at the moment memory was handed back: how many loads had been counted and
        // whether the first index was already gone.
        struct Release {
            std::size_t loads;
            bool first_freed;
        };
        // Taken both by the observer and by the polling below, so the list is never read while a
        // record is being added.
        std::mutex mutex;
        std::vector<Release> releases;
        // Captures local variables by reference and so must not outlive this function. It is
        // removed once the record is found, and by cleanup if a check fails first.
        set_release_observer([&] {
            const std::lock_guard<std::mutex> lock(mutex);
            releases.push_back({store.load_count(), first.expired()});
        });
        // Looks for the first release seen after the second load and skips those recorded earlier.
        // It returns a copy, so the caller can use the record without holding the lock.
        const auto after_second_load = [&]() -> std::optional<Release> {
            const std::lock_guard<std::mutex> lock(mutex);
            for (const Release& release : releases) {
                if (release.loads == 2) return release;
            }
            return std::nullopt;
        };
        replace_sounds(DB, previous_rows());
        QTRY_VERIFY_WITH_TIMEOUT(after_second_load().has_value(), SearchPane::INDEX_QUIET_MS * 4);
        set_release_observer({});
        // The first release after the second load has to find the old index gone. A later one that
        // did would not help, since the search above stops at the first match.
        QVERIFY(after_second_load()->first_freed);
        QCOMPARE(store.held()->size(), previous_rows().size());
        // Built from the database, held as the file it wrote.
        QVERIFY(store.held()->mapped());
    }

    void nothing_found_keeps_the_order_of_box_and_labels() {
        // The folder exists and isn't empty but holds no .nki file, so the scan runs its course
        // and ends with nothing found instead of failing on a missing folder.
        QVERIFY(make_file(at(QStringLiteral("Empty/readme.txt"))));
        ensure_app_dir();
        write_scan_folders(PATH_FILE, {at(QStringLiteral("Empty"))});
        make_window();
        replace_sounds(DB, previous_rows());
        // A text the window would not set itself, so its presence while the box is open proves
        // that the scan hasn't touched the status line yet.
        parts(window_).status_label->setText(QStringLiteral("之前的消息"));
        QStringList at_box;
        // Runs while the box is being shown and notes three texts. As the whole list is compared
        // below, a second box would add three more entries and fail the test.
        dialogs_->on_show = [&](const test::FakeDialogs::Shown&) {
            at_box << parts(window_).scan_status_label->text()
                   << parts(window_).status_label->text() << parts(window_).scan_button->text();
        };
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::scan_finished,
                                   [&] { parts(window_).scan_button->click(); }));
        QCOMPARE(at_box, (QStringList{QStringLiteral("状态：未扫描"), QStringLiteral("之前的消息"),
                                      QStringLiteral("扫描音色")}));
        QCOMPARE(parts(window_).scan_status_label->text(), QStringLiteral("状态：未找到任何 .nki"));
        QCOMPARE(parts(window_).status_label->text(), QStringLiteral("未找到任何 .nki 文件"));
        // A scan without results leaves the index as it was and doesn't empty it.
        QCOMPARE(read_sounds(DB), previous_rows());
    }

    // --- Search ---

    // The first search is held on its worker while a second one starts and ends: only the
    // second's results are ever shown, and the first reports nothing when it is let go.
    void a_search_started_during_a_search_shows_only_the_second() {
        make_window();
        replace_sounds(DB, {{QStringLiteral("Taiko Big"), QStringLiteral("/k/Taiko Big.nki"),
                             QStringLiteral("Drums")},
                            {QStringLiteral("Warm Strings"), QStringLiteral("/k/Warm Strings.nki"),
                             QStringLiteral("Orchestra")},
                            {QStringLiteral("Violin Solo"), QStringLiteral("/k/Violin Solo.nki"),
                             QStringLiteral("Orchestra")}});
        const SearchOutcome expected = search_index(DB, analyze_query(QStringLiteral("strings")));
        // Without a hit to expect, the comparisons below would pass on an empty tree and prove
        // nothing.
        QVERIFY(!expected.precise.empty() || !expected.broad.empty());

        // Holds the worker by its query, not by order of arrival, so the search for strings passes
        // freely however the two workers are scheduled.
        window_->search_runner().set_worker_hook([gate = gate_.get()](const QString& query) {
            if (query == QStringLiteral("taiko")) gate->hold_once();
        });
        QSignalSpy finished(window_.get(), &Tembrio::search_finished);
        parts(window_).search_box->setText(QStringLiteral("taiko"));
        QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        parts(window_).search_box->setText(QStringLiteral("strings"));
        QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        // The first search is still held, so this signal can come from the second one alone.
        QVERIFY(finished.wait(tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(tree_lines(parts(window_).result_tree_widget, test::MarkClosed::yes),
                 expected_lines(expected));

        gate_->open();
        // The worker let go needs time to end. Checking the count right after opening the gate
        // would be too early to catch a late report from it.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->search_running(), test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(tree_lines(parts(window_).result_tree_widget, test::MarkClosed::yes),
                 expected_lines(expected));
        QCOMPARE(parts(window_).status_label->text(),
                 search_status_text(qsizetype(expected.precise.size()),
                                    qsizetype(expected.broad.size())));
    }

    // A long list shows a first screen while the whole lists are made: the bucket headers count
    // the whole lists, each bucket shows the start of what it will hold, in either view, and
    // the status line waits; then the whole lists take its place, the status line says the
    // counts as always, and the hit made current meanwhile stays current.
    void a_long_list_shows_its_first_screen_before_the_whole_lists() {
        make_window();
        std::vector<SoundEntry> entries;
        // A third of the names say Big, which gives 300 Big and 600 Low over 11 libraries. For i =
        // 1 the name is Taiko Low Hit 1 in Taiko Lib 7; for i = 3 it is Taiko Big Hit 3 in Taiko
        // Lib 10, as 21 % 11 = 10.
        for (int i = 0; i < 900; ++i) {
            const QString library = QStringLiteral("Taiko Lib %1").arg(i * 7 % 11);
            const QString name = QStringLiteral("Taiko %1 Hit").arg(i % 3 == 0 ? "Big" : "Low") +
                                 QStringLiteral(" %1").arg(i);
            entries.push_back({name,
                               QStringLiteral("/k/") + library + QStringLiteral("/") + name +
                                   QStringLiteral(".nki"),
                               library});
        }
        replace_sounds(DB, entries);
        const SearchOutcome expected = search_index(DB, analyze_query(QStringLiteral("taiko big")));
        // Both lists must be longer than a first screen, or the first screen would equal the whole
        // and the checks for a shorter list would fail.
        QVERIFY(expected.precise.size() > FIRST_SCREEN_HITS);
        QVERIFY(expected.broad.size() > FIRST_SCREEN_HITS);
        QTreeWidget* tree = parts(window_).result_tree_widget;
        // The lines under each bucket header.
        const auto buckets = [](const QStringList& lines) {
            std::vector<QStringList> out;
            // A line without leading space opens a new bucket and the others join the latest one.
            // The first line therefore has to be a header, or there would be no bucket to add to.
            for (const QString& line : lines) {
                if (!line.startsWith(QLatin1Char(' ')))
                    out.push_back({line});
                else
                    out.back() << line;
            }
            return out;
        };
        for (const bool ranked : {false, true}) {
            parts(window_).ranked_view_button->setChecked(ranked);
            // A used gate doesn't hold again, so each view gets its own. The old one may be
            // destroyed here because the hook that pointed to it was removed at the end of the
            // previous round.
            gate_ = std::make_unique<Gate>();
            window_->search_runner().set_worker_hook(
                [gate = gate_.get()](const QString&) { gate->hold_once(); });
            QSignalSpy finished(window_.get(), &Tembrio::search_finished);
            const QString status_before = parts(window_).status_label->text();
            QSignalSpy first_screen(&window_->search_pane(), &SearchPane::first_screen_ready);
            parts(window_).search_box->setText(QStringLiteral("taiko big"));
            QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
            // The whole lists are made and held back: what shows is the first screen.
            QVERIFY(first_screen.count() > 0 || first_screen.wait(test::WINDOW_WORK_TIMEOUT_MS));
            QCOMPARE(first_screen.count(), 1);
            // Taken while the worker is held, so it can't contain anything from the whole lists.
            const QStringList first = tree_lines(tree);
            QCOMPARE(finished.count(), 0);
            const QString status = search_status_text(qsizetype(expected.precise.size()),
                                                      qsizetype(expected.broad.size()));
            // The status line says no more than that a search runs.
            const QString status_now = parts(window_).status_label->text();
            QVERIFY2(status_now == status_before || status_now == QStringLiteral("正在搜索…"),
                     qPrintable(status_now));
            // Not asked in the second round: the same query has already left the same counts in
            // the status line, so there the old text and the final text are equal.
            if (!ranked) QVERIFY(status_now != status);
            // A hit of the first screen is made current (the ranked view has one list).
            QTreeWidgetItem* chosen = ranked ? tree->topLevelItem(0)->child(1)
                                             : tree->topLevelItem(1)->child(0)->child(1);
            // The path is copied because the item may not survive the whole lists taking the tree
            // over. From here on the hit is recognised by its path and `chosen` is not used after
            // the gate opens.
            const QString chosen_path = chosen->data(0, Qt::UserRole).toString();
            QVERIFY(!chosen_path.isEmpty());
            tree->setCurrentItem(chosen);

            gate_->open();
            QVERIFY(finished.wait(test::WINDOW_WORK_TIMEOUT_MS));
            QTRY_VERIFY_WITH_TIMEOUT(!window_->result_pane().filling(),
                                     test::WINDOW_WORK_TIMEOUT_MS);
            const QStringList whole = tree_lines(tree);
            // expected_lines builds the grouped layout with its library lines, which the ranked
            // view doesn't have.
            if (!ranked) QCOMPARE(whole, expected_lines(expected));
            QCOMPARE(parts(window_).status_label->text(), status);
            const std::vector<QStringList> shown = buckets(first);
            const std::vector<QStringList> all = buckets(whole);
            QCOMPARE(shown.size(), all.size());
            for (std::size_t b = 0; b < shown.size(); ++b) {
                QCOMPARE(shown[b].front(), all[b].front());  // the whole count
                if (ranked) {
                    // The ranked view's first screen ranks the first hits of each list; the
                    // whole ranking then takes its place: every row shown is one of it.
                    QVERIFY(shown[b].size() < all[b].size());
                    for (const QString& line : shown[b]) QVERIFY(all[b].contains(line));
                    continue;
                }
                // The two lists are longer than a first screen (a third, if any, may not be).
                QVERIFY(b >= 2 ? shown[b].size() <= all[b].size()
                               : shown[b].size() < all[b].size());
                // In the grouped view the first screen is an exact beginning of the whole bucket,
                // so the lines already shown neither move nor change when the rest arrives.
                QCOMPARE(shown[b], all[b].mid(0, shown[b].size()));
            }
            QVERIFY(tree->currentItem() != nullptr);
            QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), chosen_path);
            // Has to go before the next round replaces the gate this hook points to.
            window_->search_runner().set_worker_hook({});
        }
    }

    // An empty query while a search runs is the latest intent: the running search shows
    // nothing.
    void an_empty_query_supersedes_a_running_search() {
        make_window();
        replace_sounds(DB, {{QStringLiteral("Taiko Big"), QStringLiteral("/k/Taiko Big.nki"),
                             QStringLiteral("Drums")}});
        window_->search_runner().set_worker_hook(
            [gate = gate_.get()](const QString&) { gate->hold_once(); });
        QSignalSpy finished(window_.get(), &Tembrio::search_finished);
        parts(window_).search_box->setText(QStringLiteral("taiko"));
        QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        parts(window_).search_box->setText(QStringLiteral("  "));
        QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        // Checked without waiting: the message appears during the key press, while the first
        // search is still held.
        QCOMPARE(parts(window_).status_label->text(), QStringLiteral("请输入搜索内容"));
        gate_->open();
        QTRY_VERIFY_WITH_TIMEOUT(!window_->search_running(), test::WINDOW_WORK_TIMEOUT_MS);
        // One report for both queries together. The search let go afterwards adds none, and the
        // message and the empty tree stay.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(parts(window_).status_label->text(), QStringLiteral("请输入搜索内容"));
        QCOMPARE(parts(window_).result_tree_widget->topLevelItemCount(), 0);
    }

    // --- Filling long lists ---

    void a_long_list_is_filled_completely_in_order() {
        make_window();
        // More than three first slices long, so the fill can't be done in one go and the order has
        // to hold across slices.
        const SearchOutcome outcome = many_hits(ResultFill::FIRST_SLICE_HITS * 3 + 17, "Hit");
        show_and_wait(outcome);
        QCOMPARE(tree_lines(parts(window_).result_tree_widget, test::MarkClosed::yes),
                 expected_lines(outcome));
        QCOMPARE(
            parts(window_).status_label->text(),
            search_status_text(qsizetype(outcome.precise.size()), qsizetype(outcome.broad.size())));
        // Tooltips are the hit's own, however the item keeps them.
        QTreeWidgetItem* first_hit =
            parts(window_).result_tree_widget->topLevelItem(1)->child(0)->child(0);
        const QString path = first_hit->data(0, Qt::UserRole).toString();
        // The tree regroups the hits, so the first item need not be the first of the list. The
        // path finds the right one, as many_hits never repeats a path.
        const auto hit = std::find_if(outcome.broad.begin(), outcome.broad.end(),
                                      [&](const ScoredResult& r) { return r.path == path; });
        QVERIFY(hit != outcome.broad.end());
        QCOMPARE(first_hit->toolTip(0), result_tooltip(*hit));
    }

    void a_new_list_replaces_a_fill_still_running() {
        make_window();
        const SearchOutcome first = many_hits(ResultFill::FIRST_SLICE_HITS * 4, "First");
        const SearchOutcome second = many_hits(ResultFill::FIRST_SLICE_HITS * 2, "Second");
        QSignalSpy finished(window_.get(), &Tembrio::search_finished);
        // Called directly and not through show_and_wait, since the point is to come back while
        // most of the list is still to be filled.
        window_->result_pane().show_results(first.precise, first.broad);
        QVERIFY(window_->search_running());  // the first is still being filled
        window_->result_pane().show_results(second.precise, second.broad);
        QVERIFY(finished.wait(tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(tree_lines(parts(window_).result_tree_widget, test::MarkClosed::yes),
                 expected_lines(second));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->search_running(), tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        // The abandoned fill reports nothing, so listeners hear of the list that is really shown
        // and of no other.
        QCOMPARE(finished.count(), 1);
    }

    // A list the tree showed is freed once another has replaced it, in either view, whether the
    // lists fit in the first slice or are filled in slices; the list shown stays alive (a switch
    // of view rebuilds the tree from it).
    void a_replaced_list_is_freed_data() {
        QTest::addColumn<bool>("ranked");
        QTest::addColumn<int>("count");
        // The short rows must fit in the first slice and the long ones must not; 40 would have to
        // change if FIRST_SLICE_HITS fell below it.
        QTest::newRow("grouped, short") << false << 40;
        QTest::newRow("grouped, long") << false << ResultFill::FIRST_SLICE_HITS * 3;
        QTest::newRow("ranked, short") << true << 40;
        QTest::newRow("ranked, long") << true << ResultFill::FIRST_SLICE_HITS * 3;
    }

    void a_replaced_list_is_freed() {
        QFETCH(bool, ranked);
        QFETCH(int, count);
        make_window();
        window_->result_pane().ranked_view_button()->setChecked(ranked);
        auto first = std::make_shared<const SearchOutcome>(many_hits(count, "First"));
        auto second = std::make_shared<const SearchOutcome>(many_hits(count, "Second"));
        // These watch the lists without keeping them alive, so expired tells whether the window
        // still holds one.
        const std::weak_ptr<const SearchOutcome> first_alive = first;
        const std::weak_ptr<const SearchOutcome> second_alive = second;
        // Copied now because `second` is given away below, and the expected lines still need its
        // content.
        const SearchOutcome expected = *second;
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            // The exchange leaves the local pointer null. With no owner left in the test, the
            // list's life depends on the window alone.
            window_->result_pane().show_outcome(std::exchange(first, nullptr));
        }));
        QVERIFY(!first_alive.expired());
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            window_->result_pane().show_outcome(std::exchange(second, nullptr));
        }));
        // Polled, as the old list may be let go some time after the new one is reported as shown.
        QTRY_VERIFY_WITH_TIMEOUT(first_alive.expired(), tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QVERIFY(!second_alive.expired());
        if (!ranked) {
            QCOMPARE(tree_lines(parts(window_).result_tree_widget, test::MarkClosed::yes),
                     expected_lines(expected));
        }
        // Emptied results let go of the list too.
        window_->result_pane().clear_results();
        QTRY_VERIFY_WITH_TIMEOUT(second_alive.expired(), tembrio::test::WINDOW_WORK_TIMEOUT_MS);
    }

    // --- Keyboard ---

    void the_current_item_fills_the_detail_boxes_by_keys() {
        make_window();
        const SearchOutcome outcome = many_hits(6, "Key");
        // No wait follows: the lines below take items from the tree straight away and so rely on
        // six hits being there when the call returns.
        window_->result_pane().show_results(outcome.precise, outcome.broad);
        QTreeWidget* tree = parts(window_).result_tree_widget;
        QTreeWidgetItem* bucket = tree->topLevelItem(0);
        QTreeWidgetItem* library = bucket->child(0);
        QTreeWidgetItem* hit = library->child(0);
        tree->setFocus();
        tree->setCurrentItem(bucket);
        QCOMPARE(parts(window_).result_name_box->text(), QString());
        // Down goes to the next visible row, so this step relies on the bucket being open, and the
        // next one on the library being open.
        QTest::keyClick(tree, Qt::Key_Down);  // the library header
        QCOMPARE(tree->currentItem(), library);
        QCOMPARE(parts(window_).result_path_box->text(), QString());
        QTest::keyClick(tree, Qt::Key_Down);  // its first hit
        QCOMPARE(tree->currentItem(), hit);
        QCOMPARE(parts(window_).result_name_box->text(), hit->text(0));
        // The item keeps the path as stored, while the box shows it in the form of the platform,
        // so the expected text is converted first.
        QCOMPARE(parts(window_).result_path_box->text(),
                 native_path(hit->data(0, Qt::UserRole).toString()));
        // Back on the header both boxes must be emptied again, or they would go on showing a hit
        // that is no longer current.
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(parts(window_).result_name_box->text(), QString());
        QCOMPARE(parts(window_).result_path_box->text(), QString());
    }

    void enter_on_a_header_opens_and_closes_it() {
        make_window();
        const SearchOutcome outcome = many_hits(6, "Key");
        window_->result_pane().show_results(outcome.precise, outcome.broad);
        QTreeWidget* tree = parts(window_).result_tree_widget;
        // The bucket comes first and ends open again, so its first library is visible when its
        // turn comes.
        for (QTreeWidgetItem* header : {tree->topLevelItem(0), tree->topLevelItem(0)->child(0)}) {
            tree->setCurrentItem(header);
            QVERIFY(header->isExpanded());
            QTest::keyClick(tree, Qt::Key_Return);
            QVERIFY(!header->isExpanded());
            QTest::keyClick(tree, Qt::Key_Enter, Qt::KeypadModifier);
            QVERIFY(header->isExpanded());
        }
        QCOMPARE(
            parts(window_).status_label->text(),
            search_status_text(qsizetype(outcome.precise.size()), qsizetype(outcome.broad.size())));
        // Enter on a header must not be taken for loading an instrument, which would change the
        // status line or open a box.
        QVERIFY(dialogs_->shown.empty());
    }

    void enter_on_a_hit_loads_it_data() {
        // Key and modifier travel as plain numbers and are cast back to their Qt types in the
        // test. Keypad Enter carries its own modifier, as it does on a real keyboard.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void enter_on_a_hit_loads_it() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const QString out = at(QStringLiteral("received.txt"));
        const QString fake = at(QStringLiteral("bin/kontakt"));
        QVERIFY(test::write_argument_recorder(fake, out));
        // Points the program at the recorder, so the test starts that in place of an installed
        // Kontakt and can read what it was given.
        test::ScopedEnv env(KONTAKT_EXE_VARIABLE, fake);
        const QString instrument = at(QStringLiteral("Pads/Warm Pad.nki"));
        QVERIFY(test::write_bytes(instrument, "nki"));
        make_window();
        ScoredResult hit;
        hit.name = KEYS_INSTRUMENT_NAME;
        hit.path = instrument;
        hit.library = QStringLiteral("Pads");
        hit.score = 30;
        hit.bucket = Bucket::precise;
        window_->result_pane().show_results({hit}, {});
        QTreeWidget* tree = parts(window_).result_tree_widget;
        tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
        QTest::keyClick(tree, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(parts(window_).status_label->text(), QStringLiteral("已发送到 Kontakt：Warm Pad"));
        // The recorder is a process of its own and writes its file some time after the status line
        // has changed.
        QVERIFY(test::wait_for_file(out));
        QCOMPARE(test::read_lines(out),
                 (QStringList{QStringLiteral("1"), test::kontakt_argument_for(instrument)}));
        QCOMPARE(parts(window_).result_path_box->text(), native_path(instrument));
    }

    void down_in_the_search_box_enters_the_result_tree() {
        make_window();
        // A widget reports focus only in the active window, so without this the focus checks below
        // would time out.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get(), tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        const SearchOutcome outcome = many_hits(6, "Key");
        window_->result_pane().show_results(outcome.precise, outcome.broad);
        parts(window_).search_box->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(parts(window_).search_box->hasFocus(),
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QTest::keyClick(parts(window_).search_box, Qt::Key_Down);
        QTreeWidget* tree = parts(window_).result_tree_widget;
        QTRY_VERIFY_WITH_TIMEOUT(tree->hasFocus(), tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        // The key goes past the bucket and library headers to the first hit, so the detail boxes
        // are filled at once.
        QTreeWidgetItem* first_hit = tree->topLevelItem(0)->child(0)->child(0);
        QCOMPARE(tree->currentItem(), first_hit);
        QCOMPARE(parts(window_).result_name_box->text(), first_hit->text(0));
        // With a current item already there, it stays.
        QTreeWidgetItem* other = tree->topLevelItem(1)->child(0)->child(0);
        tree->setCurrentItem(other);
        parts(window_).search_box->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(parts(window_).search_box->hasFocus(),
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QTest::keyClick(parts(window_).search_box, Qt::Key_Down);
        QTRY_VERIFY_WITH_TIMEOUT(tree->hasFocus(), tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(tree->currentItem(), other);
    }

    void ctrl_f_focuses_and_selects_the_search_box() {
        make_window();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get(), tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        parts(window_).search_box->setText(QStringLiteral("温暖的弦乐"));
        // Clears any selection, so the one found at the end can come from the shortcut alone.
        parts(window_).search_box->deselect();
        parts(window_).result_tree_widget->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(parts(window_).result_tree_widget->hasFocus(),
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        // Sent to the tree and not to the box, which shows that the shortcut works from elsewhere
        // in the window.
        QTest::keyClick(parts(window_).result_tree_widget, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(parts(window_).search_box->hasFocus(),
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(parts(window_).search_box->selectedText(), QStringLiteral("温暖的弦乐"));
    }

    void tab_follows_the_layout() {
        make_window();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get(), tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        // The search box stands at both ends, so the list describes a full round. Its 22 entries
        // mean 21 presses of Tab. A widget added to the window that takes focus by Tab has to be
        // entered here at its place.
        const QList<QWidget*> expected = {
            parts(window_).search_box,          parts(window_).search_button,
            parts(window_).nav_tree_widget,     parts(window_).result_tree_widget,
            parts(window_).path_list,           parts(window_).add_path_button,
            parts(window_).remove_path_button,  parts(window_).scan_button,
            parts(window_).open_button,         parts(window_).set_kontakt_button,
            parts(window_).custom_terms_button, parts(window_).expand_all_button,
            parts(window_).collapse_all_button, parts(window_).ranked_view_button,
            parts(window_).prehear_button,      parts(window_).instant_search_button,
            parts(window_).about_button,
            parts(window_).result_name_box,     parts(window_).copy_name_button,
            parts(window_).result_path_box,     parts(window_).copy_path_button,
            parts(window_).search_box};
        parts(window_).search_box->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(parts(window_).search_box->hasFocus(),
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QList<QWidget*> seen = {QApplication::focusWidget()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // Each press goes to the widget that has focus at that moment. One that kept Tab for
            // itself would appear twice in a row in `seen` and fail the comparison.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.append(QApplication::focusWidget());
        }
        QCOMPARE(seen, expected);
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(BackgroundTest)
#include "background_test.moc"
