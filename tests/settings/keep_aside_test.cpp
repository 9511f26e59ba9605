// A save never silently replaces a settings file nobody could read: the old file is kept beside
// it. And a failed save leaves no temporary file.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <csignal>

#include "messages/settings_messages.h"
#include "settings/keep_aside.h"
#include "settings/settings.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using nlohmann::json;
using test::read_file;
using test::write_file;

class KeepAside : public ::testing::Test {
protected:
    void SetUp() override { dir = test::fresh_folder_for_current_test(); }
    QStringList kept_names() const {
        return QDir(dir).entryList({"*.unreadable-*"}, QDir::AllEntries | QDir::System);
    }
    QString dir;
};

TEST(AsidePath, NamesTheTagAndTheLocalDateAndTime) {
    const QDateTime when(QDate(2026, 12, 21), QTime(1, 36, 7));
    EXPECT_EQ(aside_path("/d/scan_paths.json", "unreadable", when),
              "/d/scan_paths.json.unreadable-20261221-013607");
}

TEST_F(KeepAside, ATakenNameGetsANumber) {
    const QDateTime when(QDate(2026, 12, 21), QTime(1, 36, 7));
    const QString path = dir + "/f";
    write_file(path, "one");
    const QString first = move_aside(path, "damaged", when);
    write_file(path, "two");
    const QString second = move_aside(path, "damaged", when);
    EXPECT_EQ(first, path + ".damaged-20261221-013607");
    EXPECT_EQ(second, path + ".damaged-20261221-013607-2");
    EXPECT_EQ(read_file(first), "one");
    EXPECT_EQ(read_file(second), "two");
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Every file that loads as the caller's default although something is there.
TEST_F(KeepAside, ASaveKeepsEveryFileThatCouldNotBeRead) {
    struct Case {
        const char* why;
        QByteArray bytes;
        json written;
    };
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF[\"D:/Old\"]", json::array({"new"})},
        {"invalid JSON", "[\"D:/Old\",", json::array({"new"})},
        {"not UTF-8", "[\"D:/\xff\"]", json::array({"new"})},
        {"empty file", "", json::array({"new"})},
        {"another type", "{\"D:/Old\": 1}", json::array({"new"})},
        {"an array where an object goes", "[\"C:/Kontakt.exe\"]", json::object({{"k", "v"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = dir + "/settings.json";
        write_file(path, c.bytes);

        const std::optional<QString> kept = safe_save_json(path, c.written);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept_names(), QStringList{QFileInfo(*kept).fileName()});
        EXPECT_TRUE(QFileInfo(*kept).fileName().startsWith("settings.json.unreadable-"));
        EXPECT_EQ(read_file(*kept), c.bytes);
        EXPECT_EQ(safe_load_json(path, nullptr), c.written);
    }
}

TEST_F(KeepAside, AFolderInThePlaceOfTheFileIsKeptToo) {
    const QString path = dir + "/scan_paths.json";
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    const std::optional<QString> kept = safe_save_json(path, json::array());
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(QFileInfo(*kept + "/inside").isDir());
    EXPECT_EQ(read_file(path), "[]");
}

TEST_F(KeepAside, NothingIsKeptForAReadableFileOrNoFile) {
    const QString path = dir + "/scan_paths.json";
    EXPECT_EQ(safe_save_json(path, json::array({"a"})), std::nullopt);
    EXPECT_EQ(safe_save_json(path, json::array({"b"})), std::nullopt);
    EXPECT_TRUE(kept_names().isEmpty());
    EXPECT_EQ(safe_load_json(path, nullptr), json::array({"b"}));
}

TEST(UnreadableKeptNote, SaysWhereOrNothing) {
    EXPECT_EQ(unreadable_kept_note(std::nullopt), QString());
    EXPECT_EQ(unreadable_kept_note(QStringLiteral("/d/a.json.unreadable-20261221-013607")),
              QStringLiteral("。无法读取的原文件已保留为：") +
                  QDir::toNativeSeparators(QStringLiteral("/d/a.json.unreadable-20261221-013607")));
}

#ifndef _WIN32
// A write that fails for want of space (the process's file size limit fails it the way a full
// disk does) leaves neither an empty temporary file nor a changed target.
TEST_F(KeepAside, AFailedWriteLeavesNoTemporaryFile) {
    const QString path = dir + "/scan_paths.json";
    write_file(path, "[\n  \"old\"\n]");
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    bool threw = false;
    try {
        safe_save_json(path, json::array({"new"}));
    } catch (const SettingsError&) {
        threw = true;
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_TRUE(threw);
    EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
    EXPECT_EQ(read_file(path), "[\n  \"old\"\n]");
    EXPECT_TRUE(kept_names().isEmpty());
}
#endif

}  // namespace
}  // namespace tembrio
