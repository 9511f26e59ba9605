#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>
#include <vector>

#include "messages/messages.h"
#include "search/result_grouping.h"

namespace tembrio {
namespace {

ScoredResult hit(const QString& name, const QString& library, int score = 10,
                 Bucket bucket = Bucket::precise) {
    ScoredResult r;
    r.name = name;
    r.path = QStringLiteral("D:\\Sounds\\") + library + QStringLiteral("\\") + name +
             QStringLiteral(".nki");
    r.library = library;
    r.score = score;
    r.bucket = bucket;
    return r;
}

// The grouping as "library: name, name | library: name".
QString describe(const std::vector<LibraryGroup>& groups) {
    QStringList parts;
    for (const LibraryGroup& group : groups) {
        QStringList names;
        for (const ScoredResult* h : group.hits) names << h->name;
        parts << group.library + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return parts.join(QStringLiteral(" | "));
}

struct WorkedExample {
    std::vector<ScoredResult> precise;
    std::vector<ScoredResult> broad;
};

WorkedExample worked_example() {
    ScoredResult a;
    a.name = QStringLiteral("Epic Strings Legato");
    a.path = QStringLiteral("D:\\Sounds\\Example Orchestra\\Cinematic\\Epic Strings Legato.nki");
    a.library = QStringLiteral("Example Orchestra");
    a.score = 69;
    a.bucket = Bucket::precise;
    a.matched_category = {QStringLiteral("strings")};
    a.matched_support = {QStringLiteral("cinematic"), QStringLiteral("epic")};
    a.matched_phrases = {QStringLiteral("epic strings"), QStringLiteral("epic strings")};

    ScoredResult b;
    b.name = QStringLiteral("Cello Sustain");
    b.path = QStringLiteral("D:\\Kontakt 8 Library\\Lush Ensemble\\Cello Sustain.nki");
    b.library = QStringLiteral("Lush Ensemble");
    b.score = 21;
    b.bucket = Bucket::precise;
    b.matched_category = {QStringLiteral("cello")};
    b.matched_support = {QStringLiteral("lush")};

    ScoredResult c;
    c.name = QStringLiteral("Violin Strings FX");
    c.path = QStringLiteral("D:\\Sounds\\Example Orchestra\\FX\\Violin Strings FX.nki");
    c.library = QStringLiteral("Example Orchestra");
    c.score = 6;
    c.bucket = Bucket::broad;
    c.matched_category = {QStringLiteral("strings"), QStringLiteral("violin")};
    c.matched_negative = {QStringLiteral("fx")};

    return {{a, b}, {c}};
}

TEST(GroupResults, WorkedExampleGroupsEachListByLibrary) {
    const WorkedExample example = worked_example();
    const auto precise = group_results(example.precise);
    EXPECT_EQ(
        describe(precise),
        QStringLiteral("Example Orchestra: Epic Strings Legato | Lush Ensemble: Cello Sustain"));
    // The groups point at the hits of the list they were made from.
    ASSERT_EQ(precise.size(), 2u);
    EXPECT_EQ(precise[0].hits[0], &example.precise[0]);
    EXPECT_EQ(precise[1].hits[0], &example.precise[1]);

    EXPECT_EQ(describe(group_results(example.broad)),
              QStringLiteral("Example Orchestra: Violin Strings FX"));
}

TEST(GroupResults, WorkedExampleTooltips) {
    const WorkedExample example = worked_example();
    EXPECT_EQ(result_tooltip(example.precise[0]),
              QStringLiteral("得分: 69\n短语命中: epic strings, epic strings\n主类命中: strings\n"
                             "属性命中: cinematic, epic\n负向命中: 无"));
    EXPECT_EQ(
        result_tooltip(example.precise[1]),
        QStringLiteral("得分: 21\n短语命中: 无\n主类命中: cello\n属性命中: lush\n负向命中: 无"));
    EXPECT_EQ(result_tooltip(example.broad[0]),
              QStringLiteral("得分: 6\n短语命中: 无\n主类命中: strings, violin\n属性命中: 无\n"
                             "负向命中: fx"));
}

TEST(GroupResults, TooltipWithEveryListEmptyAndALargeScore) {
    const ScoredResult r = hit(QStringLiteral("Pad"), QStringLiteral("Synths"), 12345);
    EXPECT_EQ(
        result_tooltip(r),
        QStringLiteral("得分: 12345\n短语命中: 无\n主类命中: 无\n属性命中: 无\n负向命中: 无"));
}

TEST(GroupResults, TooltipNamesTheTermsFoundInTheMetadata) {
    ScoredResult r = hit(QStringLiteral("Patch 01"), QStringLiteral("Vendor X"), 18);
    r.matched_category = {QStringLiteral("strings")};
    r.matched_support = {QStringLiteral("epic")};
    r.matched_metadata = {QStringLiteral("epic"), QStringLiteral("strings")};
    EXPECT_EQ(result_tooltip(r),
              QStringLiteral("得分: 18\n短语命中: 无\n主类命中: strings\n属性命中: epic\n"
                             "负向命中: 无\n元数据命中: epic, strings"));
}

// Each case lists the hits in ranked order as "library/name" and the expected grouping.
struct GroupingCase {
    const char* what;
    QStringList ranked;
    QString expected;
    friend void PrintTo(const GroupingCase& c, std::ostream* os) { *os << c.what; }
};

class GroupingTable : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(GroupingTable, GroupsAndOrders) {
    const GroupingCase& c = GetParam();
    std::vector<ScoredResult> results;
    int score = 1000;
    for (const QString& line : c.ranked) {
        const QStringList parts = line.split(QLatin1Char('/'));
        results.push_back(hit(parts[1], parts[0], score--));
    }
    EXPECT_EQ(describe(group_results(results)), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupingTable,
    ::testing::Values(GroupingCase{"nothing to group", {}, QString()},
                      GroupingCase{"libraries ordered case-insensitively",
                                   {"gamma/g1", "Beta/b1", "alpha/a1", "Beta/b2"},
                                   "alpha: a1 | Beta: b1, b2 | gamma: g1"},
                      GroupingCase{"case-distinct libraries are two groups, first appearance first",
                                   {"strings/s1", "Strings/S1", "strings/s2", "Strings/S2"},
                                   "strings: s1, s2 | Strings: S1, S2"},
                      GroupingCase{"the same, the other one appearing first",
                                   {"Strings/S1", "strings/s1", "Strings/S2"},
                                   "Strings: S1, S2 | strings: s1"},
                      GroupingCase{"hits keep their ranked order, not name order",
                                   {"Keys/Zither", "Keys/Accordion", "Keys/Marimba"},
                                   "Keys: Zither, Accordion, Marimba"},
                      GroupingCase{"lower-casing covers letters beyond ASCII",
                                   // Á lower-cases to á (U+00E1), which sorts after à (U+00E0).
                                   {"\u00C1bc/x", "\u00E0bd/y"},
                                   "\u00E0bd: y | \u00C1bc: x"},
                      GroupingCase{"ordered by code point, not by UTF-16 unit",
                                   // U+1D11E is stored as a surrogate pair (D834 DD1E), below
                                   // U+FF4C in UTF-16 units but above it as a code point.
                                   {"\U0001D11E Music/m", "\uFF4Cib/l"},
                                   "\uFF4Cib: l | \U0001D11E Music: m"}));

TEST(GroupResults, EmptyLibraryHitsShareTheLibraryGroupWithLiteralLibrary) {
    // Scoring already turned the empty library into "Library".
    std::vector<ScoredResult> results = {
        hit(QStringLiteral("Loose One"), QStringLiteral("Library"), 40),
        hit(QStringLiteral("Bell"), QStringLiteral("Chimes"), 30),
        hit(QStringLiteral("Named One"), QStringLiteral("Library"), 20),
    };
    EXPECT_EQ(describe(group_results(results)),
              QStringLiteral("Chimes: Bell | Library: Loose One, Named One"));
}

TEST(StatusTexts, CountsAndFullWidthPunctuation) {
    EXPECT_EQ(search_status_text(2, 1), QStringLiteral("搜索完成：精准结果 2 个，其他结果 1 个。"));
    EXPECT_EQ(search_status_text(0, 20000),
              QStringLiteral("搜索完成：精准结果 0 个，其他结果 20000 个。"));
    EXPECT_EQ(precise_header_text(0), QStringLiteral("精准结果（0）"));
    EXPECT_EQ(broad_header_text(1234), QStringLiteral("其他结果（1234）"));
}

}  // namespace
}  // namespace tembrio
