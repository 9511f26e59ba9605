// Searching as one types ("即时搜索"), the note of a search that takes long, and the memory
// index the window searches, on real widgets.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/instant_search_rule.h"
#include "app/search_pane.h"
#include "app/search_runner.h"
#include "app/tembrio_window.h"
#include "app/window_layout.h"
#include "index/index_database.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/tree_text.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using namespace tembrio;
using tembrio::test::parts;
using tembrio::test::tree_lines;

namespace {

std::vector<SoundEntry> taiko_rows() {
    return {{QStringLiteral("Taiko Ensemble"), QStringLiteral("D:\\Perc\\Taiko Ensemble.nki"),
             QStringLiteral("Epic Perc")},
            {QStringLiteral("Piano Soft"), QStringLiteral("D:\\Keys\\Piano Soft.nki"),
             QStringLiteral("Keys")}};
}

const QString TAIKO_STATUS = QStringLiteral("搜索完成：精准结果 1 个，其他结果 0 个。");

// Holds the next search on its worker until opened.
struct Gate {
    QSemaphore held{0};
    QSemaphore release{0};
    void hold() {
        held.release();
        release.acquire();
    }
};

}  // namespace

class InstantSearchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tree_;
    std::unique_ptr<Tembrio> window_;

    void make_window() {
        window_ = std::make_unique<Tembrio>();
        window_->set_dialogs(std::make_unique<test::FakeDialogs>());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), test::WINDOW_WORK_TIMEOUT_MS));
    }
    QSignalSpy* started_spy() {
        return new QSignalSpy(&window_->search_pane(), &SearchPane::search_started);
    }
    // Long enough for the pause after typing to have passed several times over.
    static void wait_past_the_pause() { QTest::qWait(4 * SearchPane::INSTANT_SEARCH_DELAY_MS); }

private Q_SLOTS:
    void init() {
        tree_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tree_->isValid());
        QVERIFY(QDir(APP_DIR).removeRecursively());
        ensure_app_dir();
        ensure_database(DB);
        replace_sounds(DB, taiko_rows());
    }
    void cleanup() {
        window_.reset();
        tree_.reset();
    }

    void typing_searches_once_after_the_pause() {
        make_window();
        QVERIFY(parts(window_).instant_search_button->isChecked());
        std::unique_ptr<QSignalSpy> started(started_spy());
        QSignalSpy finished(window_.get(), &Tembrio::search_finished);
        QElapsedTimer since_last_key;
        QTest::keyClicks(parts(window_).search_box, QStringLiteral("taiko"));
        since_last_key.start();
        QCOMPARE(started->count(), 0);  // not at each key
        QVERIFY(finished.wait(test::WINDOW_WORK_TIMEOUT_MS));
        // Coarse timers may fire up to 5 % early.
        QVERIFY(since_last_key.elapsed() >= SearchPane::INSTANT_SEARCH_DELAY_MS * 95 / 100);
        QCOMPARE(started->count(), 1);
        QCOMPARE(parts(window_).status_label->text(), TAIKO_STATUS);
        QCOMPARE(tree_lines(parts(window_).result_tree_widget).value(2),
                 QStringLiteral("    Taiko Ensemble => D:\\Perc\\Taiko Ensemble.nki"));
        wait_past_the_pause();
        QCOMPARE(started->count(), 1);
    }

    void switched_off_typing_never_searches_and_enter_does() {
        make_window();
        parts(window_).instant_search_button->click();
        QVERIFY(!parts(window_).instant_search_button->isChecked());
        std::unique_ptr<QSignalSpy> started(started_spy());
        QTest::keyClicks(parts(window_).search_box, QStringLiteral("taiko"));
        wait_past_the_pause();
        QCOMPARE(started->count(), 0);
        QCOMPARE(parts(window_).result_tree_widget->topLevelItemCount(), 0);
        QCOMPARE(parts(window_).status_label->text(), QStringLiteral("准备就绪"));
        // Emptying the box, switched off, leaves everything as it is too.
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        }));
        QCOMPARE(parts(window_).status_label->text(), TAIKO_STATUS);
        parts(window_).search_box->selectAll();
        QTest::keyClick(parts(window_).search_box, Qt::Key_Backspace);
        wait_past_the_pause();
        QCOMPARE(parts(window_).result_tree_widget->topLevelItemCount(), 2);
        QCOMPARE(parts(window_).status_label->text(), TAIKO_STATUS);
    }

    // One Latin letter would match much of a large index: it waits for a second one (or for
    // Enter); one Chinese character is a word already.
    void one_latin_letter_does_not_search_and_enter_does() {
        make_window();
        std::unique_ptr<QSignalSpy> started(started_spy());
        QTest::keyClicks(parts(window_).search_box, QStringLiteral("t"));
        wait_past_the_pause();
        QCOMPARE(started->count(), 0);
        QCOMPARE(parts(window_).result_tree_widget->topLevelItemCount(), 0);
        // A second letter typed, then taken back: the search due for "ta" is dropped.
        QTest::keyClicks(parts(window_).search_box, QStringLiteral("a"));
        QTest::keyClick(parts(window_).search_box, Qt::Key_Backspace);
        wait_past_the_pause();
        QCOMPARE(started->count(), 0);
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        }));
        QCOMPARE(started->count(), 1);

        parts(window_).search_box->clear();
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            // Typed as an input method commits it: one key event carrying the character.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("鼓"));
            QApplication::sendEvent(parts(window_).search_box, &key);
        }));
        QCOMPARE(started->count(), 2);
    }

    void the_rule_for_enough_text() {
        const struct {
            QString text;
            bool enough;
        } cases[] = {
            {"a", false},   {" a ", false},       {"a-", false},     {"8", false},  {"ab", true},
            {"a b", true},  {"a8", true},         {"鼓", true},      {" 鼓", true}, {"ｐ", false},
            {"ｐａ", true}, {"\U00020000", true}, {"\u00e9t", true}, {"--", false}, {"", false},
        };
        for (const auto& c : cases) {
            QVERIFY2(enough_for_instant_search(c.text) == c.enough, qPrintable(c.text));
        }
    }

    void enter_searches_at_once_and_the_pending_search_is_dropped() {
        make_window();
        std::unique_ptr<QSignalSpy> started(started_spy());
        QSignalSpy finished(window_.get(), &Tembrio::search_finished);
        QTest::keyClicks(parts(window_).search_box, QStringLiteral("taiko"));
        QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        QCOMPARE(started->count(), 1);  // now, not after the pause
        QVERIFY(finished.count() == 1 || finished.wait(test::WINDOW_WORK_TIMEOUT_MS));
        wait_past_the_pause();
        QCOMPARE(started->count(), 1);
        QCOMPARE(finished.count(), 1);
    }

    void clearing_the_box_clears_the_results_without_a_message() {
        make_window();
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            QTest::keyClicks(parts(window_).search_box, QStringLiteral("taiko"));
        }));
        QTreeWidget* tree = parts(window_).result_tree_widget;
        tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
        QCOMPARE(parts(window_).result_name_box->text(), QStringLiteral("Taiko Ensemble"));
        parts(window_).search_box->selectAll();
        QTest::keyClick(parts(window_).search_box, Qt::Key_Backspace);
        QCOMPARE(tree->topLevelItemCount(), 0);
        QVERIFY(parts(window_).result_name_box->text().isEmpty());
        QVERIFY(parts(window_).result_path_box->text().isEmpty());
        wait_past_the_pause();
        // Nothing said, and the cleared search's status is gone with its results.
        QCOMPARE(parts(window_).status_label->text(), QString());
        QCOMPARE(tree->topLevelItemCount(), 0);

        // Typing again searches again.
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            QTest::keyClicks(parts(window_).search_box, QStringLiteral("piano"));
        }));
        QCOMPARE(parts(window_).status_label->text(),
                 QStringLiteral("搜索完成：精准结果 1 个，其他结果 0 个。"));
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Keys"));
    }

    void an_input_methods_uncommitted_text_never_searches() {
        make_window();
        QLineEdit* box = parts(window_).search_box;
        box->setFocus();
        std::unique_ptr<QSignalSpy> started(started_spy());
        for (const QString& preedit : {QStringLiteral("tai"), QStringLiteral("taiko")}) {
            QInputMethodEvent composing(preedit, {});
            QApplication::sendEvent(box, &composing);
        }
        wait_past_the_pause();
        QCOMPARE(started->count(), 0);
        QVERIFY(box->text().isEmpty());

        QSignalSpy finished(window_.get(), &Tembrio::search_finished);
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("taiko"));
        QApplication::sendEvent(box, &committed);
        QVERIFY(finished.wait(test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(started->count(), 1);
        QCOMPARE(parts(window_).status_label->text(), TAIKO_STATUS);
    }

    void a_slow_search_says_it_is_searching_until_its_own_status() {
        make_window();
        Gate gate;
        window_->search_runner().set_worker_hook([&gate](const QString&) { gate.hold(); });
        QSignalSpy finished(window_.get(), &Tembrio::search_finished);
        parts(window_).search_box->setText(QStringLiteral("taiko"));
        QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        QVERIFY(gate.held.tryAcquire(1, test::WINDOW_WORK_TIMEOUT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(parts(window_).status_label->text(), QStringLiteral("正在搜索…"),
                                  test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(finished.count(), 0);
        gate.release.release();
        QVERIFY(finished.wait(test::WINDOW_WORK_TIMEOUT_MS));
        QCOMPARE(parts(window_).status_label->text(), TAIKO_STATUS);
        window_->search_runner().set_worker_hook({});
        wait_past_the_pause();
        QCOMPARE(parts(window_).status_label->text(), TAIKO_STATUS);  // not said again
    }

    void the_switch_is_remembered_and_an_old_file_means_on() {
        {
            make_window();
            parts(window_).instant_search_button->click();
            QVERIFY(!load_window_layout(window_layout_file()).instant_search);
            window_.reset();
        }
        make_window();
        QVERIFY(!parts(window_).instant_search_button->isChecked());
        parts(window_).instant_search_button->click();
        QVERIFY(load_window_layout(window_layout_file()).instant_search);
        window_.reset();

        QVERIFY(test::write_bytes(window_layout_file(), QByteArray(R"({"ranked_view": true})")));
        QVERIFY(load_window_layout(window_layout_file()).instant_search);
        QVERIFY(test::write_bytes(window_layout_file(), QByteArray(R"({"instant_search": 0})")));
        QVERIFY(load_window_layout(window_layout_file()).instant_search);
        QVERIFY(
            test::write_bytes(window_layout_file(), QByteArray(R"({"instant_search": false})")));
        make_window();
        QVERIFY(!parts(window_).instant_search_button->isChecked());
        QVERIFY(layout_to_json(WindowLayout{})["instant_search"] == nlohmann::json(true));
    }

    void a_search_after_a_scan_finds_the_new_rows() {
        const QString root = tree_->filePath(QStringLiteral("Libraries"));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(test::write_bytes(root + QStringLiteral("/Taiko Pack/Taiko Hit %1.nki").arg(i),
                                      QByteArray()));
        }
        write_scan_folders(PATH_FILE, {root});
        make_window();
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            QTest::keyClicks(parts(window_).search_box, QStringLiteral("taiko"));
        }));
        QCOMPARE(parts(window_).status_label->text(), TAIKO_STATUS);

        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::scan_finished,
                                   [&] { parts(window_).scan_button->click(); }));
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        }));
        QCOMPARE(parts(window_).status_label->text(),
                 QStringLiteral("搜索完成：精准结果 3 个，其他结果 0 个。"));
    }
};

QTEST_MAIN(InstantSearchTest)
#include "instant_search_test.moc"
