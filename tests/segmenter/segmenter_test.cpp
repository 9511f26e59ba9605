#include "messages/failure_texts.h"
#include "segmenter/segmenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <future>
#include <vector>

#include "common/executable_location.h"
#include "tests/segmenter/segmenter_properties.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

QStringList cut(const QString& text) { return Segmenter::shared().cut(text); }

// Texts that stress the edges: empty text, white space of every kind, full-width and ASCII
// punctuation, Latin runs next to Chinese, signs inside blocks, characters outside the Basic
// Multilingual Plane, a lone surrogate, and Chinese the dictionary does not know.
const std::vector<QString>& tricky_texts() {
    static const std::vector<QString> texts = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("温暖的弦乐"),
        QStringLiteral("冲击感的lead"),
        QStringLiteral("温暖 strings"),
        QStringLiteral("lo-fi 鼓"),
        QStringLiteral("女声，温暖"),
        QStringLiteral("  女声\t\r\n温暖\r\r\n\u3000钢琴\u00a0\u2028吉他  "),
        QStringLiteral("（钢琴）「古筝」【二胡】《琵琶》！？；：、…—"),
        QStringLiteral("4s店和T恤，c++与C#，AT&T公司"),
        QStringLiteral("增长50%，约3.5%好，版本2.0.1发布"),
        QStringLiteral("a.5b x_y-z 1..2 ++ 中-国 ab%cd"),
        QStringLiteral("ＡＢＣ全角字母１２３"),
        QString::fromUcs4(U"\U00020000\U0001F3B9钢琴\U0001F3B9 emoji 𠀀𠀁"),
        QStringLiteral("孤") + QChar(0xD800) + QStringLiteral("字") + QChar(0xDC00),
        QStringLiteral("他来到了网易杭研大厦，小明硕士毕业于中国科学院计算所"),
        QStringLiteral("Café naïve Ångström 钢琴"),
        QStringLiteral("808鼓机909 hiphop hip hop wurlitzer"),
    };
    return texts;
}

TEST(Segmenter, ItemsConcatenateToTheTextAndKeepEveryPromise) {
    for (const QString& text : tricky_texts()) {
        const QStringList items = cut(text);
        EXPECT_EQ(items.join(QString()), text) << text.toStdString();
        EXPECT_EQ(test::property_breaks(text, items), QStringList()) << text.toStdString();
        for (const QString& item : items) EXPECT_FALSE(item.isEmpty()) << text.toStdString();
    }
    EXPECT_TRUE(cut(QString()).isEmpty());
}

TEST(Segmenter, WhiteSpaceAndPunctuationAreItemsOfTheirOwn) {
    struct Case {
        QString text;
        QStringList items;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("女声，温暖"), {"女声", "，", "温暖"}},
        {QStringLiteral("温暖 strings"), {"温暖", " ", "strings"}},
        {QStringLiteral("钢琴\u3000吉他"), {"钢琴", "\u3000", "吉他"}},
        {QStringLiteral("钢琴\r\n\n吉他"), {"钢琴", "\r\n", "\n", "吉他"}},
        {QStringLiteral("（古筝）！"), {"（", "古筝", "）", "！"}},
        {QStringLiteral("钢琴, 吉他."), {"钢琴", ",", " ", "吉他", "."}},
        {QStringLiteral("  \t"), {" ", " ", "\t"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cut(c.text), c.items) << c.text.toStdString();
}

TEST(Segmenter, LatinRunsAreWholeAndApartFromChinese) {
    struct Case {
        QString text;
        QStringList items;
    };
    // The dictionary holds words such as "4s店", "T恤", "c++" and "C语言", and the model for
    // unknown text would join "50%": the runs stay whole and apart regardless.
    const std::vector<Case> cases = {
        {QStringLiteral("冲击感的lead"), {"冲击", "感", "的", "lead"}},
        {QStringLiteral("lead吉他"), {"lead", "吉他"}},
        {QStringLiteral("4s店"), {"4s", "店"}},
        {QStringLiteral("买T恤"), {"买", "T", "恤"}},
        {QStringLiteral("学C语言"), {"学", "C", "语言"}},
        {QStringLiteral("c++"), {"c", "+", "+"}},
        {QStringLiteral("50%"), {"50", "%"}},
        {QStringLiteral("808鼓机"), {"808", "鼓机"}},
        {QStringLiteral("abc123def"), {"abc123def"}},
        {QStringLiteral("a.5b"), {"a.5b"}},
        {QStringLiteral("版本0.1pl2"), {"版本", "0.1pl2"}},
        {QStringLiteral("Café钢琴"), {"Café", "钢琴"}},
        {QStringLiteral("ｌｅａｄ音色１２"), {"ｌｅａｄ", "音色", "１２"}},
        {QStringLiteral("e\u0301tude 3.5é"), {"e\u0301tude", " ", "3.5é"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cut(c.text), c.items) << c.text.toStdString();
}

TEST(Segmenter, UnknownWordsAreRecognised) {
    // "杭研" is no dictionary word; the HMM joins it.
    EXPECT_EQ(cut(QStringLiteral("他来到了网易杭研大厦")),
              (QStringList{"他", "来到", "了", "网易", "杭研", "大厦"}));
}

TEST(Segmenter, SameTextGivesSameItemsAcrossCallsInstancesAndThreads) {
    const QString data_dir = QCoreApplication::applicationDirPath();
    const std::unique_ptr<Segmenter> other = Segmenter::load(data_dir);
    std::vector<QStringList> first;
    for (const QString& text : tricky_texts()) first.push_back(cut(text));
    for (std::size_t i = 0; i < tricky_texts().size(); ++i) {
        EXPECT_EQ(cut(tricky_texts()[i]), first[i]);
        EXPECT_EQ(other->cut(tricky_texts()[i]), first[i]);
    }
    std::vector<std::future<bool>> runs;
    for (int t = 0; t < 4; ++t)
        runs.push_back(std::async(std::launch::async, [&] {
            bool same = true;
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < tricky_texts().size(); ++i)
                    same &= Segmenter::shared().cut(tricky_texts()[i]) == first[i];
            return same;
        }));
    for (auto& r : runs) EXPECT_TRUE(r.get());
}

// Each case prepares the data folder `dir` in its own way; loading from it must throw a
// SegmenterError that names the data file.
TEST(Segmenter, MissingOrDamagedDataFileIsAnErrorNamingTheFile) {
    const QString good_path =
        QDir(QCoreApplication::applicationDirPath()).filePath(Segmenter::data_file_name());
    const QByteArray good = test::read_file(good_path);
    ASSERT_GT(good.size(), 1000);
    struct Case {
        const char* name;
        std::function<void(const QString& file)> prepare;
    };
    const std::vector<Case> cases = {
        {"missing", [](const QString&) {}},
        {"empty", [](const QString& f) { test::write_file(f, QByteArray()); }},
        {"truncated", [&](const QString& f) { test::write_file(f, good.left(good.size() / 2)); }},
        {"one byte longer", [&](const QString& f) { test::write_file(f, good + '\0'); }},
        {"flipped byte",
         [&](const QString& f) {
             QByteArray b = good;
             b[b.size() / 3] = char(b[b.size() / 3] ^ 0x40);
             test::write_file(f, b);
         }},
        {"other file",
         [&](const QString& f) { test::write_file(f, QByteArray(good.size(), 'x')); }},
        {"wrong version",
         [&](const QString& f) {
             QByteArray b = good;
             b[8] = char(b[8] + 1);
             test::write_file(f, b);
         }},
        {"folder in its place", [](const QString& f) { ASSERT_TRUE(QDir().mkpath(f)); }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = QDir(dir.path()).filePath(Segmenter::data_file_name());
        c.prepare(file);
        try {
            Segmenter::load(dir.path());
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SegmenterError& e) {
            const QString message = failure_text(e);
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(file)))
                << c.name << ": " << e.what();
        }
    }
    // The intact file loads from a copy elsewhere too.
    QTemporaryDir dir;
    test::write_file(QDir(dir.path()).filePath(Segmenter::data_file_name()), good);
    EXPECT_EQ(Segmenter::load(dir.path())->cut(QStringLiteral("女声，温暖")),
              (QStringList{"女声", "，", "温暖"}));
}

TEST(Segmenter, DataIsFoundBesideTheExecutable) {
    // The fallback used without an application object names the same folder as Qt does.
    EXPECT_EQ(QDir(executable_directory()).canonicalPath(),
              QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    EXPECT_EQ(Segmenter::default_data_dir(), QCoreApplication::applicationDirPath());
    EXPECT_TRUE(QFileInfo::exists(
        QDir(Segmenter::default_data_dir()).filePath(Segmenter::data_file_name())));
}

}  // namespace
}  // namespace tembrio
