// The main window as built: widgets, texts, settings, layout, style sheet and the two
// result-tree buttons.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QMenu>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/about_dialog.h"
#include "app/scan_folder_pane.h"
#include "app/tembrio_window.h"
#include "common/version.h"
#include "messages/about_box.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"
#include "tests/support/window_waits.h"

using tembrio::test::parts;

using tembrio::Tembrio;

namespace {

QWidget* widget_at(QLayout* layout, int index) {
    QLayoutItem* item = layout->itemAt(index);
    return item ? item->widget() : nullptr;
}

QLayout* layout_at(QLayout* layout, int index) {
    QLayoutItem* item = layout->itemAt(index);
    return item ? item->layout() : nullptr;
}

QString label_text(QLayout* layout, int index) {
    auto* label = qobject_cast<QLabel*>(widget_at(layout, index));
    return label ? label->text() : QString();
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A window closed by one test remembers its layout; every test starts from the built one.
    void init() { QFile::remove(tembrio::window_layout_file()); }

    void title_size_and_initial_texts() {
        Tembrio w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tembrio"));
        QCOMPARE(w.size(), QSize(1360, 920));
        QVERIFY(w.parentWidget() == nullptr);
        QCOMPARE(parts(w).search_box->text(), QString());
        QCOMPARE(parts(w).search_box->placeholderText(),
                 QStringLiteral(
                     "输入中文描述，例如：温暖的弦乐 / 女声 / 失真吉他 / 鼓组 / 太鼓 / 古筝"));
        QCOMPARE(parts(w).status_label->text(), QStringLiteral("准备就绪"));
        QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未扫描"));
        QCOMPARE(parts(w).result_tree_widget->topLevelItemCount(), 0);
        QVERIFY(parts(w).result_name_box->text().isEmpty());
        QVERIFY(parts(w).result_path_box->text().isEmpty());
        QVERIFY(parts(w).result_name_box->isReadOnly());
        QVERIFY(parts(w).result_path_box->isReadOnly());
        QCOMPARE(parts(w).status_label->textFormat(), Qt::PlainText);
        QCOMPARE(parts(w).scan_status_label->textFormat(), Qt::PlainText);
    }

    void window_icon_is_the_program_icon() {
        Tembrio w;
        const QIcon icon = w.windowIcon();
        QVERIFY(!icon.isNull());
        // The program's own picture (256 px), not a platform default.
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
        const auto format = QImage::Format_ARGB32_Premultiplied;
        const QImage shown = icon.pixmap(QSize(256, 256)).toImage().convertToFormat(format);
        const QImage own = QImage(QStringLiteral(":/tembrio/tembrio.png")).convertToFormat(format);
        QVERIFY(!own.isNull());
        QCOMPARE(shown, own);
    }

    void main_layout_order() {
        Tembrio w;
        QCOMPARE(parts(w).layout, w.QWidget::layout());
        QCOMPARE(parts(w).layout->count(), 8);
        QCOMPARE(widget_at(parts(w).layout, 0), parts(w).search_box);
        QCOMPARE(widget_at(parts(w).layout, 1), parts(w).search_button);
        QCOMPARE(widget_at(parts(w).layout, 2), parts(w).splitter);
        QCOMPARE(layout_at(parts(w).layout, 3), parts(w).action_row);
        QCOMPARE(layout_at(parts(w).layout, 4), parts(w).name_row);
        QCOMPARE(layout_at(parts(w).layout, 5), parts(w).path_row);
        // The line of the hit's vendor, author and tags, hidden while there is none.
        QCOMPARE(widget_at(parts(w).layout, 6), parts(w).result_metadata_label);
        QVERIFY(parts(w).result_metadata_label->isHidden());
        QCOMPARE(parts(w).result_metadata_label->textFormat(), Qt::PlainText);
        QCOMPARE(widget_at(parts(w).layout, 7), parts(w).status_label);
        QCOMPARE(parts(w).search_button->text(), QStringLiteral("搜索"));

        // "自定义词条" stands beside "设置 Kontakt 路径"; "即时搜索" follows the two view switches;
        // "关于" ends the row.
        QCOMPARE(parts(w).action_row->count(), 9);
        const QList<QPushButton*> actions{parts(w).open_button,         parts(w).set_kontakt_button,
                                          parts(w).custom_terms_button, parts(w).expand_all_button,
                                          parts(w).collapse_all_button, parts(w).ranked_view_button,
                                          parts(w).prehear_button,      parts(w).instant_search_button,
                                          parts(w).about_button};
        const QStringList action_texts{"加载到 Kontakt", "设置 Kontakt 路径", "自定义词条",
                                       "展开全部",       "收起全部",          "按相关度排列",
                                       "试听",           "即时搜索",          "关于"};
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(widget_at(parts(w).action_row, i), actions[i]);
            QCOMPARE(actions[i]->text(), action_texts[i]);
        }
        // The two view choices are switches, off at the first start.
        for (QPushButton* toggle : {parts(w).ranked_view_button, parts(w).prehear_button}) {
            QVERIFY(toggle->isCheckable());
            QVERIFY(!toggle->isChecked());
        }
        // Searching as one types is a switch too, on at the first start.
        QVERIFY(parts(w).instant_search_button->isCheckable());
        QVERIFY(parts(w).instant_search_button->isChecked());
        QVERIFY(!parts(w).open_button->isCheckable());

        QCOMPARE(parts(w).name_row->count(), 3);
        QCOMPARE(label_text(parts(w).name_row, 0), QStringLiteral("结果名称"));
        QCOMPARE(widget_at(parts(w).name_row, 1), parts(w).result_name_box);
        QCOMPARE(widget_at(parts(w).name_row, 2), parts(w).copy_name_button);
        QCOMPARE(parts(w).copy_name_button->text(), QStringLiteral("复制名称"));

        QCOMPARE(parts(w).path_row->count(), 3);
        QCOMPARE(label_text(parts(w).path_row, 0), QStringLiteral("文件路径"));
        QCOMPARE(widget_at(parts(w).path_row, 1), parts(w).result_path_box);
        QCOMPARE(widget_at(parts(w).path_row, 2), parts(w).copy_path_button);
        QCOMPARE(parts(w).copy_path_button->text(), QStringLiteral("复制路径"));
    }

    // "关于" opens its box over the window: the version line as tembrio-cli --version prints it,
    // what Tembrio is, the data folder with a button that opens it, and the third-party notices
    // read from the file beside the program; the title fits whole.
    void about_box() {
        Tembrio w;
        auto fake = std::make_unique<tembrio::test::FakeDialogs>();
        tembrio::test::FakeDialogs* dialogs = fake.get();
        w.set_dialogs(std::move(fake));
        bool looked = false;
        dialogs->on_dialog = [&](QDialog* box) {
            looked = true;
            QCOMPARE(box->objectName(), QStringLiteral("about_dialog"));
            auto text_of = [box](const char* name) {
                auto* label = box->findChild<QLabel*>(QLatin1String(name));
                return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
            };
            QCOMPARE(text_of("about_version_label"), tembrio::version_line());
            QVERIFY2(QRegularExpression(QStringLiteral("^Tembrio \\d+\\.\\d+\\.\\d+$"))
                         .match(text_of("about_version_label"))
                         .hasMatch(),
                     qPrintable(text_of("about_version_label")));
            QVERIFY(text_of("about_summary_label").contains(QStringLiteral("Kontakt")));
            QCOMPARE(text_of("about_data_folder_label"),
                     QStringLiteral("数据文件夹：") + QDir::toNativeSeparators(tembrio::APP_DIR));

            // The whole title has room beside the frame's icon and buttons.
            const int title = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
            QVERIFY2(box->minimumWidth() >= title + 200,
                     qPrintable(QString::number(box->minimumWidth())));
            QVERIFY(box->width() >= box->minimumWidth());

            auto* notices = box->findChild<QPlainTextEdit*>(QStringLiteral("about_notices_view"));
            QVERIFY(notices);
            QVERIFY(notices->isReadOnly());
            for (const char* named : {"Qt 6", "GNU LESSER GENERAL PUBLIC LICENSE", "libvorbis",
                                      "SQLite", "jieba", "OpenCC", "luna_pinyin"}) {
                QVERIFY2(notices->toPlainText().contains(QLatin1String(named)), named);
            }
            QVERIFY(!notices->toPlainText().startsWith(QChar(0xFEFF)));

            auto* open =
                box->findChild<QPushButton*>(QStringLiteral("about_open_data_folder_button"));
            QVERIFY(open);
            open->click();
            QCOMPARE(dialogs->shown.back().kind, QStringLiteral("folder"));
            QCOMPARE(dialogs->shown.back().text, tembrio::APP_DIR);
            // A file manager that cannot be started is said over the box, with the folder.
            dialogs->folder_opens = false;
            open->click();
            QCOMPARE(dialogs->shown.back().kind, QStringLiteral("warning"));
            QCOMPARE(dialogs->shown.back().parent, box);
            QVERIFY(
                dialogs->shown.back().text.contains(QDir::toNativeSeparators(tembrio::APP_DIR)));
            box->reject();
        };
        parts(w).about_button->click();
        QVERIFY(looked);
        QCOMPARE(dialogs->shown.front().kind, QStringLiteral("dialog"));
        QCOMPARE(dialogs->shown.front().title, QStringLiteral("关于 Tembrio"));
        QCOMPARE(dialogs->shown.front().parent, &w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tembrio"));
    }

    // The notices are looked for beside the program, then in <prefix>/share/doc/tembrio of a
    // Linux install; where neither holds them, the box says where they should be.
    void about_notices_file() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString doc = root.filePath(QStringLiteral("share/doc/tembrio"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(doc));
        QCOMPARE(tembrio::find_notices_file(bin), QString());
        QVERIFY(tembrio::notices_text(bin).contains(QDir::toNativeSeparators(bin)));

        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(doc + QStringLiteral("/THIRD-PARTY-NOTICES.txt"), "installed\n");
        QCOMPARE(tembrio::find_notices_file(bin),
                 QDir::cleanPath(doc + QStringLiteral("/THIRD-PARTY-NOTICES.txt")));
        QCOMPARE(tembrio::notices_text(bin), QStringLiteral("installed\n"));
        // Beside the program wins; the Windows package's form (BOM, CR LF) reads as plain text.
        write(bin + QStringLiteral("/THIRD-PARTY-NOTICES.txt"),
              "\xEF\xBB\xBFQt 6\r\n\xE4\xB8\xAD\xE6\x96\x87\r\n");
        QCOMPARE(tembrio::notices_text(bin), QStringLiteral("Qt 6\n中文\n"));

        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        tembrio::test::FakeDialogs dialogs;
        tembrio::AboutDialog missing(dialogs, tembrio::APP_DIR, empty.path(), nullptr);
        auto* view = missing.findChild<QPlainTextEdit*>(QStringLiteral("about_notices_view"));
        QVERIFY(view);
        QCOMPARE(view->toPlainText(),
                 tembrio::about_notices_missing_text(QDir::toNativeSeparators(empty.path())));
    }

    void splitter_panes() {
        Tembrio w;
        QCOMPARE(parts(w).splitter->orientation(), Qt::Vertical);
        QCOMPARE(parts(w).splitter->count(), 2);
        QCOMPARE(parts(w).splitter->widget(0), parts(w).top_widget);
        QCOMPARE(parts(w).splitter->widget(1), parts(w).path_container);

        QCOMPARE(parts(w).top_widget->layout(), parts(w).top_layout);
        QCOMPARE(parts(w).top_layout->contentsMargins(), QMargins(0, 0, 0, 0));
        // The trees stand in a horizontal splitter of their own, sharing its width 1 : 3.
        QCOMPARE(parts(w).top_layout->count(), 1);
        QCOMPARE(widget_at(parts(w).top_layout, 0), parts(w).top_splitter);
        QCOMPARE(parts(w).top_splitter->orientation(), Qt::Horizontal);
        QCOMPARE(parts(w).top_splitter->count(), 2);
        QCOMPARE(parts(w).top_splitter->widget(0), parts(w).nav_tree_widget);
        QCOMPARE(parts(w).top_splitter->widget(1), parts(w).result_tree_widget);
        QVERIFY(!parts(w).top_splitter->childrenCollapsible());
        for (QTreeWidget* tree : {parts(w).nav_tree_widget, parts(w).result_tree_widget}) {
            QVERIFY(tree->isHeaderHidden());
            QCOMPARE(tree->columnCount(), 1);
        }
        QCOMPARE(parts(w).nav_tree_widget->minimumWidth(), 280);

        QCOMPARE(parts(w).path_container->layout(), parts(w).path_layout);
        // The scan's progress bar shows only while a scan runs; the last item, the button to
        // the files a scan could not read, only after such a scan.
        QCOMPARE(parts(w).path_layout->count(), 7);
        QCOMPARE(label_text(parts(w).path_layout, 0),
                 QStringLiteral("扫描路径（建议添加 Kontakt 音色总目录，程序会自动递归扫描）"));
        QCOMPARE(widget_at(parts(w).path_layout, 1), parts(w).path_list);
        QCOMPARE(layout_at(parts(w).path_layout, 2), parts(w).path_button_row);
        QCOMPARE(widget_at(parts(w).path_layout, 3), parts(w).scan_button);
        QCOMPARE(widget_at(parts(w).path_layout, 4), parts(w).scan_status_label);
        QCOMPARE(widget_at(parts(w).path_layout, 5), w.scan_folder_pane().scan_progress_bar());
        QVERIFY(w.scan_folder_pane().scan_progress_bar()->isHidden());
        QCOMPARE(widget_at(parts(w).path_layout, 6), w.scan_folder_pane().skipped_files_button());
        QVERIFY(w.scan_folder_pane().skipped_files_button()->isHidden());
        QCOMPARE(parts(w).scan_button->text(), QStringLiteral("扫描音色"));
        QCOMPARE(parts(w).path_button_row->count(), 2);
        QCOMPARE(widget_at(parts(w).path_button_row, 0), parts(w).add_path_button);
        QCOMPARE(widget_at(parts(w).path_button_row, 1), parts(w).remove_path_button);
        QCOMPARE(parts(w).add_path_button->text(), QStringLiteral("添加扫描路径"));
        QCOMPARE(parts(w).remove_path_button->text(), QStringLiteral("删除选中路径"));
    }

    void prehear_control_shown_where_it_is_built() {
        Tembrio w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(parts(w).prehear_button->isVisible(), tembrio::prehear_supported());
        QVERIFY(parts(w).ranked_view_button->isVisible());
    }

    void splitter_sizes_and_tree_proportions_when_shown() {
        Tembrio w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        w.resize(1360, 920 + 880 - parts(w).splitter->height());
        QApplication::processEvents();
        QCOMPARE(parts(w).splitter->height(), 880);
        // Qt scales the set heights to the room left after the handle; 650 : 230 remains, except
        // that no pane gets less than its minimum height, which the platform's style and fonts
        // decide (under Windows' style the path pane needs a few pixels more than its share).
        const QList<int> sizes = parts(w).splitter->sizes();
        QCOMPARE(sizes.size(), 2);
        const int room = 880 - parts(w).splitter->handleWidth();
        QCOMPARE(sizes[0] + sizes[1], room);
        const int lower_minimum = std::max(parts(w).path_container->minimumSizeHint().height(),
                                           parts(w).path_container->minimumHeight());
        const int lower = std::max(qRound(room * 230.0 / 880.0), lower_minimum);
        QVERIFY2(qAbs(sizes[1] - lower) <= 1,
                 qPrintable(QStringLiteral("%1 %2, lower pane at least %3")
                                .arg(sizes[0])
                                .arg(sizes[1])
                                .arg(lower_minimum)));

        w.resize(500, 920);
        QTest::qWait(0);
        QApplication::processEvents();
        QVERIFY(parts(w).nav_tree_widget->width() >= 280);
        w.resize(1360, 920);
        QApplication::processEvents();
        const double ratio = double(parts(w).result_tree_widget->width()) /
                             double(parts(w).nav_tree_widget->width());
        QVERIFY2(ratio > 2.7 && ratio < 3.3, qPrintable(QString::number(ratio)));
    }

    void style_sheet_is_set_on_the_window_with_rules_in_order() {
        Tembrio w;
        QVERIFY(qApp->styleSheet().isEmpty());
        const QString sheet = w.styleSheet();
        const QStringList selectors{
            "QWidget {",
            "QLineEdit, QListWidget, QTreeWidget, QMessageBox {",
            "QPushButton {",
            "QPushButton:hover {",
            "QPushButton:pressed {",
            "QTreeWidget::item:selected, QListWidget::item:selected {",
            "QLabel {",
            "QSplitter::handle {",
            "QPushButton:checked {"};
        qsizetype last = -1;
        for (const QString& s : selectors) {
            const qsizetype at = sheet.indexOf(s, last + 1);
            QVERIFY2(at > last, qPrintable(s));
            last = at;
        }
        auto rule = [&](const QString& selector) {
            const qsizetype start = sheet.indexOf(selector + " {");
            return sheet.mid(start, sheet.indexOf('}', start) - start);
        };
        QVERIFY(rule("QWidget").contains("background-color: #2f3338;"));
        QVERIFY(rule("QWidget").contains("color: #e6e8eb;"));
        QVERIFY(rule("QWidget").contains("font-size: 13px;"));
        const QString fields = rule("QLineEdit, QListWidget, QTreeWidget, QMessageBox");
        for (const char* p : {"background-color: #3a3f45;", "color: #eef1f4;",
                              "border: 1px solid #555b63;", "border-radius: 8px;",
                              "padding: 6px 8px;"})
            QVERIFY2(fields.contains(QLatin1String(p)), p);
        const QString buttons = rule("QPushButton");
        for (const char* p : {"background-color: #4a5058;", "color: #f3f4f6;",
                              "border: 1px solid #606770;", "border-radius: 8px;",
                              "padding: 8px 12px;"})
            QVERIFY2(buttons.contains(QLatin1String(p)), p);
        QVERIFY(rule("QPushButton:hover").contains("background-color: #565d66;"));
        QVERIFY(rule("QPushButton:pressed").contains("background-color: #434951;"));
        const QString selected = rule("QTreeWidget::item:selected, QListWidget::item:selected");
        QVERIFY(selected.contains("background-color: #616873;"));
        QVERIFY(selected.contains("color: #ffffff;"));
        QVERIFY(rule("QLabel").contains("color: #d9dde2;"));
        // The switches show when they are on.
        QVERIFY(rule("QPushButton:checked").contains("background-color: #2f6f8f;"));
        QVERIFY(!rule("QLabel").contains("background-color"));
        QVERIFY(rule("QSplitter::handle").contains("background-color: #50565e;"));

        // The sheet reaches the children: a label is drawn in its colour.
        w.ensurePolished();
        parts(w).status_label->ensurePolished();
        QCOMPARE(parts(w).status_label->palette().color(QPalette::WindowText), QColor("#d9dde2"));
    }

    // What the sheet does, seen on the widgets: fields and buttons stand out from the window's
    // background, the labels' text has its own colour, and a switch that is on is drawn
    // differently from one that is off.
    void style_sheet_colours_reach_the_widgets_and_an_on_switch_looks_different() {
        Tembrio w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        const tembrio::test::WindowParts p = parts(w);
        const QColor background = w.palette().color(QPalette::Window);
        QCOMPARE(p.path_container->palette().color(QPalette::Window), background);
        QVERIFY(p.search_box->palette().color(QPalette::Base) != background);
        QVERIFY(p.result_tree_widget->palette().color(QPalette::Base) != background);
        QVERIFY(p.status_label->palette().color(QPalette::WindowText) !=
                QApplication::palette().color(QPalette::WindowText));

        QPushButton* ranked = p.ranked_view_button;
        const QImage off = ranked->grab().toImage();
        const QColor off_centre = off.pixelColor(off.width() / 2, 2 * off.height() / 3);
        QVERIFY(off_centre != background);
        ranked->setChecked(true);
        const QImage on = ranked->grab().toImage();
        QVERIFY(on != off);
        // The button's face, away from its text, changes colour.
        QVERIFY(on.pixelColor(4, on.height() / 2) != off.pixelColor(4, off.height() / 2));
        ranked->setChecked(false);
        QCOMPARE(ranked->grab().toImage(), off);
    }

    // Tab from the name's copy button reaches the path box and its copy button with no stop in
    // between that cannot be seen, and every stop of the whole chain is a control in view.
    void tab_stops_are_all_visible_controls() {
        Tembrio w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        const tembrio::test::WindowParts p = parts(w);
        QList<QWidget*> chain;
        QWidget* at = p.copy_name_button;
        for (int i = 0; i < 3; ++i) {
            at = at->nextInFocusChain();
            while (at != nullptr && !(at->focusPolicy() & Qt::TabFocus && at->isVisible() &&
                                      at->isEnabled())) {
                if (at->focusPolicy() & Qt::TabFocus && at->isEnabled() && at != &w &&
                    at->isWindow() == false && !at->isVisible()) {
                    // hidden widgets are skipped by Qt; they are no stop
                }
                at = at->nextInFocusChain();
            }
            chain.append(at);
        }
        QCOMPARE(chain.value(0), static_cast<QWidget*>(p.result_path_box));
        QCOMPARE(chain.value(1), static_cast<QWidget*>(p.copy_path_button));
        // Every widget Tab stops at is one the user sees.
        p.search_box->setFocus();
        QApplication::processEvents();
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first != nullptr);
        QStringList invisible;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == first) break;
            if (now == nullptr) break;
            if (now->visibleRegion().isEmpty() || now->width() < 4 || now->height() < 4) {
                invisible << (now->objectName().isEmpty()
                                  ? QString::fromLatin1(now->metaObject()->className())
                                  : now->objectName());
            }
        }
        QVERIFY2(invisible.isEmpty(), qPrintable(invisible.join(", ")));
    }

    // Beyond its first rules the sheet reaches what the platform would draw light: a table's
    // headers, a disabled button, the focus on a tree, a menu.
    void the_sheet_darkens_headers_menus_and_marks_disabled_and_focused_controls() {
        Tembrio w;
        w.resize(1024, 600);
        auto* table = new QTableWidget(3, 2, &w);
        table->setHorizontalHeaderLabels({QStringLiteral("键"), QStringLiteral("词条")});
        table->setGeometry(10, 10, 300, 150);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        const auto centre_of = [](QWidget* widget) {
            const QImage image = widget->grab().toImage();
            return image.pixelColor(image.width() / 2, image.height() / 2);
        };
        // Headers (columns and row numbers) on a dark ground.
        QVERIFY2(centre_of(table->horizontalHeader()).lightness() < 120,
                 qPrintable(centre_of(table->horizontalHeader()).name()));
        QVERIFY(centre_of(table->verticalHeader()).lightness() < 120);
        QVERIFY(centre_of(table->viewport()).lightness() < 120);

        // A disabled button looks unlike an enabled one.
        QPushButton* button = parts(w).copy_path_button;
        const QImage enabled = button->grab().toImage();
        button->setEnabled(false);
        const QImage disabled = button->grab().toImage();
        QVERIFY(enabled != disabled);
        QVERIFY(disabled.pixelColor(4, disabled.height() / 2) !=
                enabled.pixelColor(4, enabled.height() / 2));
        button->setEnabled(true);

        // The tree with the keyboard focus shows it on its border.
        QTreeWidget* nav = parts(w).nav_tree_widget;
        parts(w).search_box->setFocus();
        QTRY_VERIFY(parts(w).search_box->hasFocus());
        const QImage unfocused = nav->grab().toImage();
        nav->setFocus();
        QTRY_VERIFY(nav->hasFocus());
        const QImage focused = nav->grab().toImage();
        QVERIFY(focused.pixelColor(focused.width() / 2, 0) !=
                unfocused.pixelColor(unfocused.width() / 2, 0));

        // A menu opened over the window is dark too.
        QMenu menu(&w);
        menu.addAction(QStringLiteral("复制名称"));
        menu.ensurePolished();
        QVERIFY(menu.palette().color(QPalette::Window).lightness() < 120);
    }

    void expand_and_collapse_buttons_act_on_every_level_of_the_result_tree_only() {
        Tembrio w;
        // Empty tree: nothing to do, nothing breaks.
        parts(w).expand_all_button->click();
        parts(w).collapse_all_button->click();
        QCOMPARE(parts(w).result_tree_widget->topLevelItemCount(), 0);

        auto* bucket = new QTreeWidgetItem(parts(w).result_tree_widget, {"精准结果（1）"});
        auto* library = new QTreeWidgetItem(bucket, {"Example Orchestra"});
        auto* hit = new QTreeWidgetItem(library, {"Epic Strings Legato"});
        hit->setData(0, Qt::UserRole, "/x/Epic Strings Legato.nki");
        QList<bool> nav_before;
        for (int i = 0; i < parts(w).nav_tree_widget->topLevelItemCount(); ++i)
            nav_before << parts(w).nav_tree_widget->topLevelItem(i)->isExpanded();

        parts(w).collapse_all_button->click();
        QVERIFY(!bucket->isExpanded());
        QVERIFY(!library->isExpanded());
        parts(w).expand_all_button->click();
        QVERIFY(bucket->isExpanded());
        QVERIFY(library->isExpanded());
        parts(w).collapse_all_button->click();
        QVERIFY(!bucket->isExpanded());
        QVERIFY(!library->isExpanded());

        QList<bool> nav_after;
        for (int i = 0; i < parts(w).nav_tree_widget->topLevelItemCount(); ++i)
            nav_after << parts(w).nav_tree_widget->topLevelItem(i)->isExpanded();
        QCOMPARE(nav_after, nav_before);
    }

    void closing_the_window_ends_the_event_loop_with_status_zero() {
        Tembrio w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
