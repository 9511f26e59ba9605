// The user's own words: kept whole where they stand alone or beside other words, ignored where
// they cannot be words, and without effect on text that does not hold them.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

#include "segmenter/segmenter.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

const Segmenter& segmenter() { return Segmenter::shared(); }

TEST(UserWords, AWordTheDictionaryCutsApartIsOneItemAloneAndAmongOthers) {
    // Today each of these is cut into two or three dictionary words.
    const QStringList words{"山鹰合唱", "唐朝乐队", "女武神合唱", "英雄联盟鼓"};
    const UserWords user = segmenter().user_words(words);
    for (const QString& word : words) {
        SCOPED_TRACE(word.toStdString());
        ASSERT_GT(segmenter().cut(word).size(), 1) << "the case shows nothing";
        EXPECT_EQ(segmenter().cut(word, user), QStringList{word});
        EXPECT_EQ(segmenter().cut("温暖的" + word + "，女声", user),
                  (QStringList{"温暖", "的", word, "，", "女声"}));
        EXPECT_EQ(segmenter().cut("lead " + word, user), (QStringList{"lead", " ", word}));
    }
}

TEST(UserWords, TheFrequencyIsTheLeastThatKeepsTheWordWhole) {
    // A user word wins where it stands alone, but a dictionary word that merely shares
    // characters with it, with its own neighbour, still wins over it.
    struct Case {
        QString word;
        QString text;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"琴声乐", "琴声乐", {"琴声乐"}},
        {"琴声乐", "钢琴声乐", {"钢琴", "声乐"}},
        {"鼓组合", "鼓组合", {"鼓组合"}},
        {"鼓组合", "架子鼓组合", {"架子鼓", "组合"}},
        {"山鹰合唱", "山鹰合唱团", {"山鹰合唱", "团"}},
    };
    for (const Case& c : cases) {
        const UserWords user = segmenter().user_words({c.word});
        EXPECT_EQ(segmenter().cut(c.text, user), c.expected) << c.text.toStdString();
    }
}

TEST(UserWords, OnlyWordsOfTwoOrMoreChineseIdeographsAreTaken) {
    const UserWords none =
        segmenter().user_words({"鼓", "lead", "冲击lead", "鼓-组", "ＡＢ", "", "鼓 组"});
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(segmenter().user_words({"鼓", "山鹰合唱"}).empty());
    EXPECT_EQ(segmenter().cut("冲击lead", none), segmenter().cut("冲击lead"));
}

TEST(UserWords, TextWithoutTheWordsIsCutAsWithoutThem) {
    // Every key of the term dictionary and every navigation preset, beside user words that
    // none of them holds.
    QStringList texts;
    for (const char* name : {"segmenter_corpus_keys.txt", "segmenter_corpus_presets.txt"}) {
        const QString file = test::source_dir() + "/tools/" + name;
        texts += QString::fromUtf8(test::read_file(file)).split('\n', Qt::SkipEmptyParts);
    }
    ASSERT_GT(texts.size(), 400);
    texts += {"温暖 strings，lo-fi", "女声\t\r\n钢琴", "增长50%，约3.5%好"};
    const QStringList words{"山鹰合唱", "唐朝乐队", "女武神合唱"};
    const UserWords user = segmenter().user_words(words);
    ASSERT_FALSE(user.empty());
    for (const QString& text : texts) {
        bool holds = false;
        for (const QString& word : words) holds |= text.contains(word);
        if (holds) continue;
        EXPECT_EQ(segmenter().cut(text, user), segmenter().cut(text)) << text.toStdString();
    }
}

}  // namespace
}  // namespace tembrio
