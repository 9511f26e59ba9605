// The user's own terms in the window: the button "自定义词条" through the dialog seam, and
// searches that pick up the file's changes, on real widgets.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/path_style.h"
#include "app/search_pane.h"
#include "app/search_runner.h"
#include "app/tembrio_window.h"
#include "app/terms_editor_dialog.h"
#include "index/index_database.h"
#include "messages/settings_messages.h"
#include "search/custom_dictionary.h"
#include "search/memory_index.h"
#include "usecases/search_dictionary.h"
#include "settings/custom_terms_file.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using tembrio::test::parts;

using namespace tembrio;

namespace {

using tembrio::test::read_bytes;
using tembrio::test::write_bytes;

// The names of the hits below each bucket: "bucket/library/name".
QStringList hit_lines(const QTreeWidget* tree) {
    QStringList lines;
    for (int b = 0; b < tree->topLevelItemCount(); ++b) {
        const QTreeWidgetItem* bucket = tree->topLevelItem(b);
        lines << bucket->text(0);
        for (int l = 0; l < bucket->childCount(); ++l) {
            const QTreeWidgetItem* library = bucket->child(l);
            for (int h = 0; h < library->childCount(); ++h) {
                lines << QStringLiteral("  %1/%2").arg(library->text(0),
                                                       library->child(h)->text(0));
            }
        }
    }
    return lines;
}

// The lines of hit_lines that belong to the two lists: the third list ("更多相关结果（n）",
// from the built-in related vocabulary) is left off.
QStringList two_list_lines(const QStringList& lines) {
    const auto third = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("更多相关结果（"));
    });
    return QStringList(lines.begin(), third);
}

// Clicks the dialog's button of that object name.
void click(QDialog* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY2(button != nullptr, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

QTableWidget* table_of(QDialog* dialog) {
    return dialog->findChild<QTableWidget*>(QStringLiteral("terms_table"));
}

// Each row of the editor's table: "key | terms".
QStringList table_lines(const QTableWidget* table) {
    QStringList lines;
    for (int r = 0; r < table->rowCount(); ++r) {
        lines << table->item(r, 0)->text() + QStringLiteral(" | ") + table->item(r, 1)->text();
    }
    return lines;
}

void set_row(QTableWidget* table, int row, const QString& key, const QString& terms) {
    table->item(row, 0)->setText(key);
    table->item(row, 1)->setText(terms);
}

// The file's JSON value, and an expected one, in one comparable text.
QString file_json() {
    return QString::fromStdString(
        nlohmann::json::parse(read_bytes(CUSTOM_TERMS_FILE).toStdString()).dump());
}
QString json_of(const char* text) {
    return QString::fromStdString(nlohmann::json::parse(text).dump());
}

const QString BROKEN_PROBLEM_SUFFIX = QStringLiteral("（应为一个对象：键 → 词条数组）");

}  // namespace

class CustomTermsWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tembrio> window;
    test::FakeDialogs* dialogs = nullptr;

    void search_for(const QString& text) {
        parts(window).search_box->setText(text);
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window).search_box, Qt::Key_Return);
        }));
    }

    QStringList hits_for(const QString& text) {
        search_for(text);
        return hit_lines(parts(window).result_tree_widget);
    }

private Q_SLOTS:
    void init() {
        QFile::remove(CUSTOM_TERMS_FILE);
        QFile::remove(DB);
        window = std::make_unique<Tembrio>();
        auto fake = std::make_unique<test::FakeDialogs>();
        dialogs = fake.get();
        window->set_dialogs(std::move(fake));
        replace_sounds(
            DB, {
                    {QStringLiteral("Tang Dynasty Guitar"),
                     QStringLiteral("D:\\Libs\\Tang Band\\Tang Dynasty Guitar.nki"),
                     QStringLiteral("Tang Band")},
                    {QStringLiteral("Huqin Solo"),
                     QStringLiteral("D:\\Libs\\World\\Huqin Solo.nki"), QStringLiteral("World")},
                    {QStringLiteral("Erhu Legato"),
                     QStringLiteral("D:\\Libs\\World\\Erhu Legato.nki"), QStringLiteral("World")},
                });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), tembrio::test::WINDOW_WORK_TIMEOUT_MS));
    }

    void cleanup() {
        window.reset();
        dialogs = nullptr;
        QFile::remove(APP_DIR);  // when a test put a file in the folder's place
        ensure_app_dir();
        QFile::remove(CUSTOM_TERMS_FILE);
        QFile::remove(DB);
    }

    // The file is read and the dictionary built on the search's worker, never on the window's
    // thread, however large the file; what the file makes of the search is the same.
    void the_terms_file_is_read_on_the_search_worker() {
        auto dictionaries = std::make_shared<SearchDictionaryCache>();
        QList<QThread*> readers;
        dictionaries->on_read = [&readers] { readers.append(QThread::currentThread()); };
        SearchRunner runner;
        QSignalSpy finished(&runner, &SearchRunner::finished);
        const auto search = [&](const QString& query) {
            runner.start(query, DB, dictionaries, CUSTOM_TERMS_FILE);
            if (finished.isEmpty()) QVERIFY(finished.wait(tembrio::test::WINDOW_WORK_TIMEOUT_MS));
            QCOMPARE(finished.size(), 1);
        };

        write_bytes(CUSTOM_TERMS_FILE, "{\"唐朝\": [\"tang dynasty\"]}");
        search(QStringLiteral("唐朝"));
        auto result = finished.takeFirst().at(0).value<SearchJobResult>();
        QCOMPARE(result.kind, SearchJobResult::Kind::results);
        QCOMPARE(result.status_suffix, QString());
        QVERIFY(!result.grouped.outcome->precise.empty());
        QCOMPARE(result.grouped.outcome->precise.front().name,
                 QStringLiteral("Tang Dynasty Guitar"));

        write_bytes(CUSTOM_TERMS_FILE, "[\"not an object\"]");
        search(QStringLiteral("guitar"));
        result = finished.takeFirst().at(0).value<SearchJobResult>();
        QCOMPARE(result.status_suffix,
                 custom_terms_problem_text(CUSTOM_TERMS_FILE,
                                           QStringLiteral("应为一个对象：键 → 词条数组")));

        search(QStringLiteral("guitar"));  // unchanged: not read again
        finished.clear();
        QCOMPARE(readers.size(), 2);
        for (QThread* reader : readers) QVERIFY(reader != qApp->thread());
    }

    void the_button_creates_an_empty_object_and_opens_the_file() {
        dialogs->on_dialog = [](QDialog* editor) { click(editor, "open_in_editor_button"); };
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QCOMPARE(read_bytes(CUSTOM_TERMS_FILE), QByteArray("{}"));
        QCOMPARE(dialogs->shown.size(), std::size_t(2));
        QCOMPARE(dialogs->shown[0].kind, QStringLiteral("dialog"));
        QCOMPARE(dialogs->shown[0].title, QStringLiteral("自定义词条"));
        QCOMPARE(dialogs->shown[1].kind, QStringLiteral("editor"));
        QCOMPARE(dialogs->shown[1].text, CUSTOM_TERMS_FILE);
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("已打开自定义词条文件：%1（保存后下次搜索生效）")
                     .arg(QDir::toNativeSeparators(CUSTOM_TERMS_FILE)));
    }

    void the_button_opens_an_existing_file_as_it_is() {
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, "[\"not mended\""));
        dialogs->editor_opens = false;
        dialogs->on_dialog = [](QDialog* editor) {
            click(editor, "open_in_editor_button");
            click(editor, "cancel_button");
        };
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QCOMPARE(read_bytes(CUSTOM_TERMS_FILE), QByteArray("[\"not mended\""));
        QCOMPARE(dialogs->shown.size(), std::size_t(2));
        QCOMPARE(dialogs->shown[1].text, CUSTOM_TERMS_FILE);
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("无法打开自定义词条文件：") +
                     QDir::toNativeSeparators(CUSTOM_TERMS_FILE));
    }

    void the_button_reports_a_file_it_cannot_create() {
        parts(window).status_label->setText(QStringLiteral("准备就绪"));
        // The window's start-up read holds the index open, and Windows removes no open file;
        // once read, the index is held as the file it wrote, mapped: let go of here.
        QTRY_VERIFY_WITH_TIMEOUT(!window->search_pane().index_loading(),
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        window->search_pane().index_store().drop();
        QVERIFY(QDir(APP_DIR).removeRecursively());
        QVERIFY(write_bytes(APP_DIR, "a file where the data folder belongs"));
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QVERIFY(dialogs->shown.empty());
        QVERIFY2(parts(window).status_label->text().startsWith(
                     QStringLiteral("创建自定义词条文件失败：")),
                 qPrintable(parts(window).status_label->text()));
    }

    void without_a_file_searches_are_as_with_an_empty_object() {
        const QStringList queries{QStringLiteral("二胡"), QStringLiteral("唐朝乐队的吉他"),
                                  QStringLiteral("温暖的弦乐")};
        QList<QStringList> trees;
        QStringList statuses;
        for (const QString& query : queries) {
            trees << hits_for(query);
            statuses << parts(window).status_label->text();
        }
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, "{}"));
        for (qsizetype i = 0; i < queries.size(); ++i) {
            QCOMPARE(hits_for(queries[i]), trees[i]);
            QCOMPARE(parts(window).status_label->text(), statuses[i]);
        }
        QVERIFY(dialogs->shown.empty());
    }

    void new_and_extended_keys_take_effect_at_the_next_search() {
        const QStringList builtin_erhu = hits_for(QStringLiteral("二胡"));
        QVERIFY(!two_list_lines(builtin_erhu).join('\n').contains(QStringLiteral("Huqin Solo")));
        // Without the key only "吉他" reaches the guitar, among the other results.
        QCOMPARE(hits_for(QStringLiteral("唐朝乐队的吉他")),
                 (QStringList{QStringLiteral("精准结果（0）"), QStringLiteral("其他结果（1）"),
                              QStringLiteral("  Tang Band/Tang Dynasty Guitar")}));

        // The window is not rebuilt: the next search reads the changed file. (Each write here
        // changes the size, so the change shows within one tick of the file system's clock.)
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE,
                            "{\"二胡\": [\"Huqin\"], \"唐朝乐队\": [\"tang dynasty\"]}"));
        QStringList erhu = hits_for(QStringLiteral("二胡"));
        QVERIFY2(two_list_lines(erhu).contains(QStringLiteral("  World/Huqin Solo")),
                 qPrintable(erhu.join('\n')));
        QVERIFY(two_list_lines(erhu).contains(QStringLiteral("  World/Erhu Legato")));

        // The new Chinese key is cut whole inside a longer query: its term finds the guitar
        // among the precise results.
        const QStringList tang = hits_for(QStringLiteral("唐朝乐队的吉他"));
        QCOMPARE(tang.mid(0, 2), (QStringList{QStringLiteral("精准结果（1）"),
                                              QStringLiteral("  Tang Band/Tang Dynasty Guitar")}));

        // And taken away again.
        QVERIFY(
            write_bytes(CUSTOM_TERMS_FILE, "{\"唐朝乐队\": [\"tang dynasty\", \"tang band\"]}"));
        QCOMPARE(hits_for(QStringLiteral("二胡")), builtin_erhu);
        QVERIFY(dialogs->shown.empty());
    }

    // --- The editor ---

    void the_editor_adds_a_key_with_terms_and_saves() {
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, "{\"唐朝乐队\": [\"tang dynasty\"]}"));
        QStringList shown_rows;
        dialogs->on_dialog = [&](QDialog* editor) {
            QTableWidget* table = table_of(editor);
            QVERIFY(table != nullptr);
            shown_rows = table_lines(table);
            click(editor, "add_row_button");
            QCOMPARE(table->rowCount(), 2);
            set_row(table, 1, QStringLiteral(" 二胡 "), QStringLiteral("Huqin， erhu solo、huqin"));
            set_row(table, 0, QStringLiteral("唐朝乐队"), QStringLiteral("tang dynasty, tang band"));
            click(editor, "save_button");
        };
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QCOMPARE(shown_rows, QStringList{QStringLiteral("唐朝乐队 | tang dynasty")});
        QCOMPARE(file_json(), json_of(
                                  "{\"二胡\": [\"huqin\", \"erhu solo\"],"
                                  " \"唐朝乐队\": [\"tang dynasty\", \"tang band\"]}"));
#ifndef _WIN32  // owner-only is a POSIX mode
        QCOMPARE(QFileInfo(CUSTOM_TERMS_FILE).permissions() & (QFileDevice::ReadOther |
                                                               QFileDevice::WriteOther),
                 QFileDevice::Permissions());
#endif
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("已保存自定义词条：2 个键（下次搜索生效）"));
        // The next search uses the new key.
        QVERIFY(hits_for(QStringLiteral("二胡")).contains(QStringLiteral("  World/Huqin Solo")));

        // Opened again, the table shows what was saved; removing a row removes its key.
        dialogs->on_dialog = [&](QDialog* editor) {
            QTableWidget* table = table_of(editor);
            shown_rows = table_lines(table);
            table->selectRow(0);
            click(editor, "remove_row_button");
            click(editor, "save_button");
        };
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QCOMPARE(shown_rows, (QStringList{QStringLiteral("二胡 | huqin，erhu solo"),
                                          QStringLiteral("唐朝乐队 | tang dynasty，tang band")}));
        QCOMPARE(file_json(),
                 json_of("{\"唐朝乐队\": [\"tang dynasty\", \"tang band\"]}"));
    }

    void cancel_writes_nothing() {
        const QByteArray before = "{\"唐朝乐队\": [\"tang dynasty\"]}";
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, before));
        dialogs->on_dialog = [](QDialog* editor) {
            QTableWidget* table = table_of(editor);
            click(editor, "add_row_button");
            set_row(table, 1, QStringLiteral("二胡"), QStringLiteral("huqin"));
            set_row(table, 0, QStringLiteral("唐朝乐队"), QString());
            click(editor, "cancel_button");
        };
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QCOMPARE(read_bytes(CUSTOM_TERMS_FILE), before);
        QCOMPARE(parts(window).status_label->text(), QStringLiteral("未保存自定义词条"));
    }

    void a_row_with_terms_but_no_key_is_not_saved() {
        const QByteArray before = "{}";
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, before));
        QString message;
        bool saved = true;
        dialogs->on_dialog = [&](QDialog* editor) {
            QTableWidget* table = table_of(editor);
            click(editor, "add_row_button");
            click(editor, "add_row_button");
            set_row(table, 0, QStringLiteral("二胡"), QStringLiteral("huqin"));
            set_row(table, 1, QStringLiteral("  "), QStringLiteral("huqin"));
            click(editor, "save_button");
            saved = editor->result() == QDialog::Accepted;
            message = editor->findChild<QLabel*>(QStringLiteral("terms_message_label"))->text();
            click(editor, "cancel_button");
        };
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QVERIFY(!saved);
        QCOMPARE(message, QStringLiteral("第 2 行有词条但没有键"));
        QCOMPARE(read_bytes(CUSTOM_TERMS_FILE), before);
    }

    void a_change_made_meanwhile_is_kept_beside_the_editors() {
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, "{\"唐朝乐队\": [\"tang dynasty\"]}"));
        dialogs->on_dialog = [](QDialog* editor) {
            // tembrio-cli terms add, while the editor is open.
            std::vector<CustomTermRow> rows = read_custom_terms(CUSTOM_TERMS_FILE).rows;
            add_custom_terms(rows, QStringLiteral("古筝"), {QStringLiteral("guzheng")});
            write_custom_terms(CUSTOM_TERMS_FILE, rows);
            QTableWidget* table = table_of(editor);
            click(editor, "add_row_button");
            set_row(table, 1, QStringLiteral("二胡"), QStringLiteral("huqin"));
            set_row(table, 0, QStringLiteral("唐朝乐队"), QStringLiteral("tang band"));
            click(editor, "save_button");
        };
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QCOMPARE(file_json(), json_of("{\"二胡\": [\"huqin\"], \"古筝\": [\"guzheng\"],"
                                                    " \"唐朝乐队\": [\"tang band\"]}"));
    }

    void a_malformed_file_is_refused_with_its_line_and_column() {
        const QByteArray broken = "{\n  \"二胡\": [\"huqin\"]\n  \"x\": []\n}";
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, broken));
        QString message;
        bool save_enabled = true;
        bool saved = true;
        dialogs->on_dialog = [&](QDialog* editor) {
            message = editor->findChild<QLabel*>(QStringLiteral("terms_message_label"))->text();
            save_enabled =
                editor->findChild<QPushButton*>(QStringLiteral("save_button"))->isEnabled();
            saved = qobject_cast<TermsEditorDialog*>(editor)->save();
            QVERIFY(editor->findChild<QPushButton*>(QStringLiteral("open_in_editor_button"))
                        ->isEnabled());
            click(editor, "cancel_button");
        };
        QTest::mouseClick(parts(window).custom_terms_button, Qt::LeftButton);
        QVERIFY(!save_enabled);
        QVERIFY(!saved);
        QVERIFY2(message.contains(QStringLiteral("第 3 行第 5 列")), qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("自定义词条文件有误，未作改动：")),
                 qPrintable(message));
        QCOMPARE(read_bytes(CUSTOM_TERMS_FILE), broken);
        QVERIFY2(parts(window).status_label->text().contains(QStringLiteral("第 3 行第 5 列")),
                 qPrintable(parts(window).status_label->text()));

        // A search names the place too.
        search_for(QStringLiteral("二胡"));
        QVERIFY2(parts(window).status_label->text().contains(QStringLiteral("第 3 行第 5 列")),
                 qPrintable(parts(window).status_label->text()));
    }

    void a_malformed_file_is_named_in_the_status_line_and_the_table_serves() {
        const QStringList builtin = hits_for(QStringLiteral("二胡"));
        const QString builtin_status = parts(window).status_label->text();
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, "[\"二胡\", \"huqin\"]"));
        QCOMPARE(hits_for(QStringLiteral("二胡")), builtin);
        QCOMPARE(parts(window).status_label->text(),
                 builtin_status + QStringLiteral("自定义词条文件有误，本次只用内置词典：") +
                     QDir::toNativeSeparators(CUSTOM_TERMS_FILE) + BROKEN_PROBLEM_SUFFIX);
        QCOMPARE(read_bytes(CUSTOM_TERMS_FILE), QByteArray("[\"二胡\", \"huqin\"]"));

        // Mended, the next search uses it and the status line says nothing more.
        QVERIFY(write_bytes(CUSTOM_TERMS_FILE, "{\"二胡\": [\"huqin\"]}"));
        QVERIFY(hits_for(QStringLiteral("二胡")).contains(QStringLiteral("  World/Huqin Solo")));
        QVERIFY(!parts(window).status_label->text().contains(QStringLiteral("自定义词条")));
        QVERIFY(dialogs->shown.empty());
    }
};

QTEST_MAIN(CustomTermsWindowTest)
#include "custom_terms_window_test.moc"
