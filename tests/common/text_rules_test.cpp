#include "common/text_rules.h"

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace tembrio {
namespace {

TEST(TextRules, TrimRemovesUnicodeWhiteSpaceIncludingIdeographicSpace) {
    EXPECT_EQ(trim_text(QStringLiteral("\u3000 Warm Strings\t\u3000")),
              QStringLiteral("Warm Strings"));
    EXPECT_EQ(trim_text(QStringLiteral("\u3000\u3000")), QString());
}

TEST(TextRules, LowerUsesFullUnicodeMapping) {
    EXPECT_EQ(lower_text(QStringLiteral("ÄRGER Σ Straße")), QStringLiteral("ärger σ straße"));
    EXPECT_EQ(lower_text(QStringLiteral("温暖 Strings")), QStringLiteral("温暖 strings"));
}

TEST(TextRules, NarrowingTakesFullWidthLettersAndDigitsOnly) {
    // The ends of each full-width range and their neighbours, which stay.
    EXPECT_EQ(narrow_alphanumerics(QStringLiteral("\uFF10\uFF19\uFF21\uFF3A\uFF41\uFF5A")),
              QStringLiteral("09AZaz"));
    const QString kept = QStringLiteral("\uFF0F\uFF1A\uFF20\uFF3B\uFF40\uFF5B\uFF0C\u3000温暖 Pad");
    EXPECT_EQ(narrow_alphanumerics(kept), kept);
}

TEST(TextRules, DecodingUtf8KeepsByteOrderMarksAtTheStart) {
    const QString mark(QChar(0xFEFF));
    EXPECT_EQ(text_from_utf8("\xEF\xBB\xBFPad"), mark + "Pad");
    EXPECT_EQ(text_from_utf8("\xEF\xBB\xBF\xEF\xBB\xBF"), mark + mark);
    EXPECT_EQ(text_from_utf8("a\xEF\xBB\xBF"), "a" + mark);
    EXPECT_EQ(text_from_utf8("温暖 Pad"), QStringLiteral("温暖 Pad"));
    EXPECT_EQ(text_from_utf8("\xFF"), QString(QChar(0xFFFD)));
    EXPECT_EQ(text_from_utf8(""), QString());
}

TEST(TextRules, CodePointOrderPutsAstralCharactersAfterTheBmp) {
    const QString astral = QString::fromUcs4(U"\U0001F3B9");  // keyboard emoji, U+1F3B9
    const QString high_bmp = QString::fromUcs4(U"\uFF21");    // fullwidth A, U+FF21
    // UTF-16 code units would order the surrogate pair (0xD83C...) before U+FF21.
    EXPECT_TRUE(astral < high_bmp);
    EXPECT_LT(compare_code_points(high_bmp, astral), 0);
    QStringList list{astral,
                     high_bmp,
                     QStringLiteral("b"),
                     QStringLiteral("B"),
                     QStringLiteral("ab"),
                     QStringLiteral("a")};
    sort_by_code_point(list);
    EXPECT_EQ(list, (QStringList{"B", "a", "ab", "b", high_bmp, astral}));
}

TEST(TextRules, TextSetIsUniqueAndSorted) {
    TextSet s{QStringLiteral("tom"), QStringLiteral("drum"), QStringLiteral("tom")};
    EXPECT_EQ(to_list(s), (QStringList{"drum", "tom"}));
}

}  // namespace
}  // namespace tembrio
