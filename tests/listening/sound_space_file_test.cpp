// The space file beside the index is taken only when it is whole and made from the database as
// it is; any other file is refused with its reason and made anew from the table, and the store a
// program holds reads the space once until the database changes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <functional>

#include "common/checksum.h"
#include "index/index_database.h"
#include "listening/similar_sounds.h"
#include "listening/sound_relevance.h"
#include "listening/sound_space.h"
#include "listening/sound_space_store.h"
#include "listening/sound_store.h"
#include "search/memory_index.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

// Three instruments, "Near" close to "Base" and "Far" away from both; "Mid" in between.
SoundAnalysis analysis_at(float x, float decay) {
    SoundAnalysis a;
    for (int d = 0; d < FEATURE_COUNT; ++d) a.vector[std::size_t(d)] = x * float(d % 5 + 1);
    a.descriptors.decay_db_per_s = decay;
    a.descriptors.low_peak_hz = 100 + 10 * x;
    a.descriptors.centroid_hz = 1000 + 100 * x;
    a.descriptors.flatness_db = -30;
    return a;
}

class SpaceFile : public ::testing::Test {
protected:
    void SetUp() override {
        base = test::fresh_folder_for_current_test();
        make_index(root, db);
    }

    // An index of four analysed instruments in a data folder of its own under this test's.
    void make_index(QString& folder, QString& db_path, const QString& name = "data") {
        folder = base + "/" + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        db_path = folder + "/sounds.db";
        ensure_database(db_path);
        std::vector<SoundEntry> entries;
        for (const char* n : {"Base", "Near", "Mid", "远"}) {
            const QString text = QString::fromUtf8(n);
            entries.push_back({text, "/Lib/Instruments/" + text + ".nki", "Lib"});
        }
        replace_sounds(db_path, entries);
        SoundWriter writer(db_path);
        writer.begin();
        const float at[] = {0, 0.2f, 1.5f, 5};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const QByteArray path = entries[i].path.toUtf8();
            writer.put_analysed(path.toStdString(), 1, 1, analysis_at(at[i], -float(i)));
        }
        writer.commit();
    }

    QString path_of(const char* name) const {
        return "/Lib/Instruments/" + QString::fromUtf8(name) + ".nki";
    }
    QString file() const { return sound_space_file_path(db); }
    QByteArray read_file() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void put_file(const QByteArray& bytes) const { test::write_file(file(), bytes); }
    SoundSpaceSource source() const {
        const auto s = MemoryIndexStore::file_source(db, MemoryIndexStore::database_state(db));
        return {s.db_path, s.db_state};
    }

    // What the space says of "Base": its nearest, in order.
    static std::vector<std::string> nearest_to_base(const SoundSpace& space) {
        std::vector<std::string> out;
        const std::size_t base = space.find("/Lib/Instruments/Base.nki");
        for (const auto& n : space.nearest(base, 3)) out.emplace_back(space.path(n.index));
        return out;
    }

    QString base;
    QString root;
    QString db;
};

const std::vector<std::string> BASE_NEAREST = {
    "/Lib/Instruments/Near.nki", "/Lib/Instruments/Mid.nki", "/Lib/Instruments/远.nki"};

// The file with its header's checksum made right again for its bytes: a file that is whole but
// says something else.
QByteArray summed_again(QByteArray bytes) {
    constexpr qsizetype HEADER = 80, CHECKSUM_AT = 40;
    Checksum sum;
    sum.add(reinterpret_cast<const unsigned char*>(bytes.constData()) + HEADER,
            std::size_t(bytes.size() - HEADER));
    const std::uint64_t value = sum.value();
    std::memcpy(bytes.data() + CHECKSUM_AT, &value, sizeof value);
    return bytes;
}

TEST_F(SpaceFile, EachKindOfDamageIsRefusedAndTheSpaceReadFromTheTable) {
    ASSERT_TRUE(write_sound_space_file(db));
    const QByteArray good = read_file();
    ASSERT_FALSE(good.isEmpty());
    // Another data folder's file, made from an index of the same rows.
    QString other_root, other_db;
    make_index(other_root, other_db, "other");
    ASSERT_TRUE(write_sound_space_file(other_db));
    QFile other(sound_space_file_path(other_db));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    const QByteArray foreign = other.readAll();

    // A file that is whole but whose codes belong to other paths ("Base" and "远" swapped).
    SoundSpace swapped;
    for (const char* n : {"远", "Near", "Mid", "Base"}) {
        const auto row = read_sound_for_path(db, path_of(n));
        ASSERT_TRUE(row);
        swapped.add(path_of(n == std::string("远")     ? "Base"
                            : n == std::string("Base") ? "远"
                                                       : n)
                        .toStdString(),
                    row->vector, row->descriptors);
    }
    swapped.finish();

    const struct {
        const char* what;
        std::function<void()> damage;
        SpaceFileCheck check;
    } cases[] = {
        {"intact", [] {}, SpaceFileCheck::taken},
        {"missing", [&] { QFile::remove(file()); }, SpaceFileCheck::missing},
        {"empty", [&] { put_file(QByteArray("")); }, SpaceFileCheck::missing},
        {"not ours", [&] { put_file(QByteArray(200, 'x')); }, SpaceFileCheck::other_format},
        {"cut in the header", [&] { put_file(good.left(30)); }, SpaceFileCheck::damaged},
        {"cut short", [&] { put_file(good.left(good.size() - 9)); }, SpaceFileCheck::damaged},
        {"longer", [&] { put_file(good + QByteArray(8, '\0')); }, SpaceFileCheck::damaged},
        {"a byte changed",
         [&] {
             QByteArray b = good;
             b[b.size() - 3] = char(b[b.size() - 3] ^ 0x20);
             put_file(b);
         },
         SpaceFileCheck::damaged},
        {"a code changed",
         [&] {
             QByteArray b = good;
             b[good.size() / 2] = char(b[good.size() / 2] + 1);
             put_file(b);
         },
         SpaceFileCheck::damaged},
        {"another analysis",
         [&] {
             QByteArray b = good;
             b[16] = char(b[16] + 1);
             put_file(b);
         },
         SpaceFileCheck::other_format},
        {"another vector length",
         [&] {
             QByteArray b = good;
             b[20] = char(b[20] + 1);
             put_file(b);
         },
         SpaceFileCheck::other_format},
        {"another data folder's", [&] { put_file(foreign); }, SpaceFileCheck::foreign},
        {"codes of other paths", [&] { put_file(swapped.to_bytes(source())); },
         SpaceFileCheck::disagrees},
        {"a row changed since, the file's state kept",
         [&] {
             // As on a file system whose times are too coarse to tell the write: the
             // database's state stays what the file names.
             const SoundSpace stale = SoundSpace::from_bytes(good, source());
             ASSERT_EQ(stale.size(), 4u);
             SoundWriter(db).put_analysed("/Lib/Instruments/Near.nki", 1, 1, analysis_at(4.9f, -1));
             put_file(stale.to_bytes(source()));
         },
         SpaceFileCheck::disagrees},
        {"the index written since", [&] { SoundWriter(db).remove("/Lib/Instruments/Mid.nki"); },
         SpaceFileCheck::stale},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(good);
        c.damage();
        SpaceFileCheck check = SpaceFileCheck::taken;
        const SoundSpace space = load_sound_space(db, BUSY_TIMEOUT_MS, &check);
        EXPECT_EQ(check, c.check);
        // Whatever the file was, the space is the table's.
        SoundSpace from_rows;
        visit_sound_vectors(db, [&](std::string_view p, const SoundVector& v,
                                    const SoundDescriptors& d) { from_rows.add(p, v, d); });
        from_rows.finish();
        ASSERT_EQ(space.size(), from_rows.size());
        EXPECT_EQ(nearest_to_base(space), nearest_to_base(from_rows));
        for (std::size_t i = 0; i < space.size(); ++i) {
            const std::size_t j = from_rows.find(space.path(i));
            ASSERT_LT(j, from_rows.size());
            EXPECT_EQ(space.code(i), from_rows.code(j));
            EXPECT_EQ(space.descriptors(i), from_rows.descriptors(j));
        }
        // ... and the file has been made anew: the next program takes it.
        load_sound_space(db, BUSY_TIMEOUT_MS, &check);
        EXPECT_EQ(check, SpaceFileCheck::taken);
        if (c.check == SpaceFileCheck::taken) {
            EXPECT_EQ(nearest_to_base(space), BASE_NEAREST);
        }
    }
}

// However a whole file's bytes are altered (and its checksum made right again), what is taken
// from it is a space whose paths, order and codes hold together; or nothing.
TEST_F(SpaceFile, NoAlteredFileGivesASpaceThatDoesNotHoldTogether) {
    ASSERT_TRUE(write_sound_space_file(db));
    const QByteArray good = read_file();
    const SoundSpaceSource from = source();
    int taken = 0;
    for (qsizetype at = 80; at < good.size(); ++at) {
        for (const char flip : {char(0x01), char(0x80), char(0xff)}) {
            QByteArray b = good;
            b[at] = char(b[at] ^ flip);
            SpaceFileCheck check;
            const SoundSpace space = SoundSpace::from_bytes(summed_again(b), from, &check);
            if (check != SpaceFileCheck::taken) {
                EXPECT_EQ(space.size(), 0u);
                continue;
            }
            ++taken;
            for (std::size_t i = 0; i < space.size(); ++i) {
                ASSERT_EQ(space.find(space.path(i)), i) << "byte " << at;
                space.nearest(i, 3);
            }
        }
    }
    // Codes and descriptors may change freely; the rows' check catches those.
    EXPECT_GT(taken, 0);
}

TEST_F(SpaceFile, WritingItAgainLeavesAFileThatHoldsTheIndexAsItIs) {
    ASSERT_TRUE(write_sound_space_file(db));
    const QDateTime written = QFileInfo(file()).lastModified();
    const QByteArray bytes = read_file();
    ASSERT_TRUE(write_sound_space_file(db));
    EXPECT_EQ(read_file(), bytes);
    EXPECT_EQ(QFileInfo(file()).lastModified(), written);
    // Damaged, it is written anew.
    put_file(bytes.left(100));
    ASSERT_TRUE(write_sound_space_file(db));
    EXPECT_EQ(read_file(), bytes);
}

TEST_F(SpaceFile, TheStoreReadsTheSpaceOnceUntilTheIndexChanges) {
    SoundSpaceStore store(db);
    const auto first = store.current();
    ASSERT_EQ(first->size(), 4u);
    EXPECT_EQ(store.current(), first);
    EXPECT_EQ(store.current_paths()->find(path_of("远")), first->find(path_of("远").toStdString()));
    EXPECT_EQ(store.current_paths()->find(QStringLiteral("/Lib/Instruments/X.nki")), 4u);
    EXPECT_EQ(store.load_count(), 1u);

    SoundWriter(db).remove("/Lib/Instruments/Near.nki");
    const auto second = store.current();
    EXPECT_EQ(store.load_count(), 2u);
    EXPECT_EQ(second->size(), 3u);
    EXPECT_EQ(first->size(), 4u);  // a caller keeps the space it was handed
    EXPECT_EQ(store.current_paths()->find(path_of("Near")), 3u);
}

TEST_F(SpaceFile, SoundWordSearchesReadTheHeldSpaceNotTheTable) {
    SoundSpaceStore& store = shared_sound_space_store(db);
    const std::size_t loads = store.load_count();
    ScoredResult far;
    far.path = path_of("远");
    for (int i = 0; i < 3; ++i) {
        const std::vector<ExtraFeature> features =
            sound_relevance_features(QStringLiteral("低音 pad"), db);
        ASSERT_EQ(features.size(), 1u);
        // "远": its lowest peak at 150 Hz, a low sound.
        EXPECT_EQ(features[0].value(far, ResultList::precise), 1.0);
    }
    EXPECT_EQ(store.load_count(), loads + 1);
    // The similar search uses the same space.
    const SimilarSounds found = find_similar_sounds(db, path_of("Base"), 1);
    ASSERT_EQ(found.similar.size(), 1u);
    EXPECT_EQ(found.similar[0].entry.path, path_of("Near"));
    EXPECT_EQ(store.load_count(), loads + 1);

    // A changed row is seen at the next search.
    SoundWriter(db).put_analysed("/Lib/Instruments/远.nki", 1, 1, analysis_at(40, -1));
    const std::vector<ExtraFeature> features =
        sound_relevance_features(QStringLiteral("低音 pad"), db);
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].value(far, ResultList::precise), -1.0);  // 500 Hz: high
    EXPECT_EQ(store.load_count(), loads + 2);
}

}  // namespace
}  // namespace tembrio
