// What a search that found nothing suggests instead: presets and keys near the query.
#include "search/search_hints.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "index/index_database.h"
#include "messages/messages.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "search/presets.h"
#include "search/search_flow.h"
#include "search/suggestions.h"
#include "tests/scoring/scoring_fixtures.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

bool is_preset_or_key(const QString& text, const TermDictionary& dictionary) {
    for (const PresetGroup& group : get_navigation_structure()) {
        if (group.presets.contains(text)) return true;
    }
    return dictionary.contains(text);
}

TEST(SearchHints, AtMostThreeNearTextsNeverTheQueryItself) {
    const TermDictionary& dictionary = builtin_dictionary();
    const struct {
        const char* query;
        const char* must_share;  // every hint holds one of these characters or words
    } cases[] = {
        {"钢琴", "钢琴"},         // a key itself: others that hold it
        {"鋼琴", "钢琴"},         // Traditional, read as Simplified
        {"钢琴紫色星球", "钢琴紫色星球"},  // no key fits the whole: keys sharing characters
        {"古筝xyz", "古筝"},
        {"  太鼓  ", "太鼓"},
        {"violin zzz", ""},      // a key whose terms hold the word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const QStringList hints = search_hints(QString::fromUtf8(c.query), dictionary);
        ASSERT_FALSE(hints.isEmpty());
        EXPECT_LE(hints.size(), MAX_SEARCH_HINTS);
        QStringList unique = hints;
        EXPECT_EQ(unique.removeDuplicates(), 0);
        const QString shared = QString::fromUtf8(c.must_share);
        for (const QString& hint : hints) {
            if (shared.isEmpty()) {
                const QStringList* terms = dictionary.find(hint);
                ASSERT_NE(terms, nullptr) << hint.toStdString();
                EXPECT_TRUE(terms->join(QLatin1Char(' ')).contains(QStringLiteral("violin")))
                    << hint.toStdString();
                continue;
            }
            EXPECT_NE(hint, QString::fromUtf8(c.query).trimmed());
            EXPECT_TRUE(is_preset_or_key(hint, dictionary)) << hint.toStdString();
            bool shares = hint.contains(shared, Qt::CaseInsensitive);
            for (const QChar ch : shared) shares = shares || (ch.unicode() >= 0x80 && hint.contains(ch));
            EXPECT_TRUE(shares) << hint.toStdString();
        }
    }
    // The query as a key is never suggested back, in either script.
    for (const char* query : {"钢琴", "鋼琴"}) {
        EXPECT_FALSE(search_hints(QString::fromUtf8(query), dictionary).contains(QStringLiteral("钢琴")));
    }
}

TEST(SearchHints, SuggestionsComeFirstThenSharedCharacters) {
    const TermDictionary& dictionary = builtin_dictionary();
    const QString query = QStringLiteral("钢琴");
    QStringList expected;
    for (const Suggestion& s : suggest(query, dictionary)) {
        if (s.text != query && expected.size() < MAX_SEARCH_HINTS) expected.append(s.text);
    }
    ASSERT_EQ(expected.size(), MAX_SEARCH_HINTS);
    EXPECT_EQ(search_hints(query, dictionary), expected);

    // Nothing typed fits a key as a whole: the one that shares most characters leads.
    const QStringList hints = search_hints(QStringLiteral("古筝琵琶紫"), dictionary);
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_TRUE(hints.front().contains(QStringLiteral("古筝")) ||
                hints.front().contains(QStringLiteral("琵琶")))
        << hints.front().toStdString();
}

TEST(SearchHints, NothingNearGivesNone) {
    const TermDictionary& dictionary = builtin_dictionary();
    for (const char* query : {"", "   ", "qqqxqqq", "!!!", "zzzq 9"}) {
        SCOPED_TRACE(query);
        EXPECT_TRUE(search_hints(QString::fromUtf8(query), dictionary).isEmpty());
    }
}

TEST(SearchHints, TheHintSentence) {
    EXPECT_EQ(search_hint_text({}), QString());
    EXPECT_EQ(search_hint_text({QStringLiteral("古筝")}), QStringLiteral("可以试试：古筝。"));
    EXPECT_EQ(search_hint_text({QStringLiteral("钢琴音色"), QStringLiteral("电钢琴"),
                                QStringLiteral("piano")}),
              QStringLiteral("可以试试：钢琴音色、电钢琴、piano。"));
}

class SearchFlowHints : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = dir_.filePath(QStringLiteral("sounds.db"));
        builtin_ = load_search_dictionary(dir_.filePath(QStringLiteral("no_terms.json")));
        ensure_database(db_);
        replace_sounds(db_, test::worked_example_entries());
    }
    QTemporaryDir dir_;
    QString db_;
    SearchDictionary builtin_;
};

TEST_F(SearchFlowHints, OnlyASearchThatFindsNothingCarriesHints) {
    const SearchRun none = perform_search(QStringLiteral("钢琴"), db_, builtin_);
    ASSERT_EQ(none.kind, SearchRun::Kind::results);
    ASSERT_TRUE(none.outcome->precise.empty() && none.outcome->broad.empty());
    ASSERT_TRUE(none.related && none.related->empty());
    EXPECT_EQ(none.hints, search_hints(QStringLiteral("钢琴"), *builtin_.dictionary));
    EXPECT_FALSE(none.hints.isEmpty());

    const SearchRun hits = perform_search(QStringLiteral("epic strings"), db_, builtin_);
    ASSERT_EQ(hits.kind, SearchRun::Kind::results);
    ASSERT_FALSE(hits.outcome->precise.empty());
    EXPECT_TRUE(hits.hints.isEmpty());
}

}  // namespace
}  // namespace tembrio
