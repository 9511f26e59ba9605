// The listening phase: what it stores for each preview, that it opens only changed previews,
// names the ones it cannot read, removes rows of instruments no longer indexed, keeps those of
// a scan folder not found, and can be stopped without losing what it analysed.
#include "listening/listening_phase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>

#include "index/index_database.h"
#include "listening/sound_space.h"
#include "listening/sound_store.h"
#include "tests/listening/ogg_writer.h"
#include "tests/listening/signals.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

std::string utf8_of(const QString& text) { return text.toStdString(); }

QByteArray held_tone(double hz) {
    return test::encode_ogg_vorbis(test::sine(hz, 1.5, 44100), 1, 44100);
}
QByteArray plucked(double hz) {
    return test::encode_ogg_vorbis(test::pluck(hz, 1.5, 44100), 1, 44100);
}

void set_time(const QString& path, const QDateTime& time) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

class ListeningPhase : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::fresh_folder_for_current_test();
        db = root + "/sounds.db";
        ensure_database(db);
    }

    // An instrument (an empty .nki) with its preview where given.
    SoundEntry instrument(const QString& name, const QByteArray& preview = {}) {
        const QString folder = root + "/Lib/Instruments";
        test::write_file(folder + "/" + name + ".nki", QByteArray());
        if (!preview.isNull()) test::write_file(preview_of(name), preview);
        return {name, folder + "/" + name + ".nki", "Lib"};
    }
    QString preview_of(const QString& name) const {
        return root + "/Lib/Instruments/.previews/" + name + ".nki.ogg";
    }

    ListeningOutcome run(const std::vector<SoundEntry>& entries,
                         const ListeningControl& control = {}) {
        replace_sounds(db, entries);
        return run_listening_phase(db, entries, control);
    }

    QString root;
    QString db;
};

TEST_F(ListeningPhase, StoresEachPreviewsAnalysisAndNamesTheUnreadable) {
    const std::vector<SoundEntry> entries = {
        instrument("Organ", held_tone(440)), instrument("Harp", plucked(220)),
        instrument("No Preview"), instrument("Broken", "OggS but nothing after it")};
    const ListeningOutcome outcome = run(entries);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.total, 3);
    EXPECT_EQ(outcome.done, 3);
    EXPECT_EQ(outcome.analysed, 2);
    EXPECT_EQ(outcome.without_preview, 1);
    ASSERT_EQ(outcome.unreadable.size(), 1u);
    EXPECT_EQ(outcome.unreadable[0].preview, preview_of("Broken"));
    EXPECT_FALSE(outcome.unreadable[0].reason.isEmpty());

    const auto organ = read_sound_for_path(db, entries[0].path);
    const auto harp = read_sound_for_path(db, entries[1].path);
    ASSERT_TRUE(organ && harp);
    EXPECT_NEAR(organ->descriptors.decay_db_per_s, 0.0, 3.0);
    EXPECT_NEAR(organ->descriptors.low_peak_hz, 440.0, 15.0);
    EXPECT_LT(harp->descriptors.decay_db_per_s, -20.0);
    EXPECT_NEAR(harp->descriptors.low_peak_hz, 220.0, 15.0);
    EXPECT_FALSE(read_sound_for_path(db, entries[2].path));
    EXPECT_FALSE(read_sound_for_path(db, entries[3].path));
}

TEST_F(ListeningPhase, FoldersWithAndWithoutPreviewsFolderInterleaved) {
    // Instruments of a folder without ".previews" (and of one where ".previews" is a file)
    // between those of a folder with it: each folder is answered for its own instruments.
    const QString bare = root + "/Other/Bare";
    const QString odd = root + "/Other/Odd";
    test::write_file(bare + "/Piano.nki", QByteArray());
    test::write_file(odd + "/Bell.nki", QByteArray());
    test::write_file(odd + "/.previews", "not a folder");
    const std::vector<SoundEntry> entries = {instrument("Organ", held_tone(440)),
                                             {"Piano", bare + "/Piano.nki", "Other"},
                                             {"Bell", odd + "/Bell.nki", "Other"},
                                             instrument("Harp", plucked(220)),
                                             instrument("Flute")};
    const ListeningOutcome outcome = run(entries);
    EXPECT_EQ(outcome.analysed, 2);
    EXPECT_EQ(outcome.without_preview, 3);
    EXPECT_TRUE(read_sound_for_path(db, entries[0].path));
    EXPECT_TRUE(read_sound_for_path(db, entries[3].path));
    EXPECT_FALSE(read_sound_for_path(db, entries[1].path));
    EXPECT_FALSE(read_sound_for_path(db, entries[4].path));
}

TEST_F(ListeningPhase, AnUnchangedPreviewIsNotOpenedAgain) {
    const std::vector<SoundEntry> entries = {instrument("Organ", held_tone(440)),
                                             instrument("Broken", "not a preview")};
    ASSERT_EQ(run(entries).analysed, 1);

    // Other content of the same size and time: not opened, so the stored analysis stays.
    const QDateTime time = QFileInfo(preview_of("Organ")).lastModified();
    QByteArray other = plucked(220);
    other.resize(QFileInfo(preview_of("Organ")).size());
    test::write_file(preview_of("Organ"), other);
    set_time(preview_of("Organ"), time);
    ListeningOutcome outcome = run(entries);
    EXPECT_EQ(outcome.total, 0);
    EXPECT_EQ(outcome.unchanged, 2);  // the unreadable one is not tried again either
    EXPECT_TRUE(outcome.unreadable.empty());
    EXPECT_NEAR(read_sound_for_path(db, entries[0].path)->descriptors.low_peak_hz, 440.0, 15.0);

    // A new time: analysed again.
    test::write_file(preview_of("Organ"), plucked(220));
    set_time(preview_of("Organ"), time.addSecs(10));
    outcome = run(entries);
    EXPECT_EQ(outcome.total, 1);
    EXPECT_NEAR(read_sound_for_path(db, entries[0].path)->descriptors.low_peak_hz, 220.0, 15.0);

    // The preview gone: so is its row.
    ASSERT_TRUE(QFile::remove(preview_of("Organ")));
    outcome = run(entries);
    EXPECT_EQ(outcome.removed, 1);
    EXPECT_FALSE(read_sound_for_path(db, entries[0].path));
}

TEST_F(ListeningPhase, RowsOfInstrumentsNoLongerIndexedGoThoseOfAMissingFolderStay) {
    const SoundEntry a = instrument("A", held_tone(440));
    const SoundEntry b = instrument("B", plucked(330));
    ASSERT_EQ(run({a, b}).analysed, 2);

    // B no longer indexed at all.
    ListeningOutcome outcome = run({a});
    EXPECT_EQ(outcome.removed, 1);
    EXPECT_FALSE(read_sound_for_path(db, b.path));

    // B's scan folder missing: its row in `sounds` kept, it is not among the entries, and its
    // analysis stays without a look at its preview.
    ASSERT_EQ(run({a, b}).analysed, 1);
    ASSERT_TRUE(QFile::remove(preview_of("B")));
    replace_sounds(db, {a, b});
    outcome = run_listening_phase(db, {a});
    EXPECT_EQ(outcome.kept, 1);
    EXPECT_EQ(outcome.removed, 0);
    EXPECT_TRUE(read_sound_for_path(db, b.path));
}

TEST_F(ListeningPhase, ReportsProgressAndStopsWhenCancelledKeepingWhatItAnalysed) {
    std::vector<SoundEntry> entries;
    const QByteArray preview = held_tone(440);
    for (int i = 0; i < 40; ++i) entries.push_back(instrument(QString::number(i), preview));
    replace_sounds(db, entries);

    std::atomic<bool> cancel{false};
    std::vector<ListeningProgress> seen;
    ListeningControl control;
    control.cancel = &cancel;
    control.threads = 2;
    control.progress_interval = std::chrono::milliseconds(0);
    control.on_progress = [&](const ListeningProgress& p) {
        seen.push_back(p);
        if (p.done == 10) cancel.store(true);
    };
    const ListeningOutcome outcome = run_listening_phase(db, entries, control);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_GE(outcome.done, 10);
    EXPECT_LT(outcome.done, 40);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().total, 40);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].done, seen[i - 1].done);

    // What was analysed stays: the next run analyses only the rest.
    cancel.store(false);
    control.on_progress = {};
    const ListeningOutcome rest = run_listening_phase(db, entries, control);
    EXPECT_FALSE(rest.cancelled);
    EXPECT_EQ(rest.unchanged, outcome.done);
    EXPECT_EQ(rest.total, 40 - outcome.done);
}

TEST_F(ListeningPhase, LeavesTheSpaceFileTheSimilarSearchReadsWhileTheIndexIsUnchanged) {
    const SoundEntry a = instrument("A", held_tone(440));
    const SoundEntry b = instrument("B", plucked(330));
    const SoundEntry c = instrument("C", held_tone(460));
    run({a, b, c});
    ASSERT_TRUE(QFileInfo(sound_space_file_path(db)).isFile());
    const SoundSpace from_file = load_sound_space(db);
    ASSERT_EQ(from_file.size(), 3u);
    const auto nearest = from_file.nearest(from_file.find(utf8_of(a.path)), 1);
    ASSERT_EQ(nearest.size(), 1u);
    EXPECT_EQ(from_file.path(nearest[0].index), utf8_of(c.path));

    // The index changed after the file was written: the table is read instead.
    replace_sounds(db, {a, b});
    SoundWriter(db).remove(utf8_of(c.path));
    EXPECT_EQ(load_sound_space(db).size(), 2u);
}

TEST_F(ListeningPhase, AnotherSchemaVersionIsAnalysedAnew) {
    const SoundEntry a = instrument("A", held_tone(440));
    ASSERT_EQ(run({a}).analysed, 1);
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "UPDATE listening_schema SET version = version + 100", nullptr, nullptr,
                     nullptr);
        sqlite3_close(raw);
    }
    EXPECT_FALSE(read_sound_for_path(db, a.path));
    EXPECT_EQ(run({a}).analysed, 1);
    EXPECT_TRUE(read_sound_for_path(db, a.path));
}

}  // namespace
}  // namespace tembrio
