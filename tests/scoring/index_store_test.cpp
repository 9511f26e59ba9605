// The memory index store of a window while another program writes the database: a change after
// a quiet time is read at once, one that follows closely is read once the writes have stopped,
// and each read lets go of the index held before it begins to read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "random_index.h"
#include "scoring_fixtures.h"
#include "search/memory_index.h"

namespace tembrio {
namespace {

using LoadStep = MemoryIndexStore::LoadStep;

std::vector<RawRow> rows_named(const std::string& word, int count) {
    std::vector<RawRow> rows;
    for (int i = 0; i < count; ++i) {
        const std::string name = word + " " + std::to_string(i);
        rows.push_back({name, "/k/" + name + ".nki", std::string("Lib")});
    }
    return rows;
}

// What the observer saw at one step of a load.
struct Seen {
    LoadStep step;
    bool held;         // the store held an index then
    bool old_alive;    // the index the test watches was still alive
    std::size_t size;  // the rows of the index held, when one was
};

class IndexStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_path_ = dir_.filePath(QStringLiteral("sounds.db"));
        write_rows(db_path_, rows_named("Alpha", 3));
        store_ = std::make_unique<MemoryIndexStore>(db_path_);
        store_->set_writes_file(false);
        store_->set_load_observer([this](LoadStep step) {
            const auto held = store_->held();
            seen_.push_back({step, held != nullptr, !watched_.expired(), held ? held->size() : 0});
        });
    }

    QTemporaryDir dir_;
    QString db_path_;
    std::unique_ptr<MemoryIndexStore> store_;
    std::weak_ptr<const MemoryIndex> watched_;
    std::vector<Seen> seen_;
};

// A lone change is read at the next look, the old index let go of before the reading begins
// and gone by the time the new one is held; a search that still holds the old one keeps it.
TEST_F(IndexStoreTest, ALoneChangeIsReadAtOnceTheOldIndexLetGoOfFirst) {
    store_->set_quiet_period(std::chrono::hours(1));
    watched_ = store_->get();
    ASSERT_EQ(store_->load_count(), 1u);
    seen_.clear();

    write_rows(db_path_, rows_named("Beta", 5));
    const auto read = store_->current();
    EXPECT_EQ(read->size(), 5u);
    EXPECT_EQ(store_->load_count(), 2u);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].step, LoadStep::reading);
    EXPECT_FALSE(seen_[0].held);
    EXPECT_FALSE(seen_[0].old_alive);
    EXPECT_EQ(seen_[1].step, LoadStep::loaded);
    EXPECT_TRUE(seen_[1].held);
    EXPECT_EQ(seen_[1].size, 5u);
    EXPECT_FALSE(seen_[1].old_alive);

    // A search holding the index through the next read keeps it whole; the store does not.
    const std::shared_ptr<const MemoryIndex> searching = read;
    watched_ = searching;
    seen_.clear();
    store_->set_quiet_period(std::chrono::milliseconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // a quiet time since Beta
    write_rows(db_path_, rows_named("Gamma", 2));
    EXPECT_EQ(store_->current()->size(), 2u);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_FALSE(seen_[0].held);
    EXPECT_TRUE(seen_[0].old_alive);
    EXPECT_EQ(searching->size(), 5u);
}

// Changes that follow each other closely: the index held answers meanwhile, nothing is read
// and the watch says nothing is due; once the file has stayed as it is for the quiet period,
// the last state is read once, and looking again reads nothing more.
TEST_F(IndexStoreTest, ABurstOfChangesIsReadOnceAfterItStops) {
    constexpr auto QUIET = std::chrono::milliseconds(1000);
    store_->set_quiet_period(QUIET);
    store_->get();
    write_rows(db_path_, rows_named("Beta", 5));
    ASSERT_EQ(store_->current()->size(), 5u);  // lone: read at once
    ASSERT_EQ(store_->load_count(), 2u);
    seen_.clear();

    const auto burst_start = std::chrono::steady_clock::now();
    for (int commit = 1; commit <= 4; ++commit) {
        write_rows(db_path_, rows_named("Gamma", commit));
        const bool settled = store_->change_settled();  // the watch sees each state
        // Checked only while the writes follow each other within the quiet period.
        if (std::chrono::steady_clock::now() - burst_start < QUIET) {
            EXPECT_FALSE(settled);
            EXPECT_EQ(store_->current()->size(), 5u);
        }
    }
    EXPECT_EQ(store_->load_count(), 2u);
    EXPECT_TRUE(seen_.empty());

    std::this_thread::sleep_for(QUIET + std::chrono::milliseconds(20));
    EXPECT_TRUE(store_->change_settled());
    EXPECT_EQ(store_->current()->size(), 4u);
    EXPECT_EQ(store_->load_count(), 3u);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_FALSE(seen_[0].held);  // let go of before the reading
    EXPECT_FALSE(store_->change_settled());
    EXPECT_EQ(store_->current()->size(), 4u);
    EXPECT_EQ(store_->load_count(), 3u);
}

// A store that maps the file it wrote holds the file's index, which answers as the one built
// from the database; a store told nothing holds the one it built; where no file can be
// written, the one built is kept.
TEST_F(IndexStoreTest, AStoreThatMapsTheFileItWroteHoldsTheFile) {
    write_rows(db_path_, rows_named("Warm Pad", 40));
    QueryAnalysis analysis;
    analysis.support_terms.insert(QStringLiteral("warm"));
    const SearchOutcome expected = MemoryIndex::load(db_path_)->search_all(analysis);
    ASSERT_EQ(expected.precise.size() + expected.broad.size(), 40u);
    const QString file = MemoryIndexStore::index_file_path(db_path_);
    const QString next = MemoryIndexStore::next_index_file_path(db_path_);
    const auto answers_as_built = [&](const MemoryIndex& index) {
        const SearchOutcome got = index.search_all(analysis);
        return got.precise == expected.precise && got.broad == expected.broad;
    };

    {
        MemoryIndexStore mapping(db_path_);
        mapping.set_maps_written_file(true);
        const auto held = mapping.get();
        EXPECT_TRUE(held->mapped());
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(answers_as_built(*held));
    }  // the file let go of: Windows removes no mapped file

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_FALSE(QFile::exists(file));
    MemoryIndexStore plain(db_path_);
    EXPECT_FALSE(plain.get()->mapped());
    EXPECT_TRUE(QFile::exists(file));

    // Folders where both files would go: nothing can be written, nothing mapped.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    ASSERT_TRUE(QDir().mkpath(next));
    MemoryIndexStore unwritable(db_path_);
    unwritable.set_maps_written_file(true);
    const auto built = unwritable.get();
    EXPECT_FALSE(built->mapped());
    EXPECT_TRUE(answers_as_built(*built));
}

}  // namespace
}  // namespace tembrio
