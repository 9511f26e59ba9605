#include <gtest/gtest.h>

#include <vector>

#include "scoring_fixtures.h"

namespace tembrio {
namespace {

ScoredResult hit(const char* name, int score, Bucket bucket, const char* path = "") {
    ScoredResult r;
    r.name = QString::fromUtf8(name);
    r.path = QString::fromUtf8(path);
    r.library = QStringLiteral("Lib");
    r.score = score;
    r.bucket = bucket;
    return r;
}

// name|path of each result, in order.
std::vector<std::string> order_of(const std::vector<ScoredResult>& results) {
    std::vector<std::string> out;
    for (const ScoredResult& r : results)
        out.push_back(QString(r.name + "|" + r.path).toStdString());
    return out;
}

struct SortCase {
    const char* label;
    std::vector<ScoredResult> input;
    std::vector<std::string> expected;
};

class SortTable : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortTable, OrdersByBucketScoreAndLowerCasedName) {
    std::vector<ScoredResult> results = GetParam().input;
    sort_results(results);
    EXPECT_EQ(order_of(results), GetParam().expected);
}

const Bucket P = Bucket::precise;
const Bucket B = Bucket::broad;

INSTANTIATE_TEST_SUITE_P(
    Cases, SortTable,
    ::testing::Values(
        SortCase{"precise_before_broad", {hit("A", 90, B), hit("B", 2, P)}, {"B|", "A|"}},
        SortCase{"higher_score_first",
                 {hit("A", 5, P), hit("B", 7, P), hit("C", 6, P)},
                 {"B|", "C|", "A|"}},
        SortCase{"alpha_before_Beta", {hit("Beta", 5, P), hit("alpha", 5, P)}, {"alpha|", "Beta|"}},
        SortCase{"equal_keys_keep_index_order",
                 {hit("Pad", 5, B, "1"), hit("Pad", 5, B, "2"), hit("Pad", 5, B, "3")},
                 {"Pad|1", "Pad|2", "Pad|3"}},
        SortCase{"names_differing_in_case_keep_index_order",
                 {hit("pad", 5, P, "1"), hit("PAD", 5, P, "2"), hit("Pad", 5, P, "3")},
                 {"pad|1", "PAD|2", "Pad|3"}},
        SortCase{"names_differing_in_case_keep_index_order_reversed",
                 {hit("Pad", 5, P, "1"), hit("PAD", 5, P, "2"), hit("pad", 5, P, "3")},
                 {"Pad|1", "PAD|2", "pad|3"}},
        SortCase{"unicode_lower_case_decides", {hit("Äb", 5, P), hit("äa", 5, P)}, {"äa|", "Äb|"}},
        // U+FF41 comes before U+1F3B9 by code point, though its UTF-16 unit is larger.
        SortCase{"code_point_order_above_the_basic_plane",
                 {hit("\U0001F3B9", 5, P), hit("\uFF41", 5, P)},
                 {"\uFF41|", "\U0001F3B9|"}},
        SortCase{"all_keys_together",
                 {hit("b", 5, B, "1"), hit("a", 5, B, "2"), hit("c", 9, B, "3"),
                  hit("z", 1, P, "4"), hit("B", 5, B, "5")},
                 {"z|4", "c|3", "a|2", "b|1", "B|5"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tembrio
