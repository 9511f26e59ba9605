// The third list grouped for the result tree: by library as the other lists, each hit keeping
// the extended terms that brought it in.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "search/result_grouping.h"

namespace tembrio {
namespace {

RelatedResult related(const QString& name, const QString& library, QStringList terms) {
    RelatedResult r;
    r.hit.name = name;
    r.hit.library = library;
    r.hit.path = QStringLiteral("D:\\") + library + QStringLiteral("\\") + name +
                 QStringLiteral(".nki");
    r.hit.bucket = Bucket::broad;
    r.extended_terms = std::move(terms);
    return r;
}

TEST(RelatedGrouping, GroupsByLibraryInListOrderWithTheirTerms) {
    auto list = std::make_shared<std::vector<RelatedResult>>(std::vector<RelatedResult>{
        related(QStringLiteral("Tenors"), QStringLiteral("Olympus"), {QStringLiteral("tenors")}),
        related(QStringLiteral("Baritone"), QStringLiteral("Soloists"),
                {QStringLiteral("baritone")}),
        related(QStringLiteral("Basses"), QStringLiteral("olympus"), {QStringLiteral("bass")}),
        related(QStringLiteral("Men"), QStringLiteral("Olympus"),
                {QStringLiteral("choir"), QStringLiteral("men")}),
    });
    const GroupedOutcome grouped =
        group_outcome(std::make_shared<SearchOutcome>(), std::move(list));
    ASSERT_NE(grouped.related, nullptr);
    const RelatedList& r = *grouped.related;
    ASSERT_EQ(r.hits.size(), 4u);
    ASSERT_EQ(r.groups.size(), 3u);
    // Libraries as group_results orders them; hits in the list's order within each.
    EXPECT_EQ(r.groups[0].library, QStringLiteral("Olympus"));
    ASSERT_EQ(r.groups[0].hits.size(), 2u);
    EXPECT_EQ(r.groups[0].hits[0]->name, QStringLiteral("Tenors"));
    EXPECT_EQ(r.groups[0].hits[1]->name, QStringLiteral("Men"));
    EXPECT_EQ(r.groups[1].library, QStringLiteral("olympus"));
    EXPECT_EQ(r.groups[2].library, QStringLiteral("Soloists"));
    // Every grouped hit finds its own terms.
    EXPECT_EQ(r.extended_terms_of(r.groups[0].hits[1]),
              (QStringList{QStringLiteral("choir"), QStringLiteral("men")}));
    EXPECT_EQ(r.extended_terms_of(r.groups[1].hits[0]), QStringList{QStringLiteral("bass")});
    EXPECT_EQ(r.extended_terms_of(r.groups[2].hits[0]), QStringList{QStringLiteral("baritone")});
    // A copy of the grouped outcome shares the list: its groups stay valid.
    const GroupedOutcome copy = grouped;
    EXPECT_EQ(copy.related->groups[0].hits[0], &copy.related->hits[0]);
}

TEST(RelatedGrouping, NoListOrAnEmptyOneGivesNoThirdList) {
    EXPECT_EQ(group_outcome(std::make_shared<SearchOutcome>(), nullptr).related, nullptr);
    EXPECT_EQ(group_outcome(std::make_shared<SearchOutcome>(),
                            std::make_shared<std::vector<RelatedResult>>())
                  .related,
              nullptr);
    EXPECT_EQ(group_outcome(std::make_shared<SearchOutcome>()).related, nullptr);
}

}  // namespace
}  // namespace tembrio
