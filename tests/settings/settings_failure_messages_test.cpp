// The settings library's failure texts: each kind and its values give the user's text, and the
// failures the settings library raises carry exactly those texts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <functional>

#include "messages/failure_texts.h"
#include "messages/settings_failure_messages.h"
#include "settings/keep_aside.h"
#include "settings/settings.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

TEST(SettingsFailureMessages, EachFailureNamesItsFilesAndItsReason) {
    // Paths in the Windows form: the texts show paths in the system's form, which leaves them
    // as they are on every system.
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {file_failure_cause_text(FileFailureCause::folder_missing, "D:\\d\\gone"),
         "所在文件夹“D:\\d\\gone”不存在"},
        {file_failure_cause_text(FileFailureCause::read_only_disk), "磁盘是只读的"},
        {file_failure_cause_text(FileFailureCause::disk_full), "磁盘空间不足"},
        {file_failure_cause_text(FileFailureCause::system, "Permission denied"),
         "Permission denied"},
        {file_failure_cause_text(FileFailureCause::unknown), "原因不明"},
        {no_permission_text(), "没有权限"},
        {folder_not_made_text("D:\\d\\Tembrio", "原因不明"), "无法创建文件夹“D:\\d\\Tembrio”：原因不明"},
        {file_in_folder_place_text("D:\\d\\file"), "“D:\\d\\file”是文件，不是文件夹"},
        {folder_still_missing_text(), "创建后文件夹仍不存在"},
        {invalid_json_value_text(), "无法写出无效的 JSON 值"},
        {json_not_written_text("bad"), "无法写出 JSON：bad"},
        {settings_file_busy_text("D:\\d\\a.json", 3),
         "无法写入“D:\\d\\a.json”：另一个程序正在写入它，3 秒内未写完，请稍后再试"},
        {lock_file_not_made_text("D:\\d\\a.json.lock", "没有权限"),
         "无法创建锁文件“D:\\d\\a.json.lock”：没有权限"},
        {file_not_written_text("D:\\d\\a.json.tmp", "磁盘空间不足"),
         "无法写入“D:\\d\\a.json.tmp”：磁盘空间不足"},
        {unreadable_not_kept_text("D:\\d\\a.json", "x"), "无法保留读不出的“D:\\d\\a.json”：x"},
        {file_not_replaced_text("D:\\d\\a%1.tmp", "D:\\d\\a%2", "y"),
         "无法用“D:\\d\\a%1.tmp”替换“D:\\d\\a%2”：y"},
        {not_renamed_text("D:\\d\\a", "D:\\d\\b"), "无法把“D:\\d\\a”改名为“D:\\d\\b”"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

QString settings_error_text(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const SettingsError& e) {
        return failure_text(e);
    }
    ADD_FAILURE() << "no SettingsError";
    return {};
}

TEST(SettingsFailureMessages, TheSettingsLibraryRaisesItsFailuresWithTheseTexts) {
    const QString folder = test::fresh_folder_for_current_test();
    const QString blocker = folder + "/file";
    test::write_file(blocker, "x");
    const QString dir = blocker + "/Tembrio";
    EXPECT_EQ(settings_error_text([&] { ensure_dir(dir); }),
              folder_not_made_text(dir, file_in_folder_place_text(blocker)));

    EXPECT_EQ(settings_error_text([] {
                  format_json(nlohmann::json(nlohmann::json::value_t::discarded), "\n");
              }),
              invalid_json_value_text());

    const QString missing = folder + "/missing.json";
    const QDateTime when(QDate(2026, 12, 21), QTime(1, 36));
    EXPECT_EQ(settings_error_text([&] { move_aside(missing, "unreadable", when); }),
              not_renamed_text(missing, aside_path(missing, "unreadable", when)));
}

}  // namespace
}  // namespace tembrio
