// The scan as one flow: its kinds of ending, what it writes, and its throttled progress.
#include "index/scan_flow.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "common/path_style.h"
#include "index/index_database.h"
#include "tests/support/test_support.h"
#include "tests/support/without_access_override.h"

namespace tembrio {
namespace {

class ScanFlow : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test::fresh_folder_for_current_test();
        ASSERT_FALSE(root_.isEmpty());
        library_root_ = root_ + QStringLiteral("/libraries");
        ASSERT_TRUE(QDir().mkpath(library_root_));
        db_ = root_ + QStringLiteral("/sounds.db");
        ensure_database(db_);  // as the window and the CLI do before any scan
    }

    void add_instrument(const QString& relative) {
        test::write_file(library_root_ + u'/' + relative, QByteArray("nki"));
    }

    QString root_;
    QString library_root_;
    QString db_;
};

TEST_F(ScanFlow, WritesWhatTheWalkFoundAndSaysSoBeforeWriting) {
    add_instrument(QStringLiteral("Strings/Warm Strings.nki"));
    add_instrument(QStringLiteral("Drums/Kits/Taiko.nki"));
    std::vector<qsizetype> writing;
    ScanRunControl control;
    control.on_writing = [&](qsizetype count) { writing.push_back(count); };

    const ScanRun run = perform_scan({library_root_}, db_, control);

    EXPECT_EQ(run.kind, ScanRun::Kind::written) << run.error.toStdString();
    EXPECT_EQ(run.count, 2);
    EXPECT_EQ(run.unindexable, 0);
    EXPECT_TRUE(run.error.isEmpty());
    EXPECT_EQ(writing, std::vector<qsizetype>{2});
    EXPECT_EQ(read_sounds(db_).size(), 2u);
}

TEST_F(ScanFlow, NothingFoundOrCancelledLeavesTheIndexAsItWas) {
    const std::vector<SoundEntry> before = {
        {QStringLiteral("Old"), QStringLiteral("/old/Old.nki"), QStringLiteral("Old Library")}};
    replace_sounds(db_, before);

    bool wrote = false;
    ScanRunControl control;
    control.on_writing = [&](qsizetype) { wrote = true; };
    EXPECT_EQ(perform_scan({library_root_}, db_, control).kind, ScanRun::Kind::nothing_found);

    add_instrument(QStringLiteral("Strings/Warm Strings.nki"));
    const std::atomic<bool> cancel{true};
    control.cancel = &cancel;
    EXPECT_EQ(perform_scan({library_root_}, db_, control).kind, ScanRun::Kind::cancelled);

    EXPECT_FALSE(wrote);
    EXPECT_EQ(read_sounds(db_), before);
}

TEST_F(ScanFlow, AFailedReplacementComesBackWithItsReason) {
    add_instrument(QStringLiteral("Strings/Warm Strings.nki"));
    // The index would lie below a file, where no file can be made.
    test::write_file(root_ + QStringLiteral("/plain file"), QByteArray("x"));
    const ScanRun run =
        perform_scan({library_root_}, root_ + QStringLiteral("/plain file/sounds.db"), {});

    EXPECT_EQ(run.kind, ScanRun::Kind::failed);
    EXPECT_FALSE(run.error.isEmpty());
}

// A scan folder that is not there (a drive not connected) keeps its rows, which count among the
// rows written; one that holds nothing of the index keeps nothing. Found nothing elsewhere, the
// index is not touched at all.
TEST_F(ScanFlow, TheRowsOfAMissingScanFolderAreKeptAndTheFolderNamed) {
    add_instrument(QStringLiteral("Strings/Warm Strings.nki"));
    const QString gone = root_ + QStringLiteral("/unplugged");
    const QString never = root_ + QStringLiteral("/never there");
    const QString sep = path_separator(host_path_style());
    const SoundEntry kept{QStringLiteral("Taiko"),
                          gone + sep + QStringLiteral("Drums") + sep + QStringLiteral("Taiko.nki"),
                          QStringLiteral("Drums")};
    const SoundEntry dropped{QStringLiteral("Old"), QStringLiteral("/old/Old.nki"),
                             QStringLiteral("Old Library")};
    replace_sounds(db_, {dropped, kept});
    std::vector<qsizetype> writing;
    ScanRunControl control;
    control.on_writing = [&](qsizetype count) { writing.push_back(count); };

    const ScanRun run = perform_scan({gone, library_root_, never}, db_, control);

    ASSERT_EQ(run.kind, ScanRun::Kind::written) << run.error.toStdString();
    EXPECT_EQ(run.missing, (QStringList{gone, never}));
    EXPECT_EQ(run.count, 2);
    EXPECT_EQ(run.kept, 1);
    EXPECT_EQ(writing, std::vector<qsizetype>{2});
    ASSERT_EQ(run.found.size(), 2u);
    EXPECT_EQ(run.found.back(), kept);  // after what was found
    EXPECT_EQ(read_sounds(db_), run.found);

    // Only missing folders: nothing found, and the index stays as it was.
    EXPECT_EQ(perform_scan({gone}, db_, {}).kind, ScanRun::Kind::nothing_found);
    EXPECT_EQ(read_sounds(db_), run.found);
}

// A folder inside a scan folder that cannot be listed (removed while the walk goes on, or no
// access) keeps its rows from the last scan, as a missing scan folder does, and is named.
TEST_F(ScanFlow, AFolderThatCannotBeListedKeepsItsRowsAndIsNamed) {
    add_instrument(QStringLiteral("Lib/b.nki"));
    add_instrument(QStringLiteral("Lib/locked/a.nki"));
    const QString locked = library_root_ + QStringLiteral("/Lib/locked");
    ScanRun first = perform_scan({library_root_}, db_, {});
    ASSERT_EQ(first.kind, ScanRun::Kind::written) << first.error.toStdString();
    ASSERT_EQ(first.count, 2);
    const SoundEntry a = first.found.back();
    ASSERT_TRUE(a.path.endsWith(QStringLiteral("a.nki")));

    enum class Way { removed_during_walk, no_access };
    for (const Way way : {Way::removed_during_walk, Way::no_access}) {
        SCOPED_TRACE(way == Way::removed_during_walk ? "removed during the walk" : "no access");
        ScanRunControl control;
        if (way == Way::removed_during_walk) {
            // Lib is the second folder listed; its subfolder goes before the walk reaches it.
            control.after_folder = [&](const ScanProgress& progress) {
                if (progress.folders_walked == 2) QDir().rename(locked, locked + "-away");
            };
        } else {
            QFile::setPermissions(locked, QFileDevice::Permissions());
            if (QDir(locked).entryList(QDir::Files).contains(QStringLiteral("a.nki"))) {
                QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
                // This user lists folders without read permission (root): the test runs again
                // where it cannot (where that can be done).
                ASSERT_FALSE(test::runs_without_access_override())
                    << "the run without access past permissions still lists the folder";
                const std::optional<test::RerunOutcome> rerun =
                    test::rerun_current_test_without_access_override();
                if (rerun) {
                    EXPECT_EQ(*rerun, test::RerunOutcome::passed);
                }
                continue;
            }
        }
        const ScanRun run = perform_scan({library_root_}, db_, control);
        if (way == Way::removed_during_walk) QDir().rename(locked + "-away", locked);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        ASSERT_EQ(run.kind, ScanRun::Kind::written) << run.error.toStdString();
        // The walk names the folder as it joined it (with the system's separator).
        ASSERT_EQ(run.unreadable.size(), 1);
        EXPECT_EQ(QDir::cleanPath(run.unreadable.front()), QDir::cleanPath(locked));
        EXPECT_TRUE(run.missing.isEmpty());
        EXPECT_EQ(run.count, 2);
        EXPECT_EQ(run.kept, 1);
        EXPECT_EQ(read_sounds(db_).back(), a);
    }
}

TEST_F(ScanFlow, AnIndexThatCannotBeReadForTheKeptRowsFailsTheScanUnchanged) {
    add_instrument(QStringLiteral("Strings/Warm Strings.nki"));
    // The index would lie below a file: reading it for the rows to keep fails before any write.
    test::write_file(root_ + QStringLiteral("/plain file"), QByteArray("x"));
    const ScanRun run = perform_scan({root_ + QStringLiteral("/unplugged"), library_root_},
                                     root_ + QStringLiteral("/plain file/sounds.db"), {});
    EXPECT_EQ(run.kind, ScanRun::Kind::failed);
    EXPECT_FALSE(run.error.isEmpty());
    EXPECT_EQ(run.missing, QStringList{root_ + QStringLiteral("/unplugged")});
}

TEST_F(ScanFlow, ProgressIsThrottledButTheFirstFolderIsReportedAtOnce) {
    for (int i = 0; i < 40; ++i) {
        add_instrument(QStringLiteral("Library %1/Sound.nki").arg(i));
    }
    using Clock = std::chrono::steady_clock;
    std::vector<ScanProgress> every;
    std::vector<ScanProgress> reported;
    std::vector<Clock::time_point> reported_at;
    ScanRunControl control;
    control.after_folder = [&](const ScanProgress& progress) { every.push_back(progress); };
    control.on_progress = [&](const ScanProgress& progress) {
        reported.push_back(progress);
        reported_at.push_back(Clock::now());
    };

    ASSERT_EQ(perform_scan({library_root_}, db_, control).kind, ScanRun::Kind::written);

    ASSERT_GT(every.size(), 40u);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front().folders_walked, every.front().folders_walked);
    EXPECT_LE(reported.size(), every.size());
    for (std::size_t i = 1; i < reported_at.size(); ++i) {
        EXPECT_GE(reported_at[i] - reported_at[i - 1],
                  std::chrono::milliseconds(SCAN_PROGRESS_INTERVAL_MS));
    }
}

// Whether another connection could begin writing the index now: false while a replacement
// holds its write lock.
bool index_free_for_writing(const QString& db) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(db.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const bool free = sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(raw);  // rolls back what it began
    return free;
}

// Held in the middle of its walk (after the first folder with instruments), the scan has begun
// replacing the index already: its write lock is taken while readers still see the previous
// rows. Let go, it writes what the walk found. Cancelled there instead, the index stays.
TEST_F(ScanFlow, TheReplacementBeginsBesideTheWalkAndKeepsThePreviousRowsUntilItEnds) {
    for (int i = 0; i < 30; ++i) add_instrument(QStringLiteral("Library %1/Sound.nki").arg(i));
    const std::vector<SoundEntry> before = {
        {QStringLiteral("Old"), QStringLiteral("/old/Old.nki"), QStringLiteral("Old Library")}};
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "let go");
        replace_sounds(db_, before);
        std::atomic<bool> cancel{false};
        bool locked_during_walk = false;
        bool old_rows_during_walk = false;
        ScanRunControl control;
        control.cancel = &cancel;
        control.after_folder = [&](const ScanProgress& progress) {
            if (progress.files_found != 10) return;
            // The replacement's thread takes the lock soon after the first rows are found.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!locked_during_walk && std::chrono::steady_clock::now() < deadline) {
                locked_during_walk = !index_free_for_writing(db_);
            }
            old_rows_during_walk = read_sounds(db_) == before;
            if (cancelled) cancel = true;
        };

        const ScanRun run = perform_scan({library_root_}, db_, control);

        EXPECT_TRUE(locked_during_walk);
        EXPECT_TRUE(old_rows_during_walk);
        if (cancelled) {
            EXPECT_EQ(run.kind, ScanRun::Kind::cancelled);
            EXPECT_EQ(read_sounds(db_), before);
        } else {
            ASSERT_EQ(run.kind, ScanRun::Kind::written) << run.error.toStdString();
            EXPECT_EQ(run.count, 30);
            EXPECT_EQ(read_sounds(db_), run.found);
        }
        EXPECT_TRUE(index_free_for_writing(db_));
    }
}

// A file at the index's place that is no index: the scan moves it aside and writes a new one.
TEST_F(ScanFlow, AScanOverADamagedIndexMovesItAsideAndWritesTheRowsFound) {
    add_instrument(QStringLiteral("Strings/Warm Strings.nki"));
    add_instrument(QStringLiteral("Drums/Kits/Taiko.nki"));
    const QByteArray junk(8192, 'x');
    test::write_file(db_, junk);

    const ScanRun run = perform_scan({library_root_}, db_, {});

    ASSERT_EQ(run.kind, ScanRun::Kind::written) << run.error.toStdString();
    EXPECT_FALSE(run.moved_damaged.isEmpty());
    EXPECT_EQ(test::read_file(run.moved_damaged), junk);
    EXPECT_EQ(read_sounds(db_), run.found);
    EXPECT_EQ(run.found.size(), 2u);
}

}  // namespace
}  // namespace tembrio
