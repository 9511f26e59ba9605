#include "search/suggestions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "search/pinyin.h"
#include "tests/support/printers.h"

namespace tembrio {
namespace {

QStringList texts_of(const std::vector<Suggestion>& found) {
    QStringList out;
    for (const Suggestion& s : found) out.append(s.text);
    return out;
}

QStringList suggest_texts(const char* typed) {
    return texts_of(suggest(QString::fromUtf8(typed), builtin_dictionary()));
}

TEST(Pinyin, ReadingsComeFromTheCompiledTable) {
    EXPECT_EQ(pinyin_readings(U'古'), QStringList{QStringLiteral("gu")});
    EXPECT_EQ(pinyin_readings(U'筝'), QStringList{QStringLiteral("zheng")});
    EXPECT_EQ(pinyin_readings(U'女').value(0), QStringLiteral("nv"));
    const QStringList yue = pinyin_readings(U'乐');
    EXPECT_TRUE(yue.contains(QStringLiteral("le")) && yue.contains(QStringLiteral("yue")));
    EXPECT_TRUE(pinyin_readings(U'a').isEmpty());
    EXPECT_TRUE(pinyin_readings(U'！').isEmpty());
}

// Which text comes first for a typed text, and texts that must be among the suggestions.
TEST(Suggestions, FitByChinesePinyinAndInitials) {
    const struct {
        const char* typed;
        const char* first;
        std::vector<const char*> among;
    } cases[] = {
        {"guzheng", "古筝", {}},
        {"gu zheng", "古筝", {}},
        {"GuZheng", "古筝", {}},
        {"ｇｕｚｈｅｎｇ", "古筝", {}},
        {"８０８", "808", {}},
        {"guzh", "古筝", {}},
        {"gz", nullptr, {"古筝", "鼓组"}},
        {"gq", nullptr, {"古琴", "钢琴"}},
        {"gangqin", "钢琴", {}},
        {"nvs", "女声", {"女生"}},
        {"钢", "钢琴", {"钢琴", "钢片琴"}},
        {"鋼", "钢琴", {}},
        {"弦乐", "弦乐", {"温暖弦乐", "史诗弦乐"}},
        {"lo", nullptr, {"lofi", "lo-fi", "loop"}},
        {"hip h", "hip hop", {}},
        {"808", "808", {}},
        {"shishixianyue", "史诗弦乐", {}},
        {"ssxy", "史诗弦乐", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList found = suggest_texts(c.typed);
        ASSERT_FALSE(found.isEmpty());
        if (c.first) {
            EXPECT_EQ(found.front(), QString::fromUtf8(c.first));
        }
        for (const char* text : c.among) {
            EXPECT_TRUE(found.contains(QString::fromUtf8(text))) << text;
        }
    }
}

TEST(Suggestions, PinyinIsReadFromTheStartOfAKey) {
    EXPECT_FALSE(suggest_texts("gangqin").contains(QStringLiteral("三角钢琴")));
    EXPECT_TRUE(suggest_texts("sanjiao").contains(QStringLiteral("三角钢琴")));
}

TEST(Suggestions, BestFirstAtMostTen) {
    // Exact before prefix before pinyin start before inside; shorter first within a kind.
    const QStringList strings = suggest_texts("弦乐");
    EXPECT_EQ(strings.front(), QStringLiteral("弦乐"));
    const auto position = [&](const char* t) { return strings.indexOf(QString::fromUtf8(t)); };
    // 管弦乐 holds it and is shorter than the four-character keys that hold it; among those,
    // the preset 史诗弦乐 comes before the keys 独奏弦乐 and 温暖弦乐, which keep table order.
    EXPECT_EQ(position("管弦乐"), 1);
    EXPECT_EQ(position("史诗弦乐"), 2);
    EXPECT_LT(position("独奏弦乐"), position("温暖弦乐"));

    // "gq" reads 古琴 and 钢琴 whole; longer keys read from their start come after them.
    const QStringList gq = suggest_texts("gq");
    EXPECT_LE(gq.indexOf(QStringLiteral("古琴")), 1);
    EXPECT_LE(gq.indexOf(QStringLiteral("钢琴")), 1);

    for (const char* typed : {"g", "s", "琴", "x"}) {
        EXPECT_EQ(suggest_texts(typed).size(), MAX_SUGGESTIONS) << typed;
    }
}

TEST(Suggestions, NothingForEmptyOrUnfittingText) {
    EXPECT_TRUE(suggest_texts("").isEmpty());
    EXPECT_TRUE(suggest_texts(" \u3000 ").isEmpty());
    EXPECT_TRUE(suggest_texts("qqqqqqqqqq").isEmpty());
    EXPECT_TRUE(suggest_texts("犇犇").isEmpty());
}

TEST(Suggestions, SourcesAreNamedAndTextsComeOnce) {
    const std::vector<Suggestion> found = suggest(QStringLiteral("史诗"), builtin_dictionary());
    ASSERT_FALSE(found.empty());
    // 史诗弦乐 is a preset and a key: it is suggested once, as a preset.
    const auto epic = std::find_if(found.begin(), found.end(), [](const Suggestion& s) {
        return s.text == QStringLiteral("史诗弦乐");
    });
    ASSERT_NE(epic, found.end());
    EXPECT_EQ(epic->source, SuggestionSource::preset);
    EXPECT_EQ(found.front(), (Suggestion{QStringLiteral("史诗"), SuggestionSource::dictionary}));
    QStringList texts = texts_of(found);
    texts.removeDuplicates();
    EXPECT_EQ(qsizetype(texts.size()), qsizetype(found.size()));
}

TEST(Suggestions, TheUsersKeysAreOffered) {
    const TermDictionary dictionary(
        {{QStringLiteral("唐朝乐队"), {QStringLiteral("tang dynasty")}},
         {QStringLiteral("古筝"), {QStringLiteral("my zither")}}});
    const std::vector<Suggestion> found = suggest(QStringLiteral("tcyd"), dictionary);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), (Suggestion{QStringLiteral("唐朝乐队"), SuggestionSource::user}));
    // A user row that extends a key of the table leaves that key a preset or dictionary key.
    const std::vector<Suggestion> zither = suggest(QStringLiteral("guzheng"), dictionary);
    EXPECT_EQ(zither.front(), (Suggestion{QStringLiteral("古筝"), SuggestionSource::preset}));
    EXPECT_TRUE(suggest(QStringLiteral("tcyd"), builtin_dictionary()).empty() ||
                suggest(QStringLiteral("tcyd"), builtin_dictionary()).front().text !=
                    QStringLiteral("唐朝乐队"));
}

}  // namespace
}  // namespace tembrio
