#include "search/traditional_chinese.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include "search/dictionary.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "tests/support/printers.h"

namespace tembrio {
namespace {

void expect_same_analysis(const QueryAnalysis& a, const QueryAnalysis& b, const QString& text) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(a.normalized_query, b.normalized_query);
    EXPECT_EQ(a.keywords, b.keywords);
    EXPECT_EQ(a.categories, b.categories);
    EXPECT_EQ(a.category_terms, b.category_terms);
    EXPECT_EQ(a.exact_phrases, b.exact_phrases);
    EXPECT_EQ(a.support_terms, b.support_terms);
    EXPECT_EQ(a.negative_terms, b.negative_terms);
    EXPECT_EQ(a.strict_mode, b.strict_mode);
}

TEST(TraditionalChinese, ConvertsCharactersAndPhrases) {
    const struct {
        const char* traditional;
        const char* simplified;
    } cases[] = {
        {"弦樂", "弦乐"},
        {"鋼琴", "钢琴"},
        {"古箏", "古筝"},
        {"合唱團", "合唱团"},
        {"溫暖的弦樂", "温暖的弦乐"},
        {"失真電吉他", "失真电吉他"},
        {"戰爭鼓", "战争鼓"},
        {"Epic 弦樂 Legato", "Epic 弦乐 Legato"},
        // 乾 alone becomes 干, but the phrase table keeps it inside 乾坤.
        {"乾", "干"},
        {"袖裏乾坤", "袖里乾坤"},
        // Characters outside the tables, a non-BMP character among them, stay.
        {"Piano 😀 ！", "Piano 😀 ！"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_simplified(QString::fromUtf8(c.traditional)), QString::fromUtf8(c.simplified))
            << c.traditional;
    }
}

// Every character of OpenCC's table becomes its first target; of rows for the same character
// the last counts.
TEST(TraditionalChinese, EveryCharacterOfTheSourceTableConverts) {
    QFile source(QStringLiteral(TEMBRIO_TS_CHARACTERS_TEXT));
    if (!source.exists()) GTEST_SKIP() << "no " << TEMBRIO_TS_CHARACTERS_TEXT << " here";
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QHash<QString, QString> expected;
    for (const QByteArray& line : source.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        if (tab <= 0) continue;
        const QString from = text.left(tab);
        const QString to = text.mid(tab + 1).split(QLatin1Char(' ')).front();
        if (from.toUcs4().size() == 1 && !to.isEmpty()) expected.insert(from, to);
    }
    ASSERT_GT(expected.size(), 3000);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(to_simplified(it.key()), it.value()) << it.key().toStdString();
        // Inside other text too.
        EXPECT_EQ(to_simplified(QStringLiteral("a") + it.key() + QStringLiteral("b")),
                  QStringLiteral("a") + it.value() + QStringLiteral("b"))
            << it.key().toStdString();
    }
}

TEST(TraditionalChinese, TraditionalQueriesAnalyseAsTheirSimplifiedForms) {
    for (const char* pair : {"弦樂|弦乐", "鋼琴|钢琴", "古箏|古筝", "合唱團|合唱团", "男聲|男声",
                             "戰鼓|战鼓", "溫暖的弦樂|温暖的弦乐"}) {
        const QStringList texts = QString::fromUtf8(pair).split(QLatin1Char('|'));
        expect_same_analysis(analyze_query(to_simplified(texts[0])), analyze_query(texts[1]),
                             texts[0]);
    }
}

// The conversion leaves Simplified text alone: every key of the table and every preset reads,
// and analyses, exactly as it did without it.
TEST(TraditionalChinese, EveryKeyAndPresetPassesUnchanged) {
    QStringList texts;
    for (const MappingRow& row : mapping().rows()) texts.append(row.key);
    for (const PresetGroup& group : get_navigation_structure()) texts += group.presets;
    ASSERT_EQ(texts.size(), 434 + 32);
    for (const QString& text : texts) {
        EXPECT_EQ(to_simplified(text), text);
        expect_same_analysis(analyze_query(to_simplified(text)), analyze_query(text), text);
    }
}

}  // namespace
}  // namespace tembrio
