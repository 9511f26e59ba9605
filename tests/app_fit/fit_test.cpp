// The window keeps its size and its panes whatever it is told: long texts, a remembered layout
// that hides a pane, a small screen.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <vector>
#include <QTest>
#include <memory>

#include "common/path_style.h"
#include "app/elided_label.h"
#include "app/prehear.h"
#include "app/result_fill.h"
#include "app/result_tree_widget.h"
#include "app/scan_folder_pane.h"
#include "app/search_pane.h"
#include "app/tembrio_window.h"
#include "app/window_layout.h"
#include "index/index_database.h"
#include "messages/messages.h"
#include "search/dictionary.h"
#include "search/search_hints.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/lock_holder.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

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

// Plays nothing; the test ends a preview as the audio output does when it has played it.
class EndingPlayer final : public PreviewPlayer {
public:
    void play(const QString& file) override { playing = file; }
    void stop() override { playing.clear(); }
    void end_by_itself() {
        playing.clear();
        report_ended();
    }
    QString playing;
};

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
        QVERIFY(QTest::qWaitForWindowExposed(&w, test::WINDOW_WORK_TIMEOUT_MS));
        QApplication::processEvents();
        const QSize size = w.size();
        const QSize minimum = w.minimumSizeHint();

        // Adding a folder of 281 characters names it in the status line.
        const QString folder = long_folder(281);
        fake->next_answers = {folder};
        w.scan_folder_pane().add_path();
        QLabel* status = parts(w).status_label;
        QCOMPARE(status->text(), QStringLiteral("已添加扫描路径：") + tembrio::native_path(folder));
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
        QVERIFY(QTest::qWaitForWindowExposed(&w, test::WINDOW_WORK_TIMEOUT_MS));
        const int minimum_width = w.minimumSizeHint().width();
        parts(w).status_label->setText(
            QStringLiteral("自定义词条文件有误，本次只用内置词典：%1（第 3 行：缺少冒号）")
                .arg(long_folder(200)));
        QApplication::processEvents();
        QCOMPARE(w.minimumSizeHint().width(), minimum_width);
        QVERIFY(w.width() <= qMax(800, minimum_width));
    }

    void pane_sizes_are_mended_to_their_minimums() {
        const struct {
            QList<int> sizes;
            QList<int> minimums;
            QList<int> expected;
        } cases[] = {
            {{650, 230}, {90, 150}, {650, 230}},  // sound: kept
            {{880, 0}, {90, 150}, {730, 150}},    // the lower pane dragged away
            {{0, 880}, {90, 150}, {90, 790}},     // the upper one
            {{100, 100}, {90, 150}, {}},          // cannot hold both minimums
            {{500, 10, 500}, {50, 60, 50}, {450, 60, 500}},  // the first of two as roomy
            {{500}, {50, 60}, {}},
            {{}, {}, {}},
        };
        for (const auto& c : cases) {
            QCOMPARE(mended_pane_sizes(c.sizes, c.minimums), c.expected);
        }
    }

    void the_lower_pane_gives_room_down_to_its_minimum() {
        const struct {
            QList<int> sizes;
            int wanted;
            int lower_minimum;
            QList<int> expected;
        } cases[] = {
            {{400, 200}, 300, 80, {400, 200}},  // room enough: the user's sizes stay
            {{200, 200}, 300, 80, {300, 100}},  // the lower pane gives what is missing
            {{200, 200}, 500, 80, {320, 80}},   // ... but not below its minimum
            {{200, 80}, 500, 80, {200, 80}},    // nothing left to give
            {{200, 60}, 500, 80, {200, 60}},    // below its minimum already: nothing taken
            {{100, 100, 100}, 500, 10, {100, 100, 100}},
        };
        for (const auto& c : cases) {
            QCOMPARE(sizes_giving_room_to_first(c.sizes, c.wanted, c.lower_minimum), c.expected);
        }
    }

    // A scan folder pane made tall (remembered so from a big screen) gives up its height when
    // the window is low, so that the result tree keeps ten rows; the window made tall again
    // keeps the sizes as they then are.
    void a_low_window_takes_the_room_from_the_scan_folders_first() {
        QVERIFY(test::write_bytes(window_layout_file(), "{\"splitter\": [300, 500]}"));
        Tembrio w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, test::WINDOW_WORK_TIMEOUT_MS));
        std::vector<ScoredResult> hits;
        for (int i = 0; i < 50; ++i) {
            ScoredResult hit;
            hit.name = QStringLiteral("Hit %1").arg(i);
            hit.path = QStringLiteral("/lib/Hit %1.nki").arg(i);
            hit.library = QStringLiteral("Library");
            hit.score = 100 - i;
            hits.push_back(hit);
        }
        QSignalSpy shown(&w.result_pane(), &ResultPane::search_shown);
        w.result_pane().show_results(hits, {});
        QVERIFY(!shown.isEmpty() || shown.wait(test::WINDOW_WORK_TIMEOUT_MS));
        w.resize(1024, 600);
        QApplication::processEvents();
        QApplication::processEvents();
        QTreeWidget* tree = parts(w).result_tree_widget;
        int rows = 0;
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            const QRect row = tree->visualItemRect(*it);
            if (row.isValid() && row.top() >= 0 && row.bottom() < tree->viewport()->height()) ++rows;
        }
        QVERIFY2(rows >= 10, qPrintable(QString::number(rows)));
        QWidget* lower = parts(w).path_container;
        QVERIFY(lower->height() >= lower->minimumSizeHint().height());
        QVERIFY(!parts(w).scan_button->visibleRegion().isEmpty());
        // The folder list keeps one line at least, and scrolls.
        QVERIFY(parts(w).path_list->height() >= parts(w).path_list->minimumHeight());

        // At the window's minimum the scan folder pane is at its own.
        w.resize(w.minimumSizeHint());
        QApplication::processEvents();
        QApplication::processEvents();
        QCOMPARE(parts(w).splitter->sizes()[1],
                 lower->minimumSizeHint().expandedTo(lower->minimumSize()).height());
    }

    void a_remembered_layout_that_hides_the_scan_folders_is_mended() {
        for (const QByteArray& sizes : {QByteArray("[900, 0]"), QByteArray("[0, 900]")}) {
            QVERIFY(test::write_bytes(window_layout_file(),
                                      "{\"splitter\": " + sizes + ", \"top_splitter\": [0, 1000]}"));
            Tembrio w;
            w.resize(1360, 920);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w, test::WINDOW_WORK_TIMEOUT_MS));
            QApplication::processEvents();
            const QList<int> shown = parts(w).splitter->sizes();
            QVERIFY2(shown[0] >= parts(w).top_widget->minimumSizeHint().height(),
                     sizes.constData());
            QVERIFY2(shown[1] >= parts(w).path_container->minimumSizeHint().height(),
                     sizes.constData());
            QVERIFY(parts(w).top_splitter->sizes()[0] >= 280);
            for (QWidget* button : {static_cast<QWidget*>(parts(w).add_path_button),
                                    static_cast<QWidget*>(parts(w).scan_button)}) {
                QVERIFY(button->isVisible());
                QVERIFY(!button->visibleRegion().isEmpty());
                QVERIFY(button->height() >= button->minimumSizeHint().height());
            }
        }
    }

    void no_pane_can_be_dragged_away() {
        Tembrio w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, test::WINDOW_WORK_TIMEOUT_MS));
        for (QSplitter* panes : {parts(w).splitter, parts(w).top_splitter}) {
            QVERIFY(!panes->childrenCollapsible());
            const int total = panes->sizes()[0] + panes->sizes()[1];
            for (const QList<int>& asked : {QList<int>{total, 0}, QList<int>{0, total}}) {
                panes->setSizes(asked);
                const QList<int> got = panes->sizes();
                QVERIFY(got[0] > 0 && got[1] > 0);
                for (int i = 0; i < 2; ++i) {
                    const QSize least = panes->widget(i)->minimumSizeHint();
                    QVERIFY(got[i] >= (panes->orientation() == Qt::Vertical ? least.height()
                                                                            : least.width()));
                }
            }
        }
        // What the window remembers then is a layout that shows both panes again.
        const WindowLayout remembered = w.current_layout();
        QVERIFY(remembered.splitter_sizes[1] > 0);
    }

    void a_low_screen_shows_ten_result_rows() {
        Tembrio w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, test::WINDOW_WORK_TIMEOUT_MS));
        std::vector<ScoredResult> hits;
        for (int i = 0; i < 50; ++i) {
            ScoredResult hit;
            hit.name = QStringLiteral("Hit %1").arg(i);
            hit.path = QStringLiteral("/lib/Hit %1.nki").arg(i);
            hit.library = QStringLiteral("Library");
            hit.score = 100 - i;
            hits.push_back(hit);
        }
        QSignalSpy shown(&w.result_pane(), &ResultPane::search_shown);
        w.result_pane().show_results(hits, {});
        QVERIFY(!shown.isEmpty() || shown.wait(test::WINDOW_WORK_TIMEOUT_MS));

        // A 1024 x 600 screen, less a title bar and a frame.
        QVERIFY2(w.minimumSizeHint().height() <= 560,
                 qPrintable(QString::number(w.minimumSizeHint().height())));
        w.resize(1024, 600);
        QApplication::processEvents();
        QCOMPARE(w.size(), QSize(1024, 600));
        QTreeWidget* tree = parts(w).result_tree_widget;
        int rows = 0;
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            const QRect row = tree->visualItemRect(*it);
            if (row.isValid() && row.top() >= 0 && row.bottom() < tree->viewport()->height()) ++rows;
        }
        QVERIFY2(rows >= 10, qPrintable(QString::number(rows)));
        // The scan folders' controls are still there.
        QVERIFY(!parts(w).scan_button->visibleRegion().isEmpty());
        QVERIFY(!parts(w).add_path_button->visibleRegion().isEmpty());
    }

    // Started while another program held the index: once the index is read after all, the scan
    // status names its count instead of "状态：未扫描".
    void the_scan_status_names_the_count_once_a_locked_index_is_read() {
        QFile::remove(DB);
        std::vector<SoundEntry> entries;
        for (int i = 0; i < 332; ++i) {
            entries.push_back({QStringLiteral("Pad %1").arg(i), QStringLiteral("/lib/Pad %1.nki").arg(i),
                               QStringLiteral("Pads")});
        }
        ensure_database(DB);
        replace_sounds(DB, entries);
        auto lock = std::make_unique<test::LockHolder>(DB);
        QVERIFY2(lock->locked(), qPrintable(lock->error()));
        Tembrio w;
        QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未扫描"));
        lock.reset();
        w.search_pane().load_index_in_background();
        QTRY_COMPARE_WITH_TIMEOUT(parts(w).scan_status_label->text(),
                                  QStringLiteral("状态：索引中共有 332 个音色"),
                                  test::WINDOW_WORK_TIMEOUT_MS);
        QFile::remove(DB);
    }

    void the_scan_status_names_the_indexed_count_at_start() {
        QFile::remove(DB);
        {
            Tembrio w;  // makes an empty index
            QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未扫描"));
        }
        for (int count : {1, 811}) {
            std::vector<SoundEntry> entries;
            for (int i = 0; i < count; ++i) {
                entries.push_back({QStringLiteral("Cello %1").arg(i),
                                   QStringLiteral("/lib/Cello %1.nki").arg(i),
                                   QStringLiteral("Cellos")});
            }
            replace_sounds(DB, entries);
            Tembrio w;
            QCOMPARE(parts(w).scan_status_label->text(),
                     QStringLiteral("状态：索引中共有 %1 个音色").arg(count));
            QCOMPARE(parts(w).status_label->text(), QStringLiteral("准备就绪"));
        }
        {
            // An index held by another program: start-up does not wait, and says nothing new.
            test::LockHolder lock(DB);
            QVERIFY2(lock.locked(), qPrintable(lock.error()));
            Tembrio w;
            QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未扫描"));
        }
        {
            // A damaged index: the status line says so, the scan status stays.
            QFile::remove(DB);
            QVERIFY(test::write_bytes(DB, QByteArray(4096, '\x5a')));
            Tembrio w;
            QCOMPARE(parts(w).scan_status_label->text(), QStringLiteral("状态：未扫描"));
            QCOMPARE(parts(w).status_label->text(), MSG_INDEX_DAMAGED);
        }
        QFile::remove(DB);
    }

    void the_prehear_text_follows_the_sound() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        std::vector<ScoredResult> hits;
        for (const QString& name : {QStringLiteral("Stage 73"), QStringLiteral("Felt")}) {
            ScoredResult hit;
            hit.name = name;
            hit.path = root.filePath(name + QStringLiteral(".nki"));
            hit.library = QStringLiteral("Keys");
            hit.score = 10;
            QVERIFY(test::write_bytes(hit.path, "nki"));
            QVERIFY(QDir(root.path()).mkpath(QStringLiteral(".previews")));
            QVERIFY(test::write_bytes(
                root.filePath(QStringLiteral(".previews/") + name + QStringLiteral(".nki.ogg")),
                "OggS"));
            hits.push_back(hit);
        }
        Tembrio w;
        auto owned = std::make_unique<EndingPlayer>();
        EndingPlayer* player = owned.get();
        w.set_preview_player(std::move(owned));
        QSignalSpy shown(&w.result_pane(), &ResultPane::search_shown);
        w.result_pane().show_results(hits, {});
        QVERIFY(!shown.isEmpty() || shown.wait(test::WINDOW_WORK_TIMEOUT_MS));
        QTreeWidget* tree = parts(w).result_tree_widget;
        QLabel* status = parts(w).status_label;
        const auto item = [&](int i) { return find_result_item(tree, hits[i].path); };
        parts(w).prehear_button->setChecked(true);

        // Played to its end.
        tree->setCurrentItem(item(0));
        QVERIFY(!player->playing.isEmpty());
        QCOMPARE(status->text(), QStringLiteral("正在试听：Stage 73"));
        player->end_by_itself();
        QCOMPARE(status->text(), QStringLiteral("试听结束"));
        // Switched off afterwards: the prehear text goes.
        parts(w).prehear_button->setChecked(false);
        QCOMPARE(status->text(), QString());

        // Switched off while it plays: silence and no prehear text.
        parts(w).prehear_button->setChecked(true);
        tree->setCurrentItem(item(1));
        QCOMPARE(status->text(), QStringLiteral("正在试听：Felt"));
        parts(w).prehear_button->setChecked(false);
        QVERIFY(player->playing.isEmpty());
        QCOMPARE(status->text(), QString());

        // Another message since: neither the end nor the switch touch it.
        parts(w).prehear_button->setChecked(true);
        tree->setCurrentItem(item(0));
        QCOMPARE(status->text(), QStringLiteral("正在试听：Stage 73"));
        w.result_pane().copy_result_name();
        QCOMPARE(status->text(), QStringLiteral("已复制名称：Stage 73"));
        player->end_by_itself();
        QCOMPARE(status->text(), QStringLiteral("已复制名称：Stage 73"));
        parts(w).prehear_button->setChecked(false);
        QCOMPARE(status->text(), QStringLiteral("已复制名称：Stage 73"));
    }

    void a_search_that_finds_nothing_suggests_what_to_try() {
        QFile::remove(DB);
        ensure_database(DB);
        replace_sounds(DB, {{QStringLiteral("Solo Violin"), QStringLiteral("/lib/Solo Violin.nki"),
                             QStringLiteral("Strings")}});
        Tembrio w;
        const auto search = [&w](const QString& query) {
            QSignalSpy done(&w, &Tembrio::search_finished);
            w.search_pane().search_sound(query);
            return !done.isEmpty() || done.wait(test::WINDOW_WORK_TIMEOUT_MS);
        };
        QLabel* status = parts(w).status_label;

        QVERIFY(search(QStringLiteral("钢琴")));
        const QStringList hints = search_hints(QStringLiteral("钢琴"), builtin_dictionary());
        QVERIFY(!hints.isEmpty());
        QCOMPARE(status->text(),
                 search_status_text(0, 0) + QStringLiteral("可以试试：") +
                     hints.join(QStringLiteral("、")) + QStringLiteral("。"));

        // A search with hits says only its counts.
        QVERIFY(search(QStringLiteral("小提琴")));
        QVERIFY2(status->text().startsWith(QStringLiteral("搜索完成：精准结果 1 个")),
                 qPrintable(status->text()));
        QVERIFY(!status->text().contains(QStringLiteral("可以试试")));
        QFile::remove(DB);
    }
};

QTEST_MAIN(FitTest)
#include "fit_test.moc"
