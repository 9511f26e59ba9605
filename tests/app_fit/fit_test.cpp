// The window keeps its size and its panes whatever it is told: long texts, a remembered layout
// that hides a pane, a small screen.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <memory>

#include "app/elided_label.h"
#include "app/scan_folder_pane.h"
#include "app/tembrio_window.h"
#include "app/window_layout.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/window_parts.h"

using tembrio::test::parts;

using namespace tembrio;

namespace {

// A folder path of `length` characters, as a user's deep library folder can be.
QString long_folder(int length) {
    QString path = QStringLiteral("/home/user/Native Instruments/Libraries");
    int part = 0;
    while (path.size() < length) path += QStringLiteral("/Folder %1").arg(++part);
    return path.left(length);
}

}  // namespace

class FitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ensure_app_dir(); }
    void init() {
        QFile::remove(window_layout_file());
        QFile::remove(PATH_FILE);
    }

    void long_status_texts_change_no_size() {
        Tembrio w;
        auto dialogs = std::make_unique<test::FakeDialogs>();
        test::FakeDialogs* fake = dialogs.get();
        w.set_dialogs(std::move(dialogs));
        w.resize(1360, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QApplication::processEvents();
        const QSize size = w.size();
        const QSize minimum = w.minimumSizeHint();

        // Adding a folder of 281 characters names it in the status line.
        const QString folder = long_folder(281);
        fake->next_answers = {folder};
        w.scan_folder_pane().add_path();
        QLabel* status = parts(w).status_label;
        QCOMPARE(status->text(), QStringLiteral("已添加扫描路径：") + folder);
        const QString long_text = QString(300, QChar(u'字'));
        parts(w).scan_status_label->setText(long_text);
        QApplication::processEvents();
        QCOMPARE(w.size(), size);
        QCOMPARE(w.minimumSizeHint(), minimum);
        QVERIFY(status->width() <= w.width());

        // The whole text stays the label's text and is its tooltip while shortened.
        for (QLabel* label : {status, parts(w).scan_status_label}) {
            auto* elided = qobject_cast<ElidedLabel*>(label);
            QVERIFY(elided != nullptr);
            label->repaint();
            QVERIFY(elided->elided());
            QVERIFY(elided->shown_text().contains(QChar(u'…')));
            QCOMPARE(label->toolTip(), label->text());
        }
        QCOMPARE(parts(w).scan_status_label->text(), long_text);

        // A text that fits is shown whole, without a tooltip.
        status->setText(QStringLiteral("准备就绪"));
        status->repaint();
        QCOMPARE(qobject_cast<ElidedLabel*>(status)->shown_text(), QStringLiteral("准备就绪"));
        QVERIFY(status->toolTip().isEmpty());
    }

    void a_narrow_window_is_not_widened_by_a_long_message() {
        Tembrio w;
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int minimum_width = w.minimumSizeHint().width();
        parts(w).status_label->setText(
            QStringLiteral("自定义词条文件有误，本次只用内置词典：%1（第 3 行：缺少冒号）")
                .arg(long_folder(200)));
        QApplication::processEvents();
        QCOMPARE(w.minimumSizeHint().width(), minimum_width);
        QVERIFY(w.width() <= qMax(800, minimum_width));
    }
};

QTEST_MAIN(FitTest)
#include "fit_test.moc"
