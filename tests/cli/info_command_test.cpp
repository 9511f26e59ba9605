// tembrio-cli info: what one instrument or library file says about itself, as text and JSON,
// and why nothing when nothing; and scan, which reads the sound info after the replacement.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "common/path_style.h"
#include "index/index_database.h"
#include "index/metadata_store.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/fifo.h"
#include "tests/support/instrument_fixtures.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

namespace fx = fixtures;
using Json = nlohmann::json;

class CliInfo : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        ASSERT_TRUE(QDir(APP_DIR).removeRecursively());
        ASSERT_TRUE(tree_.isValid());
    }
    QString tree(const QString& relative) const { return tree_.filePath(relative); }
    test::TextRun cli(const QStringList& words) {
        return test::as_text(test::run_cli_in_process(words));
    }
    QTemporaryDir tree_;
};

fx::SoundInfo chinese() {
    return {QString::fromUtf8("温暖的弦乐"),
            QString::fromUtf8("张三"),
            QString::fromUtf8("东方音源"),
            QString::fromUtf8("合奏\x1b[31m"),
            {"Kontakt", QString::fromUtf8("弦乐")},
            {"KontaktInstrument", "Warm"},
            {{"\\@color", "7"}, {"\\@visib", "1"}}};
}

TEST_F(CliInfo, PrintsWhatEachKindOfFileSays) {
    test::write_file(tree("new.nki"), fx::container(chinese()).bytes);
    test::TextRun run = cli({"info", tree("new.nki")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, QString::fromUtf8("格式：Kontakt 5 及以后\n"
                                         "名称：温暖的弦乐\n"
                                         "作者：张三\n"
                                         "厂商：东方音源\n"
                                         "说明：合奏\\x1b[31m\n"
                                         "音色库链：Kontakt / 弦乐\n"
                                         "属性：KontaktInstrument，Warm\n"));
    // Kontakt's internal values are not shown as text; --json keeps them all.
    EXPECT_FALSE(run.out.contains(QStringLiteral("@color")));
    const test::TextRun json = cli({"info", "--json", tree("new.nki")});
    EXPECT_EQ(json.status, 0);
    EXPECT_TRUE(json.out.contains(QStringLiteral("\\\\@color"))) << json.out.toStdString();
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"7\""))) << json.out.toStdString();

    fx::SoundInfo old{"Old Piano", "", "", "", {"Keys"}, {}, {}};
    test::write_file(tree("old.nki"), fx::xml_instrument(old).bytes);
    run = cli({"info", tree("old.nki")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QString::fromUtf8("格式：Kontakt 2–4\n名称：Old Piano\n音色库链：Keys\n"));

    test::write_file(tree("Lib.nicnt"), fx::nicnt("Example Strings", "Example Audio"));
    run = cli({"info", tree("Lib.nicnt")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QString::fromUtf8("格式：音色库文件（.nicnt）\n产品：Example Strings\n"
                                         "公司：Example Audio\n"));
}

TEST_F(CliInfo, SaysWhyNothingWasRead) {
    test::write_file(tree("plain.nki"), QByteArray(100, 'z'));
    test::TextRun run = cli({"info", tree("plain.nki")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QString::fromUtf8("没有读到音色信息：不认识的文件格式\n"));

    test::write_file(tree("mono.nki"), fx::monolith(QByteArray(5000, '\x01'), 0));
    run = cli({"info", tree("mono.nki")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(QString::fromUtf8("没有读到音色信息：这是合并的音色包")))
        << run.out.toStdString();

    run = cli({"info", tree("missing.nki")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, QString::fromUtf8("无法读取文件：") + tree("missing.nki") +
                           QString::fromUtf8("（无法打开文件）\n"));

    ASSERT_TRUE(QDir().mkpath(tree("folder.nki")));
    run = cli({"info", tree("folder.nki")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.endsWith(QString::fromUtf8("（不是普通文件）\n"))) << run.err.toStdString();

    EXPECT_EQ(cli({"info"}).status, 2);
    EXPECT_EQ(cli({"info", "a.nki", "b.nki"}).status, 2);
}

TEST_F(CliInfo, AFifoNamedLikeAnInstrumentIsAnsweredAtOnce) {
    const QString fifo = tree("x.nki");
    if (!test::make_fifo(fifo)) GTEST_SKIP() << "no FIFOs in this file system";
    test::TextRun run;
    ASSERT_TRUE(test::finishes_within([&] { run = cli({"info", fifo}); }, fifo))
        << "info waited on the FIFO";
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.endsWith(QString::fromUtf8("（不是普通文件）\n"))) << run.err.toStdString();
}

TEST_F(CliInfo, JsonGivesEveryField) {
    test::write_file(tree("new.nki"), fx::container(chinese()).bytes);
    test::TextRun run = cli({"info", "--json", tree("new.nki")});
    EXPECT_EQ(run.status, 0);
    Json j = Json::parse(run.out.toStdString());
    EXPECT_EQ(j["path"], tree("new.nki").toStdString());
    EXPECT_EQ(j["status"], "read");
    EXPECT_EQ(j["source"], "kontakt5_container");
    EXPECT_TRUE(j["reason"].is_null());
    EXPECT_TRUE(j["product"].is_null());
    EXPECT_EQ(j["instrument"]["name"], "温暖的弦乐");
    EXPECT_EQ(j["instrument"]["comment"], "合奏\x1b[31m");
    EXPECT_EQ(j["instrument"]["bank_chain"], Json::array({"Kontakt", "弦乐"}));
    EXPECT_EQ(j["instrument"]["attributes"], Json::array({"KontaktInstrument", "Warm"}));
    EXPECT_EQ(j["instrument"]["properties"][1], Json::object({{"key", "\\@visib"}, {"value", "1"}}));

    test::write_file(tree("Lib.nicnt"), fx::nicnt("P", "C"));
    j = Json::parse(cli({"info", "--json", tree("Lib.nicnt")}).out.toStdString());
    EXPECT_EQ(j["product"], Json::object({{"name", "P"}, {"company", "C"}}));
    EXPECT_TRUE(j["instrument"].is_null());

    test::write_file(tree("empty.nki"), {});
    run = cli({"info", "--json", tree("empty.nki")});
    EXPECT_EQ(run.status, 1);
    j = Json::parse(run.out.toStdString());
    EXPECT_EQ(j["status"], "no_metadata");
    EXPECT_TRUE(j["source"].is_null());
    EXPECT_EQ(j["reason"], "文件是空的");
    EXPECT_TRUE(j["instrument"].is_null());
}

TEST_F(CliInfo, ScanReadsTheSoundInfoOfChangedFilesAfterTheReplacement) {
    test::write_file(tree("Lib/Strings/a.nki"), fx::container(chinese()).bytes);
    test::write_file(tree("Lib/Strings/Strings.nicnt"), fx::nicnt("String Pack", "Example"));
    test::write_file(tree("Lib/Keys/b.nki"),
                     fx::xml_instrument({"Old Piano", "", "", "", {}, {}, {}}).bytes);
    test::write_file(tree("Lib/Keys/c.nki"), {});
    ASSERT_EQ(cli({"add-path", tree("Lib")}).status, 0);
    test::TextRun run = cli({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8("扫描完成，共写入 3 个 .nki 文件\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_sounds(DB).size(), 3u);
    std::vector<StoredMetadata> rows = read_metadata_rows(DB);
    std::sort(rows.begin(), rows.end(),
              [](const StoredMetadata& a, const StoredMetadata& b) { return a.name < b.name; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Old Piano");
    EXPECT_EQ(rows[1].name, QString::fromUtf8("温暖的弦乐"));
    EXPECT_EQ(rows[1].product, "String Pack");

#ifndef _WIN32
    // A link whose file is gone is indexed by its name but cannot be read: counted.
    ASSERT_TRUE(QFile::link(tree("Lib/nowhere.nki"), tree("Lib/Keys/gone.nki")));
    run = cli({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8("扫描完成，共写入 4 个 .nki 文件。"
                                         "另有 1 个文件无法读取音色信息：") +
                           tree("Lib/Keys/gone.nki") + "\n");
    EXPECT_EQ(read_metadata_rows(DB).size(), 2u);
#endif
}

// `scan --json`: one object with the outcome and every list whole; the status line names the
// first three files it could not read.
TEST_F(CliInfo, ScanJsonListsEverySkippedFileAndKeptFolder) {
    test::write_file(tree("Lib/Keys/good.nki"), fx::container(chinese()).bytes);
    ASSERT_EQ(cli({"add-path", tree("Lib")}).status, 0);
    ASSERT_TRUE(QDir().mkpath(tree("Unplugged")));
    ASSERT_EQ(cli({"add-path", tree("Unplugged")}).status, 0);
    ASSERT_TRUE(QDir(tree("Unplugged")).removeRecursively());
    test::TextRun run = cli({"scan", "--json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    const Json j = Json::parse(run.out.toStdString());
    EXPECT_EQ(j["outcome"], "written");
    EXPECT_EQ(j["written"], 1);
    EXPECT_EQ(j["missing_folders"], Json::array({native_path(tree("Unplugged")).toStdString()}));
    EXPECT_EQ(j["unreadable_folders"], Json::array());
    EXPECT_EQ(j["unindexable"], 0);
    EXPECT_EQ(j["skipped_files"], Json::array());

    // Files the walk indexed that are no files when the phase comes to them: every one listed.
    for (int i = 0; i < 5; ++i) {
        test::write_file(tree(QStringLiteral("Lib/Keys/x%1.nki").arg(i)), QByteArray("x"));
    }
    ASSERT_EQ(cli({"scan"}).status, 0);
    for (int i = 0; i < 5; ++i) {
        const QString file = tree(QStringLiteral("Lib/Keys/x%1.nki").arg(i));
        ASSERT_TRUE(QFile::remove(file));
#ifndef _WIN32
        ASSERT_TRUE(QFile::link(tree("Lib/nowhere.nki"), file));  // a link whose file is gone
#endif
    }
#ifdef _WIN32
    GTEST_SKIP() << "no dangling links to index";
#endif
    run = cli({"scan", "--json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const Json again = Json::parse(run.out.toStdString());
    EXPECT_EQ(again["written"], 6);
    std::vector<std::string> skipped = again["skipped_files"].get<std::vector<std::string>>();
    std::sort(skipped.begin(), skipped.end());
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back(tree(QStringLiteral("Lib/Keys/x%1.nki").arg(i)).toStdString());
    EXPECT_EQ(skipped, expected);
    const QString status = QString::fromStdString(again["status"].get<std::string>());
    EXPECT_TRUE(status.contains(QString::fromUtf8("另有 5 个文件无法读取音色信息：") +
                                QString::fromStdString(again["skipped_files"][0])))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QString::fromUtf8(" 等"))) << status.toStdString();
}

// A scan folder that is gone keeps its instruments' rows and their sound info; a search finds
// them by it throughout, and the scan after the folder's return finds them unchanged.
TEST_F(CliInfo, AMissingScanFolderKeepsItsSoundInfoUntilItReturns) {
    test::write_file(tree("Here/a.nki"), fx::container({"Alpha Harp", "", "", "", {}, {}, {}}).bytes);
    test::write_file(tree("Drive/Eastern/b.nki"), fx::container(chinese()).bytes);
    test::write_file(tree("Drive/Eastern/Eastern.nicnt"), fx::nicnt("Orient Express", "Far Co"));
    ASSERT_EQ(cli({"add-path", tree("Here")}).status, 0);
    ASSERT_EQ(cli({"add-path", tree("Drive")}).status, 0);
    const auto found_by_sound_info = [&] {
        // "Orient" is in no file or folder name, only in the library's product.
        const test::TextRun search = cli({"search", "--json", "orient"});
        EXPECT_EQ(search.status, 0) << search.err.toStdString();
        const Json j = Json::parse(search.out.toStdString());
        std::vector<std::string> names;
        for (const char* list : {"precise", "broad"}) {
            for (const Json& hit : j[list]) {
                names.push_back(hit["name"]);
                EXPECT_EQ(hit["metadata"]["name"], "温暖的弦乐");
            }
        }
        return names;
    };
    ASSERT_EQ(cli({"scan"}).status, 0);
    const std::vector<StoredMetadata> read = read_metadata_rows(DB);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(found_by_sound_info(), std::vector<std::string>{"b"});

    ASSERT_TRUE(QDir().rename(tree("Drive"), tree("Drive (unplugged)")));
    test::TextRun run = cli({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8("其中的音色保留上次的索引"))) << run.out.toStdString();
    EXPECT_EQ(read_sounds(DB).size(), 2u);
    EXPECT_EQ(read_metadata_rows(DB), read);
    EXPECT_EQ(found_by_sound_info(), std::vector<std::string>{"b"});

    // Other bytes of the same size and time while it was away: not opened after its return.
    const QString b = tree("Drive (unplugged)/Eastern/b.nki");
    const QDateTime time = QFileInfo(b).lastModified();
    fx::SoundInfo other = chinese();
    other.name = QString::fromUtf8("冷酷的弦乐");
    test::write_file(b, fx::container(other).bytes);
    {
        QFile f(b);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir().rename(tree("Drive (unplugged)"), tree("Drive")));
    run = cli({"scan"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8("扫描完成，共写入 2 个 .nki 文件\n"));
    EXPECT_EQ(read_metadata_rows(DB), read);
    EXPECT_EQ(found_by_sound_info(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace tembrio
