// The scan folder list and the library scan through the real window: loading, adding,
// removing, scanning, their messages and failures, and the start-up that depends on them.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/scan_folder_pane.h"
#include "app/start_up.h"
#include "app/tembrio_window.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "messages/messages.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/lock_holder.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using tembrio::test::parts;

using tembrio::SoundEntry;
using tembrio::Tembrio;
using tembrio::test::FakeDialogs;

namespace {

using tembrio::test::read_bytes;
using tembrio::test::write_bytes;

bool make_file(const QString& path) { return write_bytes(path, QByteArray()); }

QStringList read_scan_folders_of_file() { return tembrio::read_scan_folders(tembrio::PATH_FILE); }

// The folders the list holds, as stored (each item shows its folder with native separators).
QStringList list_texts(const Tembrio& w) {
    QStringList texts;
    for (int row = 0; row < parts(w).path_list->count(); ++row)
        texts.append(parts(w).path_list->item(row)->data(tembrio::SCAN_FOLDER_ROLE).toString());
    return texts;
}

// What the list shows.
QStringList shown_texts(const Tembrio& w) {
    QStringList texts;
    for (int row = 0; row < parts(w).path_list->count(); ++row)
        texts.append(parts(w).path_list->item(row)->text());
    return texts;
}

// The file text the settings writer gives for a list of folders, with the platform's line break.
QByteArray list_file_text(const QStringList& folders) {
    if (folders.isEmpty()) return "[]";
    const QByteArray line_break = tembrio::LINE_BREAK;
    QByteArray text = "[";
    for (qsizetype i = 0; i < folders.size(); ++i) {
        QByteArray escaped = folders[i].toUtf8();
        escaped.replace('\\', "\\\\").replace('"', "\\\"");
        text += line_break + "  \"" + escaped + '"';
        if (i + 1 < folders.size()) text += ',';
    }
    return text + line_break + "]";
}

// Where the scan finds `relative` below `folder`: names joined with the host's separator.
QString found_at(const QString& folder, QString relative) {
    const QChar separator = tembrio::path_separator(tembrio::host_path_style());
    return folder + separator + relative.replace(u'/', separator);
}

std::vector<SoundEntry> sorted_entries(std::vector<SoundEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const SoundEntry& a, const SoundEntry& b) { return a.path < b.path; });
    return entries;
}

// Starts the real program offscreen on the data folder below `appdata`.
void start_tembrio(QProcess& program, const QString& appdata) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", appdata);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + "/tembrio", {});
}

}  // namespace

namespace tembrio {
// Readable comparison failures.
char* toString(const SoundEntry& e) {
    return QTest::toString(QStringLiteral("{%1, %2, %3}").arg(e.name, e.path, e.library));
}
}  // namespace tembrio

class AppPathsTest : public QObject {
    Q_OBJECT

    // Every test starts without a data folder, like a first start.
    std::unique_ptr<Tembrio> make_window() {
        auto w = std::make_unique<Tembrio>();
        auto fake = std::make_unique<FakeDialogs>();
        dialogs_ = fake.get();
        w->set_dialogs(std::move(fake));
        return w;
    }

    FakeDialogs* dialogs_ = nullptr;

    // A click on "扫描音色"; returns when the scan it started has reported.
    static void scan_and_wait(Tembrio& w) {
        QVERIFY(tembrio::test::run_and_wait(&w, &Tembrio::scan_finished,
                                            [&] { parts(w).scan_button->click(); }));
    }

    // A search for `query`; returns when it has reported.
    static void search_and_wait(Tembrio& w, const QString& query) {
        QVERIFY(tembrio::test::run_and_wait(&w, &Tembrio::search_finished,
                                            [&] { w.search_pane().search_sound(query); }));
    }

private Q_SLOTS:
    void init() {
        QVERIFY(QDir(tembrio::APP_DIR).removeRecursively());
        QVERIFY(!QFileInfo::exists(tembrio::APP_DIR));
    }

    void first_start_creates_the_folder_the_index_and_an_empty_list() {
        auto w = make_window();
        QVERIFY(QFileInfo(tembrio::APP_DIR).isDir());
        QVERIFY(QFileInfo(tembrio::DB).isFile());
        QCOMPARE(read_bytes(tembrio::PATH_FILE), QByteArray("[]"));
        QVERIFY(!QFileInfo::exists(tembrio::KONTAKT_CONFIG_FILE));
        QCOMPARE(parts(w).path_list->count(), 0);
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("准备就绪"));
        QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未扫描"));
        QVERIFY(tembrio::read_sounds(tembrio::DB).empty());
    }

    void a_later_start_loads_the_list_in_file_order_and_changes_nothing() {
        const QByteArray text = list_file_text({"D:/Libraries", "C:\\Kontakt", "/data/Z"});
        QVERIFY(write_bytes(tembrio::PATH_FILE, text));
        auto w = make_window();
        QCOMPARE(list_texts(*w), (QStringList{"D:/Libraries", "C:\\Kontakt", "/data/Z"}));
        QCOMPARE(read_bytes(tembrio::PATH_FILE), text);
    }

    void loading_tolerates_files_that_hold_no_list_of_texts_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("object") << QByteArray("{\"a\": \"b\"}") << QStringList{};
        QTest::newRow("invalid") << QByteArray("[\"a\",") << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("non-texts skipped")
            << QByteArray("[\"A\", 3, null, \"B\", [\"x\"], {\"y\": 1}, \"A\"]")
            << QStringList{"A", "B", "A"};
    }
    void loading_tolerates_files_that_hold_no_list_of_texts() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, listed);
        QVERIFY(write_bytes(tembrio::PATH_FILE, content));
        auto w = make_window();
        QCOMPARE(list_texts(*w), listed);
        QCOMPARE(read_bytes(tembrio::PATH_FILE), content);  // left as it was
    }

    void add_path_cancelled_does_nothing() {
        auto w = make_window();
        parts(w).add_path_button->click();
        QCOMPARE(dialogs_->shown.size(), size_t(1));
        const FakeDialogs::Shown& shown = dialogs_->shown[0];
        QCOMPARE(shown.kind, QStringLiteral("directory"));
        QCOMPARE(shown.title, QStringLiteral("选择 Kontakt 音色总目录"));
        QCOMPARE(shown.text, QString());  // no start folder
        QCOMPARE(shown.parent, w.get());
        QCOMPARE(parts(w).path_list->count(), 0);
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("准备就绪"));
        QCOMPARE(read_bytes(tembrio::PATH_FILE), QByteArray("[]"));
    }

    void add_path_appends_saves_and_confirms() {
        QVERIFY(write_bytes(tembrio::PATH_FILE, list_file_text({"D:/Libraries"})));
        auto w = make_window();
        dialogs_->next_answers = {QStringLiteral("E:/音色库/Pack \"B\"")};
        parts(w).add_path_button->click();
        const QStringList expected{"D:/Libraries", QStringLiteral("E:/音色库/Pack \"B\"")};
        QCOMPARE(list_texts(*w), expected);
        QCOMPARE(read_bytes(tembrio::PATH_FILE), list_file_text(expected));
        QCOMPARE(tembrio::read_scan_folders(tembrio::PATH_FILE), expected);
        QCOMPARE(parts(w).status_label->text(),
                 QStringLiteral("已添加扫描路径：") +
                     tembrio::native_path(QStringLiteral("E:/音色库/Pack \"B\"")));
    }

    // The list shows each folder as the system writes it and keeps the stored text, which is
    // what is saved, scanned and removed; the status lines name the folder as shown.
    void listed_folders_are_shown_native_and_kept_as_stored() {
        const QStringList stored{QStringLiteral("D:/Libraries\\China"), QStringLiteral("/srv/k")};
        QVERIFY(write_bytes(tembrio::PATH_FILE, list_file_text(stored)));
        auto w = make_window();
        QCOMPARE(list_texts(*w), stored);
#ifdef _WIN32
        QCOMPARE(shown_texts(*w),
                 (QStringList{QStringLiteral("D:\\Libraries\\China"), QStringLiteral("\\srv\\k")}));
#else
        QCOMPARE(shown_texts(*w), stored);
#endif

        const QString added = QStringLiteral("E:/Sounds\\Pads");
        dialogs_->next_answers = {added};
        parts(w).add_path_button->click();
        QCOMPARE(list_texts(*w), stored + QStringList{added});
        QCOMPARE(read_scan_folders_of_file(), stored + QStringList{added});
#ifdef _WIN32
        QCOMPARE(shown_texts(*w).last(), QStringLiteral("E:\\Sounds\\Pads"));
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("已添加扫描路径：E:\\Sounds\\Pads"));
#else
        QCOMPARE(shown_texts(*w).last(), added);
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("已添加扫描路径：") + added);
#endif

        parts(w).path_list->setCurrentRow(0);
        parts(w).remove_path_button->click();
        QCOMPARE(list_texts(*w), (QStringList{stored[1], added}));
        QCOMPARE(read_scan_folders_of_file(), (QStringList{stored[1], added}));
#ifdef _WIN32
        QCOMPARE(parts(w).status_label->text(),
                 tembrio::path_removed_message(tembrio::native_path(QStringLiteral("D:\\Libraries\\China"))));
#else
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("已删除扫描路径：") + stored[0]);
#endif
        // A window started again lists what was saved.
        w.reset();
        auto again = make_window();
        QCOMPARE(list_texts(*again), (QStringList{stored[1], added}));
    }

    void add_path_refuses_an_exact_duplicate_but_not_another_case() {
        const QByteArray text = list_file_text({"D:/Libraries"});
        QVERIFY(write_bytes(tembrio::PATH_FILE, text));
        auto w = make_window();
        dialogs_->next_answers = {QStringLiteral("D:/Libraries")};
        parts(w).add_path_button->click();
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("该路径已存在"));
        QCOMPARE(list_texts(*w), QStringList{"D:/Libraries"});
        QCOMPARE(read_bytes(tembrio::PATH_FILE), text);

        dialogs_->next_answers = {QStringLiteral("d:/libraries")};
        parts(w).add_path_button->click();
#ifdef _WIN32
        // Windows names one folder in every letter case and with either separator.
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("该路径已存在"));
        QCOMPARE(list_texts(*w), QStringList{"D:/Libraries"});
        QCOMPARE(read_bytes(tembrio::PATH_FILE), text);
#else
        QCOMPARE(list_texts(*w), (QStringList{"D:/Libraries", "d:/libraries"}));
        QCOMPARE(read_bytes(tembrio::PATH_FILE), list_file_text({"D:/Libraries", "d:/libraries"}));
#endif
    }

    // The window and the command line take turns changing the list: each change is made to the
    // list as the file holds it, so neither loses the other's, and the window shows the file's.
    void the_window_and_the_command_line_keep_each_others_changes() {
        QTemporaryDir from_cli;
        QVERIFY(from_cli.isValid());
        const QString cli_folder = QDir::cleanPath(from_cli.path());
        const auto cli = [](const QStringList& words) {
            QProcess program;
            program.start(tembrio::test::cli_program(), words);
            QVERIFY(program.waitForFinished(60000));
            QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        };
        auto w = make_window();
        dialogs_->next_answers = {QStringLiteral("D:/Window A")};
        parts(w).add_path_button->click();
        cli({"add-path", cli_folder});
        dialogs_->next_answers = {QStringLiteral("D:/Window B")};
        parts(w).add_path_button->click();
        const QStringList all{"D:/Window A", cli_folder, "D:/Window B"};
        QCOMPARE(tembrio::read_scan_folders(tembrio::PATH_FILE), all);
        QCOMPARE(list_texts(*w), all);
        QCOMPARE(parts(w).status_label->text(),
                 tembrio::path_added_message(tembrio::native_path(QStringLiteral("D:/Window B"))));

        // Removed on the command line, the folder is not brought back by the window's removal.
        cli({"remove-path", cli_folder});
        parts(w).path_list->setCurrentRow(0);
        parts(w).remove_path_button->click();
        QCOMPARE(tembrio::read_scan_folders(tembrio::PATH_FILE), QStringList{"D:/Window B"});
        QCOMPARE(list_texts(*w), QStringList{"D:/Window B"});
        QCOMPARE(parts(w).status_label->text(), tembrio::path_removed_message(tembrio::native_path(QStringLiteral("D:/Window A"))));

        // A folder the window still shows but the command line listed already is no duplicate
        // of the file's: the file's own list decides.
        cli({"add-path", cli_folder});
        dialogs_->next_answers = {cli_folder};
        parts(w).add_path_button->click();
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("该路径已存在"));
        QCOMPARE(list_texts(*w), (QStringList{"D:/Window B", cli_folder}));
    }

    // Another program changes the list while the window is open: a scan scans the list as the
    // file holds it then, and the list shown follows the file without any action.
    void a_scan_scans_the_list_as_another_program_left_it() {
        QTemporaryDir tree;
        const QString a = QDir::cleanPath(tree.filePath("A"));
        const QString b = QDir::cleanPath(tree.filePath("B"));
        QVERIFY(make_file(a + "/Pack/a.nki"));
        QVERIFY(make_file(b + "/Pack/b.nki"));
        const auto cli = [](const QStringList& words) {
            QProcess program;
            program.start(tembrio::test::cli_program(), words);
            QVERIFY(program.waitForFinished(60000));
            QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        };
        // A window with no folder; the command line adds one: the scan does not ask for one.
        auto w = make_window();
        cli({"add-path", a});
        scan_and_wait(*w);
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("扫描完成，共写入 1 个 .nki 文件"));
        QCOMPARE(list_texts(*w), QStringList{a});

        // Added and scanned on the command line, B stays in the window's scan.
        cli({"add-path", b});
        cli({"scan"});
        QCOMPARE(tembrio::read_sounds(tembrio::DB).size(), std::size_t(2));
        scan_and_wait(*w);
        QCOMPARE(sorted_entries(tembrio::read_sounds(tembrio::DB)),
                 sorted_entries({{"a", found_at(a, "Pack/a.nki"), "Pack"},
                                 {"b", found_at(b, "Pack/b.nki"), "Pack"}}));
        QCOMPARE(list_texts(*w), (QStringList{a, b}));

        // Removed on the command line: the window's list follows within a second, by itself,
        // and the current folder stays current.
        parts(w).path_list->setCurrentRow(1);
        cli({"remove-path", a});
        QTRY_COMPARE_WITH_TIMEOUT(list_texts(*w), QStringList{b}, 5000);
        QCOMPARE(parts(w).path_list->currentRow(), 0);
    }

    void remove_without_a_current_row_asks_for_one() {
        const QByteArray text = list_file_text({"A", "B"});
        QVERIFY(write_bytes(tembrio::PATH_FILE, text));
        auto w = make_window();
        parts(w).path_list->setCurrentRow(-1);
        parts(w).remove_path_button->click();
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("请先选择一个扫描路径"));
        QCOMPARE(list_texts(*w), (QStringList{"A", "B"}));
        QCOMPARE(read_bytes(tembrio::PATH_FILE), text);
    }

    void remove_takes_the_current_row_saves_and_confirms() {
        QVERIFY(write_bytes(tembrio::PATH_FILE, list_file_text({"A", "B", "C"})));
        auto w = make_window();
        parts(w).path_list->setCurrentRow(1);
        parts(w).remove_path_button->click();
        QCOMPARE(list_texts(*w), (QStringList{"A", "C"}));
        QCOMPARE(read_bytes(tembrio::PATH_FILE), list_file_text({"A", "C"}));
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("已删除扫描路径：B"));
    }

    // A folder where the temporary file must go makes every save fail.
    void a_failed_save_is_reported_and_the_list_keeps_the_change() {
        const QByteArray text = list_file_text({"A", "B"});
        QVERIFY(write_bytes(tembrio::PATH_FILE, text));
        auto w = make_window();
        QVERIFY(QDir().mkpath(tembrio::PATH_FILE + QStringLiteral(".tmp")));

        dialogs_->next_answers = {QStringLiteral("C")};
        parts(w).add_path_button->click();
        QCOMPARE(list_texts(*w), (QStringList{"A", "B", "C"}));
        QVERIFY2(parts(w).status_label->text().startsWith(QStringLiteral("保存扫描路径失败：")),
                 qPrintable(parts(w).status_label->text()));
        QVERIFY(parts(w).status_label->text().size() > QStringLiteral("保存扫描路径失败：").size());
        QCOMPARE(read_bytes(tembrio::PATH_FILE), text);

        parts(w).status_label->setText(QStringLiteral("准备就绪"));
        parts(w).path_list->setCurrentRow(0);
        parts(w).remove_path_button->click();
        QCOMPARE(list_texts(*w), (QStringList{"B", "C"}));
        QVERIFY2(parts(w).status_label->text().startsWith(QStringLiteral("保存扫描路径失败：")),
                 qPrintable(parts(w).status_label->text()));
        QCOMPARE(read_bytes(tembrio::PATH_FILE), text);
    }

    void scanning_an_empty_list_only_asks_for_folders() {
        auto w = make_window();
        const std::vector<SoundEntry> previous{{"Old", "/old/Old.nki", "old"}};
        tembrio::replace_sounds(tembrio::DB, previous);
        parts(w).scan_button->click();
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("请先添加扫描路径"));
        QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未扫描"));
        QVERIFY(dialogs_->shown.empty());
        QCOMPARE(tembrio::read_sounds(tembrio::DB), previous);
    }

    void nothing_found_shows_the_box_before_the_labels_change() {
        QTemporaryDir tree;
        QVERIFY(make_file(tree.filePath("Lib/readme.txt")));
        QVERIFY(write_bytes(tembrio::PATH_FILE,
                            list_file_text({tree.filePath("missing"), tree.filePath("Lib")})));
        auto w = make_window();
        const std::vector<SoundEntry> previous{{"Old", "/old/Old.nki", "old"}};
        tembrio::replace_sounds(tembrio::DB, previous);
        parts(w).status_label->setText(QStringLiteral("之前的消息"));

        QString scan_status_while_shown;
        QString status_while_shown;
        dialogs_->on_show = [&](const FakeDialogs::Shown&) {
            scan_status_while_shown = parts(w).scan_status_label->text();
            status_while_shown = parts(w).status_label->text();
        };
        scan_and_wait(*w);

        QCOMPARE(dialogs_->shown.size(), size_t(1));
        QCOMPARE(dialogs_->shown[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs_->shown[0].title, QStringLiteral("扫描结果"));
        QCOMPARE(dialogs_->shown[0].text,
                 QStringLiteral("没有扫描到任何 .nki 文件，请检查路径层级和访问权限。"));
        QCOMPARE(dialogs_->shown[0].parent, w.get());
        QCOMPARE(scan_status_while_shown, QStringLiteral("状态：未扫描"));
        QCOMPARE(status_while_shown, QStringLiteral("之前的消息"));
        QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未找到任何 .nki"));
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("未找到任何 .nki 文件"));
        QCOMPARE(tembrio::read_sounds(tembrio::DB), previous);
    }

    // A scan folder on a drive that is not connected keeps its instruments from the last
    // index, and the outcome says so; only removing the folder and scanning drops them.
    void a_scan_folder_that_is_not_there_keeps_its_instruments() {
        QTemporaryDir tree;
        const QString a = tree.filePath("Drive A");
        const QString b = tree.filePath("Drive B");
        QVERIFY(make_file(a + "/Pack/one.nki"));
        QVERIFY(make_file(b + "/Choir/alto.nki"));
        QVERIFY(make_file(b + "/Choir/tenor.nki"));
        QVERIFY(write_bytes(tembrio::PATH_FILE, list_file_text({a, b})));
        auto w = make_window();
        scan_and_wait(*w);
        QCOMPARE(parts(w).status_label->text(), tembrio::scan_done_message(3));
        const std::vector<SoundEntry> before = tembrio::read_sounds(tembrio::DB);

        QVERIFY(QDir().rename(b, tree.filePath("Drive B unplugged")));
        QVERIFY(make_file(a + "/Pack/two.nki"));
        scan_and_wait(*w);
        const QString note =
            QStringLiteral("。未找到扫描路径：") + tembrio::native_path(b) +
            QStringLiteral("，其中的音色保留上次的索引");
        QCOMPARE(parts(w).status_label->text(), tembrio::scan_done_message(4) + note);
        QCOMPARE(parts(w).scan_status_label->text(), tembrio::scan_done_scan_status(4) + note);
        QVERIFY(dialogs_->shown.empty());
        const std::vector<SoundEntry> after = tembrio::read_sounds(tembrio::DB);
        QCOMPARE(sorted_entries(after),
                 sorted_entries({{"one", found_at(a, "Pack/one.nki"), "Pack"},
                                 {"two", found_at(a, "Pack/two.nki"), "Pack"},
                                 {"alto", found_at(b, "Choir/alto.nki"), "Choir"},
                                 {"tenor", found_at(b, "Choir/tenor.nki"), "Choir"}}));
        search_and_wait(*w, QStringLiteral("alto"));
        QVERIFY2(parts(w).status_label->text().startsWith(QStringLiteral("搜索完成")),
                 qPrintable(parts(w).status_label->text()));
        QVERIFY(parts(w).result_tree_widget->topLevelItem(0)->childCount() > 0);

        parts(w).path_list->setCurrentRow(1);
        parts(w).remove_path_button->click();
        scan_and_wait(*w);
        QCOMPARE(parts(w).status_label->text(), tembrio::scan_done_message(2));
        QCOMPARE(sorted_entries(tembrio::read_sounds(tembrio::DB)),
                 sorted_entries({{"one", found_at(a, "Pack/one.nki"), "Pack"},
                                 {"two", found_at(a, "Pack/two.nki"), "Pack"}}));
    }

    void a_scan_replaces_the_index_with_what_it_found() {
        QTemporaryDir tree;
        const QString lib = tree.filePath("Lib");
        QVERIFY(make_file(lib + "/Pack A/a.nki"));
        QVERIFY(make_file(lib + "/Pack A/Sub/b.NKI"));
        QVERIFY(make_file(lib + "/c.nki"));
        QVERIFY(make_file(lib + "/c.wav"));
        QVERIFY(write_bytes(tembrio::PATH_FILE, list_file_text({lib, tree.filePath("missing")})));
        auto w = make_window();
        tembrio::replace_sounds(tembrio::DB, {{"Old", "/old/Old.nki", "old"}});

        scan_and_wait(*w);
        // The folder that is not there is named (its rows, none here, are kept).
        const QString note = QStringLiteral("。未找到扫描路径：") +
                             tembrio::native_path(tree.filePath("missing")) +
                             QStringLiteral("，其中的音色保留上次的索引");
        QCOMPARE(parts(w).scan_status_label->text(),
                 QStringLiteral("状态：扫描完成，共写入 3 个音色") + note);
        QCOMPARE(parts(w).status_label->text(),
                 QStringLiteral("扫描完成，共写入 3 个 .nki 文件") + note);
        QVERIFY(dialogs_->shown.empty());
        const std::vector<SoundEntry> stored = tembrio::read_sounds(tembrio::DB);
        QCOMPARE(sorted_entries(stored),
                 sorted_entries({{"a", found_at(lib, "Pack A/a.nki"), "Pack A"},
                                 {"b", found_at(lib, "Pack A/Sub/b.NKI"), "Pack A"},
                                 {"c", found_at(lib, "c.nki"), "Lib"}}));
        // Rows in discovery order.
        QCOMPARE(stored, tembrio::scan_library_folders({lib}));

        // The next scan sees the disk as it is then.
        QVERIFY(QFile::remove(lib + "/Pack A/a.nki"));
        QVERIFY(QFile::remove(lib + "/c.nki"));
        QVERIFY(make_file(lib + "/Pack B/d.nki"));
        scan_and_wait(*w);
        QCOMPARE(parts(w).scan_status_label->text(),
                 QStringLiteral("状态：扫描完成，共写入 2 个音色") + note);
        QCOMPARE(parts(w).status_label->text(),
                 QStringLiteral("扫描完成，共写入 2 个 .nki 文件") + note);
        QCOMPARE(sorted_entries(tembrio::read_sounds(tembrio::DB)),
                 sorted_entries({{"b", found_at(lib, "Pack A/Sub/b.NKI"), "Pack A"},
                                 {"d", found_at(lib, "Pack B/d.nki"), "Pack B"}}));
    }

    // The database file removed while the program runs: the next connection makes an empty
    // file without the table, so the replacement fails.
    void a_failed_replacement_is_reported_without_a_success_text() {
        QTemporaryDir tree;
        QVERIFY(make_file(tree.filePath("Lib/a.nki")));
        QVERIFY(write_bytes(tembrio::PATH_FILE, list_file_text({tree.filePath("Lib")})));
        auto w = make_window();
        // The window's start-up read holds the file open, and Windows removes no open file.
        QTRY_VERIFY_WITH_TIMEOUT(!w->search_pane().index_loading(),
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QVERIFY(QFile::remove(tembrio::DB));
        scan_and_wait(*w);
        QVERIFY2(parts(w).status_label->text().startsWith(QStringLiteral("写入索引失败：")),
                 qPrintable(parts(w).status_label->text()));
        QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未扫描"));
        QVERIFY(dialogs_->shown.empty());
    }

    // Another connection holds the database locked: the scan waits out the busy timeout, then
    // reports the failure; the previous rows stay.
    void a_locked_index_keeps_its_rows_and_the_labels_claim_no_success() {
        QTemporaryDir tree;
        QVERIFY(make_file(tree.filePath("Lib/a.nki")));
        QVERIFY(write_bytes(tembrio::PATH_FILE, list_file_text({tree.filePath("Lib")})));
        auto w = make_window();
        const std::vector<SoundEntry> previous{{"Old", "/old/Old.nki", "old"}};
        tembrio::replace_sounds(tembrio::DB, previous);
        parts(w).scan_status_label->setText(QStringLiteral("状态：扫描完成，共写入 1 个音色"));

        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(tembrio::DB.toUtf8().constData(), &raw), SQLITE_OK);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> holder(raw, &sqlite3_close);
        // The window reads the index into memory after start: the lock waits for that read.
        sqlite3_busy_timeout(raw, tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        scan_and_wait(*w);
        QVERIFY2(parts(w).status_label->text().startsWith(QStringLiteral("写入索引失败：")),
                 qPrintable(parts(w).status_label->text()));
        QCOMPARE(parts(w).scan_status_label->text(),
                 QStringLiteral("状态：扫描完成，共写入 1 个音色"));

        QCOMPARE(sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        holder.reset();
        QCOMPARE(tembrio::read_sounds(tembrio::DB), previous);
    }

    // The program itself, started with a data folder in a given state.
    void start_up_failures_end_the_program_data() {
        QTest::addColumn<QString>("blocked");  // what stands in the way, below APPDATA
        QTest::addColumn<QString>("kind");  // "file", "folder" or "dangling link"
        QTest::addColumn<QString>("named_in_reason");
        QTest::newRow("data folder is a file") << "Tembrio" << "file" << "";
        QTest::newRow("list file cannot be written")
            << "Tembrio/scan_paths.json.tmp" << "folder" << "scan_paths.json";
        // A link into a folder that does not exist: the file cannot be created. (A folder named
        // sounds.db is a damaged index instead, which does not end start-up.)
#ifndef _WIN32  // links there are shortcut files, which the engine opens as plain names
        QTest::newRow("database cannot be created") << "Tembrio/sounds.db" << "dangling link"
                                                    << "sounds.db";
#endif
    }
    void start_up_failures_end_the_program() {
        QFETCH(QString, blocked);
        QFETCH(QString, kind);
        QFETCH(QString, named_in_reason);
        QTemporaryDir appdata;
        const QString path = appdata.filePath(blocked);
        if (kind == "dangling link") {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(QFile::link(appdata.filePath("missing/sounds.db"), path));
        } else {
            QVERIFY(kind == "folder" ? QDir().mkpath(path) : make_file(path));
        }

        QProcess program;
        start_tembrio(program, appdata.path());
        QVERIFY(program.waitForStarted());
        const bool ended = program.waitForFinished(15000);
        if (!ended) program.kill();
        QVERIFY2(ended, "the program kept running");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
        const QString reason = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(!reason.trimmed().isEmpty(), "no reason on standard error");
        if (!named_in_reason.isEmpty())
            QVERIFY2(reason.contains(named_in_reason), qPrintable(reason));
        QVERIFY(!QFileInfo::exists(appdata.filePath("Tembrio/scan_paths.json")));
    }

    // The same start in the test's process, where the box is seen through the dialog seam: the
    // reason is shown before the program ends, and no window is made.
    void a_start_that_fails_shows_its_reason_in_a_box_data() {
        QTest::addColumn<QString>("blocked");  // a folder in its place, below the data folder
        QTest::addColumn<QString>("reason_start");
        QTest::addColumn<QString>("named_in_reason");
        QTest::newRow("data folder is a file") << ""
                                               << "无法创建数据文件夹："
                                               << "是文件，不是文件夹";
        QTest::newRow("list file cannot be written") << "scan_paths.json.tmp"
                                                     << "启动失败："
                                                     << "scan_paths.json";
    }
    void a_start_that_fails_shows_its_reason_in_a_box() {
        QFETCH(QString, blocked);
        QFETCH(QString, reason_start);
        QFETCH(QString, named_in_reason);
        struct RemoveAfter {
            ~RemoveAfter() {
                QFile::remove(tembrio::APP_DIR);
                QDir(tembrio::APP_DIR).removeRecursively();
            }
        } remove_after;
        if (blocked.isEmpty()) {
            QVERIFY(make_file(tembrio::APP_DIR));
        } else {
            QVERIFY(QDir().mkpath(QDir(tembrio::APP_DIR).filePath(blocked)));
        }
        FakeDialogs box;
        const std::unique_ptr<Tembrio> window = tembrio::start_window(&box);
        QVERIFY(!window);
        QCOMPARE(box.shown.size(), size_t(1));
        QCOMPARE(box.shown[0].kind, QStringLiteral("warning"));
        QCOMPARE(box.shown[0].title, QStringLiteral("Tembrio 无法启动"));
        QVERIFY2(box.shown[0].text.startsWith(reason_start), qPrintable(box.shown[0].text));
        QVERIFY2(box.shown[0].text.contains(named_in_reason), qPrintable(box.shown[0].text));
        QCOMPARE(box.shown[0].parent, nullptr);

        // Without a box (a platform with no screen) the reason goes to standard error only.
        QVERIFY(!tembrio::start_window(nullptr));
    }

    // The same program with nothing in the way starts and keeps running: the failures above
    // come from what blocks them.
    // A damaged index locks nobody out: the window starts and says so, a search says the same,
    // the list works, and a scan moves the damaged file aside and builds a new index.
    void a_damaged_index_is_reported_and_a_scan_rebuilds_it_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("random bytes") << "bytes";
        QTest::newRow("a folder in its place") << "folder";
    }
    void a_damaged_index_is_reported_and_a_scan_rebuilds_it() {
        QFETCH(QString, kind);
        tembrio::ensure_app_dir();
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(tembrio::DB));
        } else {
            QVERIFY(write_bytes(tembrio::DB, QByteArray(8192, char(0x5A))));
        }
        QTemporaryDir tree;
        QVERIFY(make_file(tree.filePath("Drums/Taiko.nki")));

        auto w = make_window();
        QCOMPARE(parts(w).status_label->text(), tembrio::MSG_INDEX_DAMAGED);
        search_and_wait(*w, QStringLiteral("taiko"));
        QCOMPARE(parts(w).status_label->text(), tembrio::MSG_INDEX_DAMAGED);

        dialogs_->next_answers = {tree.path()};
        parts(w).add_path_button->click();
        QCOMPARE(parts(w).status_label->text(),
                 tembrio::path_added_message(tembrio::native_path(tree.path())));
        QCOMPARE(tembrio::read_scan_folders(tembrio::PATH_FILE), QStringList{tree.path()});

        scan_and_wait(*w);
        const QStringList moved = QDir(tembrio::APP_DIR)
                                      .entryList({"sounds.db.damaged-*"},
                                                 QDir::AllEntries | QDir::System);
        QCOMPARE(moved.size(), 1);
        const QString moved_path = tembrio::APP_DIR + "/" + moved.front();
        QCOMPARE(parts(w).status_label->text(), tembrio::scan_done_message(1) +
                                                    QStringLiteral("。损坏的索引已移至：") +
                                                    QDir::toNativeSeparators(moved_path));
        QCOMPARE(parts(w).scan_status_label->text(), tembrio::scan_done_scan_status(1));
        if (kind == "folder") {
            QVERIFY(QFileInfo(moved_path).isDir());
        } else {
            QCOMPARE(read_bytes(moved_path), QByteArray(8192, char(0x5A)));
        }
        // Joined with the platform's separator, as the scan builds paths.
        const QString taiko = tree.path() + QDir::separator() + "Drums" + QDir::separator() +
                              "Taiko.nki";
        QCOMPARE(tembrio::read_sounds(tembrio::DB),
                 (std::vector<SoundEntry>{{"Taiko", taiko, "Drums"}}));
        search_and_wait(*w, QStringLiteral("taiko"));
        QVERIFY2(parts(w).status_label->text().startsWith(QStringLiteral("搜索完成")),
                 qPrintable(parts(w).status_label->text()));
    }

    // Another process holds an exclusive lock on the index: start-up and the list do not wait
    // for it; a search meets it and reports it as a read failure.
    void a_lock_held_by_another_process_blocks_neither_start_up_nor_the_list() {
        tembrio::ensure_app_dir();
        tembrio::ensure_database(tembrio::DB);
        tembrio::test::LockHolder lock(tembrio::DB);
        QVERIFY2(lock.locked(), qPrintable(lock.error()));

        auto w = make_window();  // threw "database is locked" when start-up waited for it
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("准备就绪"));
        dialogs_->next_answers = {QStringLiteral("D:/Libraries")};
        parts(w).add_path_button->click();
        QCOMPARE(parts(w).status_label->text(),
                 tembrio::path_added_message(tembrio::native_path(QStringLiteral("D:/Libraries"))));
        parts(w).path_list->setCurrentRow(0);
        parts(w).remove_path_button->click();
        QCOMPARE(parts(w).status_label->text(), tembrio::path_removed_message(tembrio::native_path(QStringLiteral("D:/Libraries"))));

        search_and_wait(*w, QStringLiteral("taiko"));
        QVERIFY2(parts(w).status_label->text().startsWith(QStringLiteral("读取索引失败：")),
                 qPrintable(parts(w).status_label->text()));
        QVERIFY2(parts(w).status_label->text().contains(
                     QStringLiteral("另一个程序正在使用索引，请稍后再试")),
                 qPrintable(parts(w).status_label->text()));
        QVERIFY(lock.release());
        QVERIFY(QDir(tembrio::APP_DIR).entryList({"sounds.db.damaged-*"}).isEmpty());
    }

    // A list file that loaded as the empty list (a byte-order mark in front, invalid JSON) is
    // kept beside the new one before the next save replaces it, and the status line says where.
    void an_unreadable_list_file_is_kept_before_a_save_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[\n  \"D:/Old\"\n]");
        QTest::newRow("invalid JSON") << QByteArray("[\"D:/Old\",");
        QTest::newRow("an object") << QByteArray("{\"D:/Old\": 1}");
    }
    void an_unreadable_list_file_is_kept_before_a_save() {
        QFETCH(QByteArray, bytes);
        tembrio::ensure_app_dir();
        QVERIFY(write_bytes(tembrio::PATH_FILE, bytes));
        auto w = make_window();
        QCOMPARE(list_texts(*w), QStringList{});
        QCOMPARE(read_bytes(tembrio::PATH_FILE), bytes);  // loading is silent, changes nothing

        dialogs_->next_answers = {QStringLiteral("D:/New")};
        parts(w).add_path_button->click();
        const QStringList kept =
            QDir(tembrio::APP_DIR).entryList({"scan_paths.json.unreadable-*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        const QString kept_path = tembrio::APP_DIR + "/" + kept.front();
        QCOMPARE(read_bytes(kept_path), bytes);
        QCOMPARE(read_bytes(tembrio::PATH_FILE), list_file_text({"D:/New"}));
        QCOMPARE(parts(w).status_label->text(),
                 tembrio::path_added_message(tembrio::native_path(QStringLiteral("D:/New"))) +
                     QStringLiteral("。无法读取的原文件已保留为：") +
                     QDir::toNativeSeparators(kept_path));

        // The next save replaces a readable file: nothing more is kept.
        dialogs_->next_answers = {QStringLiteral("D:/Newer")};
        parts(w).add_path_button->click();
        QCOMPARE(parts(w).status_label->text(), tembrio::path_added_message(tembrio::native_path(QStringLiteral("D:/Newer"))));
        QCOMPARE(QDir(tembrio::APP_DIR).entryList({"*.unreadable-*"}, QDir::Files).size(), 1);
    }

    // Instrument files whose names are not text (byte 0xFF) are counted, not indexed, and the
    // final texts say so; without such files the texts stay as they are (see the scan tests).
    void files_whose_names_cannot_be_stored_are_counted_in_the_scan_texts() {
#ifdef _WIN32
        QSKIP("names that are not text are made from raw bytes, a POSIX file system's names");
#else
        QTemporaryDir tree;
        QVERIFY(make_file(tree.filePath("Lib/ok.nki")));
        const QByteArray lib = QFile::encodeName(tree.filePath("Lib"));
        {
            std::FILE* f = std::fopen(QByteArray(lib + "/bad\xff.nki").constData(), "w");
            QVERIFY(f);
            std::fclose(f);
        }
        QVERIFY(write_bytes(tembrio::PATH_FILE, list_file_text({tree.filePath("Lib")})));
        auto w = make_window();
        scan_and_wait(*w);
        const QString note = QStringLiteral("。另有 1 个 .nki 文件的路径无法保存，未写入索引");
        QCOMPARE(parts(w).scan_status_label->text(), tembrio::scan_done_scan_status(1) + note);
        QCOMPARE(parts(w).status_label->text(), tembrio::scan_done_message(1) + note);
        QCOMPARE(tembrio::read_sounds(tembrio::DB).size(), std::size_t(1));

        // Nothing indexable at all: the nothing-found texts with the same sentence.
        QVERIFY(QFile::remove(tree.filePath("Lib/ok.nki")));
        scan_and_wait(*w);
        QCOMPARE(parts(w).scan_status_label->text(), tembrio::SCAN_STATUS_NOTHING_FOUND + note);
        QCOMPARE(parts(w).status_label->text(), tembrio::MSG_NOTHING_FOUND + note);
        std::remove(QByteArray(lib + "/bad\xff.nki").constData());  // QTemporaryDir cannot
#endif
    }

    void an_unblocked_start_keeps_running() {
        QTemporaryDir appdata;
        QProcess program;
        start_tembrio(program, appdata.path());
        QVERIFY(program.waitForStarted());
        // Wait until start-up has made its files (a slow machine may take a while), then make
        // sure the program is still running rather than having ended.
        const QString data = appdata.filePath("Tembrio");
        bool made = false;
        for (int waited = 0; waited < tembrio::test::WINDOW_WORK_TIMEOUT_MS && !made;
             waited += 50) {
            made = QFileInfo(data + "/sounds.db").isFile() &&
                   read_bytes(data + "/scan_paths.json") == "[]";
            if (!made && program.waitForFinished(50)) break;
        }
        const bool ended = program.waitForFinished(500);
        program.kill();
        program.waitForFinished(5000);
        QVERIFY2(!ended, qPrintable(QString::fromUtf8(program.readAllStandardError())));
        QVERIFY(made);
    }
};

QTEST_MAIN(AppPathsTest)
#include "app_paths_test.moc"
