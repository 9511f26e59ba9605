#include "search/outcome_texts.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "index/index_database.h"
#include "random_index.h"
#include "scoring_fixtures.h"
#include "search/memory_index.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "tests/support/printers.h"

namespace tembrio {
namespace {

class OutcomeTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString db = dir_.filePath(QStringLiteral("sounds.db"));
        // Invalid UTF-8, NUL bytes, both separators and absent libraries among the rows.
        write_rows(db, RandomIndex(30).rows(600));
        index_ = MemoryIndex::load(db);
    }
    // The outcome of `ranked` as the search hands it out, made for this caller alone.
    static std::shared_ptr<const SearchOutcome> outcome_of(const RankedSearch& ranked) {
        RankedHits hits = collect_hits(ranked);
        auto outcome = std::make_shared<SearchOutcome>();
        outcome->precise = std::move(hits.precise);
        outcome->broad = std::move(hits.broad);
        return outcome;
    }
    QTemporaryDir dir_;
    std::shared_ptr<const MemoryIndex> index_;
};

// Each hit lets go of its name and path, which the texts give exactly as the hit had them;
// the rest of the hit stays, at the same address.
TEST_F(OutcomeTextsTest, GiveEveryHitsNameAndPathAsItHadThem) {
    QStringList queries{QStringLiteral("strings"), QStringLiteral("a"), QStringLiteral("e")};
    for (const PresetGroup& group : get_navigation_structure()) queries += group.presets;
    std::size_t hits_seen = 0;
    for (const QString& query : queries) {
        SCOPED_TRACE(query.toStdString());
        const std::unique_ptr<RankedSearch> ranked = index_->rank(analyze_query(query));
        const std::shared_ptr<const SearchOutcome> outcome = outcome_of(*ranked);
        const SearchOutcome before = *outcome;
        const ScoredResult* first = outcome->precise.data();
        const auto texts = take_texts_into_index(*ranked, outcome);
        ASSERT_TRUE(texts);
        EXPECT_EQ(outcome->precise.data(), first);
        for (const auto& [now, then] : {std::pair{&outcome->precise, &before.precise},
                                        std::pair{&outcome->broad, &before.broad}}) {
            ASSERT_EQ(now->size(), then->size());
            for (std::size_t i = 0; i < now->size(); ++i) {
                const ScoredResult& hit = (*now)[i];
                EXPECT_TRUE(hit.name.isEmpty() && hit.path.isEmpty());
                EXPECT_TRUE(texts->keeps(hit));
                EXPECT_EQ(texts->name(hit), (*then)[i].name);
                EXPECT_EQ(texts->path(hit), (*then)[i].path);
                EXPECT_EQ(texts->whole(hit), (*then)[i]);
                ++hits_seen;
            }
        }
        // A hit of another list keeps its own texts.
        if (!before.broad.empty()) {
            EXPECT_FALSE(texts->keeps(before.broad.front()));
            EXPECT_EQ(texts->path(before.broad.front()), before.broad.front().path);
        }
    }
    EXPECT_GT(hits_seen, 1000u);
}

// Lists that are not the ranking's first hits are left as they are.
TEST_F(OutcomeTextsTest, TakeNothingFromListsOfAnotherSearch) {
    const std::unique_ptr<RankedSearch> strings = index_->rank(analyze_query(QStringLiteral("a")));
    const std::unique_ptr<RankedSearch> other = index_->rank(analyze_query(QStringLiteral("e")));
    const std::shared_ptr<const SearchOutcome> outcome = outcome_of(*other);
    ASSERT_FALSE(outcome->precise.empty() && outcome->broad.empty());
    const SearchOutcome before = *outcome;
    EXPECT_FALSE(take_texts_into_index(*strings, outcome));
    EXPECT_EQ(outcome->precise, before.precise);
    EXPECT_EQ(outcome->broad, before.broad);
    EXPECT_FALSE(take_texts_into_index(*other, nullptr));
}

}  // namespace
}  // namespace tembrio
