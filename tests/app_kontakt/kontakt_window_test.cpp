// The window's Kontakt hand-off: choosing the executable, and loading from the button and from a
// double click, with every outcome in order (status text first, then the box).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <chrono>
#include <memory>
#include <optional>

#include "app/tembrio_window.h"
#include "common/path_style.h"
#include "kontakt/kontakt_locator.h"
#include "settings/settings.h"
#include "tests/kontakt/kontakt_test_support.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using tembrio::test::parts;

using tembrio::KONTAKT_CONFIG_FILE;
using tembrio::KONTAKT_EXE_VARIABLE;
using tembrio::Tembrio;
using tembrio::test::FakeDialogs;
using tembrio::test::ScopedEnv;

namespace {

// Box and status texts are compared word for word, so a change of wording in the window has to be
// made here as well.
const QString NO_KONTAKT_BOX = QStringLiteral(
    "未检测到 Kontakt 可执行文件。\n\n请先点击“设置 Kontakt 路径”，手动选择 Kontakt 的程序文件；\n"
    "也可以设置环境变量 TEMBRIO_KONTAKT_EXE。");
// The status line and the box say the same thing but differ in the final full stop, hence two
// constants.
const QString MISSING_STATUS = QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描");
const QString MISSING_BOX = QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描。");

// A double click as the platform delivers it: press, release, press, double click, release.
// (QTest::mouseDClick alone sends only the double-click event, which an item view ignores
// without the press before it.)
void double_click(QTreeWidget* tree, QTreeWidgetItem* item) {
    // An item view takes mouse events on its viewport, and visualItemRect() gives viewport
    // coordinates. Sent to the tree itself, the clicks would not land on the item.
    QWidget* viewport = tree->viewport();
    // The item needs a real place on screen: the window shown and its parents expanded. Otherwise
    // the rectangle is empty and its centre hits nothing.
    const QPoint centre = tree->visualItemRect(item).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, centre);
}

// A window with the fake dialog seam; every box records the status line as it was when the box
// opened.
struct Window {
    // Installs the dialogs before a test can act, so no real box opens and blocks the run.
    Window() {
        auto fake = std::make_unique<FakeDialogs>();
        // Kept before the move, since the window owns the dialogs afterwards. Tests use it to
        // queue answers and to read what was shown.
        dialogs = fake.get();
        window.set_dialogs(std::move(fake));
        // Runs as each box opens and notes the status text of that moment. That is how the tests
        // prove the order: a text written after the box would be missing from `status_at_box`. The
        // callback holds `this`, so a Window must stay where it was made.
        dialogs->on_show = [this](const FakeDialogs::Shown&) {
            status_at_box.append(parts(window).status_label->text());
        };
    }

    // bucket → library → one result item, as the search shows a hit.
    QTreeWidgetItem* add_hit(const QString& name, const QString& path) {
        // Each call builds a bucket and a library of its own, so two hits never share a group. The
        // tree owns the bucket and every item owns its children, so nothing is deleted by hand.
        auto* bucket = new QTreeWidgetItem(QStringList{QStringLiteral("精准结果（1）")});
        parts(window).result_tree_widget->addTopLevelItem(bucket);
        auto* library = new QTreeWidgetItem(bucket, QStringList{QStringLiteral("Lush Ensemble")});
        auto* hit = new QTreeWidgetItem(library, QStringList{name});
        // The path sits under UserRole in column 0, where the load looks for it. The bucket and
        // the library get none, which marks them as groups.
        hit->setData(0, Qt::UserRole, path);
        // Expanding works only on items already in a tree, so it comes after the bucket has been
        // added.
        bucket->setExpanded(true);
        library->setExpanded(true);
        return hit;
    }

    Tembrio window;
    // Not owned: it points into `window` and is valid as long as the window keeps its dialogs.
    FakeDialogs* dialogs = nullptr;
    QStringList status_at_box;
};

}  // namespace

class KontaktWindowTest : public QObject {
    Q_OBJECT

private:
    // Valid only between init() and cleanup(), while `root_` exists.
    QString at(const QString& relative) const { return QDir(root_->path()).filePath(relative); }

    // An instrument file whose path holds spaces, Chinese characters and both separators; the
    // empty text when it cannot be written.
    QString make_instrument() const {
        // The backslash separates folders on Windows but is an ordinary character of a folder name
        // elsewhere, so the same text tries a different difficulty on each system.
        const QString path = at(QStringLiteral("音色 库/Strings\\Legato/暖 弦 Pad.nki"));
        return tembrio::test::write_bytes(path, "nki") ? path : QString();
    }

    std::unique_ptr<QTemporaryDir> root_;
    // Held as members so that the variables stay unset for the whole test and not just until
    // init() returns.
    std::unique_ptr<ScopedEnv> exe_env_;
    std::unique_ptr<ScopedEnv> pf_env_;
    std::unique_ptr<ScopedEnv> pf86_env_;

private Q_SLOTS:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        // Unset, not empty: a Kontakt installed on the machine running the tests must not be found
        // through these variables.
        exe_env_ = std::make_unique<ScopedEnv>(KONTAKT_EXE_VARIABLE, std::nullopt);
        pf_env_ = std::make_unique<ScopedEnv>("ProgramFiles", std::nullopt);
        pf86_env_ = std::make_unique<ScopedEnv>("ProgramFiles(x86)", std::nullopt);
        QFile::remove(KONTAKT_CONFIG_FILE);
        // One test puts a folder where the temporary settings file belongs. Left behind, it would
        // make later saves fail, so it is removed before and after each test, also in case a run
        // was broken off.
        QDir(KONTAKT_CONFIG_FILE + QStringLiteral(".tmp")).removeRecursively();
    }

    // Qt Test calls this after a failed test too, so the tests can leave at the first failed check
    // without tidying up.
    void cleanup() {
        QFile::remove(KONTAKT_CONFIG_FILE);
        QDir(KONTAKT_CONFIG_FILE + QStringLiteral(".tmp")).removeRecursively();
        exe_env_.reset();
        pf_env_.reset();
        pf86_env_.reset();
        root_.reset();
    }

    // --- Loading ---

    void button_without_current_item() {
        Window w;
        w.add_hit(QStringLiteral("Cello"), make_instrument());
        // add_hit() selects nothing. This confirms the starting point, since a current item would
        // turn the click into a real load.
        QVERIFY(parts(w.window).result_tree_widget->currentItem() == nullptr);
        QTest::mouseClick(parts(w.window).open_button, Qt::LeftButton);
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("请先选择一个音色"));
        QVERIFY(w.dialogs->shown.empty());
    }

    void button_on_group_items() {
        Window w;
        QTreeWidgetItem* hit = w.add_hit(QStringLiteral("Cello"), make_instrument());
        // First the bucket, then the library: both kinds of group must be turned down.
        for (QTreeWidgetItem* header : {hit->parent()->parent(), hit->parent()}) {
            // Cleared in each pass, or the message of the first group would still be there to
            // satisfy the check for the second.
            parts(w.window).status_label->clear();
            // A header as current item empties the details; the load must not fill them.
            parts(w.window).result_tree_widget->setCurrentItem(header);
            // A marker put in after the selection, because selecting the header empties the box.
            // If the load filled or cleared the details, the marker would be gone.
            parts(w.window).result_name_box->setText(QStringLiteral("shown before"));
            w.window.result_pane().open_kontakt();
            QCOMPARE(parts(w.window).status_label->text(),
                     QStringLiteral("请选择具体音色，不要选分组目录"));
            // The details are left as they were: nothing was loaded.
            QCOMPARE(parts(w.window).result_name_box->text(), QStringLiteral("shown before"));
        }
        QVERIFY(w.dialogs->shown.empty());
    }

    void double_click_on_group_only_expands_and_collapses() {
        Window w;
        QTreeWidgetItem* hit = w.add_hit(QStringLiteral("Cello"), make_instrument());
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QTreeWidget* tree = parts(w.window).result_tree_widget;

        // The first double click collapses the group and the second opens it again, which also
        // leaves the library visible and clickable when the bucket's turn comes.
        for (QTreeWidgetItem* header : {hit->parent(), hit->parent()->parent()}) {
            QVERIFY(header->isExpanded());
            double_click(tree, header);
            QVERIFY(!header->isExpanded());
            double_click(tree, header);
            QVERIFY(header->isExpanded());
        }
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("准备就绪"));
        QVERIFY(w.dialogs->shown.empty());

        // Called directly, too: nothing happens.
        w.window.result_pane().double_load(hit->parent());
        // The text from start-up is still there, so neither the clicks nor the direct call wrote a
        // message.
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("准备就绪"));
        QVERIFY(w.dialogs->shown.empty());
    }

    void missing_instrument_file_starts_nothing_and_fills_details() {
        const QString calls = at(QStringLiteral("calls"));
        const QString fake = at(QStringLiteral("Kontakt 8.exe"));
        QVERIFY(tembrio::test::write_call_recorder(fake, calls));
        // A working executable is in place, so the absent instrument file is the one thing that
        // can stop this load.
        ScopedEnv exe(KONTAKT_EXE_VARIABLE, fake);

        Window w;
        const QString gone = at(QStringLiteral("deleted since the scan/Gone Pad.nki"));
        QTreeWidgetItem* hit = w.add_hit(QStringLiteral("Gone Pad"), gone);
        parts(w.window).result_tree_widget->setCurrentItem(hit);
        w.window.result_pane().open_kontakt();

        QCOMPARE(parts(w.window).status_label->text(), MISSING_STATUS);
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(w.dialogs->shown.size(), size_t(1));
        QCOMPARE(w.dialogs->shown[0].kind, QStringLiteral("warning"));
        QCOMPARE(w.dialogs->shown[0].title, QStringLiteral("加载失败"));
        QCOMPARE(w.dialogs->shown[0].text, MISSING_BOX);
        QCOMPARE(w.dialogs->shown[0].parent, &w.window);
        // One entry, equal to the final status: the line was written before the box opened and not
        // changed after it.
        QCOMPARE(w.status_at_box, QStringList{MISSING_STATUS});
        // The details are filled even though the load failed, so the user can see which file is
        // meant.
        QCOMPARE(parts(w.window).result_name_box->text(), QStringLiteral("Gone Pad"));
        QCOMPARE(parts(w.window).result_path_box->text(), tembrio::native_path(gone));

        // A load that does start a process afterwards is the only one the fake ever records.
        const QString present = make_instrument();
        QTreeWidgetItem* other = w.add_hit(QStringLiteral("暖 弦 Pad"), present);
        w.window.result_pane().double_load(other);
        // The started program writes its record in its own time, so the test waits for it and does
        // not look just once.
        QTRY_VERIFY_WITH_TIMEOUT(!tembrio::test::call_files(calls).isEmpty(),
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        const QStringList files = tembrio::test::call_files(calls);
        // Had the failed load started the program as well, there would be two records here.
        QCOMPARE(files.size(), 1);
        QCOMPARE(tembrio::test::read_lines(files[0]),
                 (QStringList{QStringLiteral("1"), tembrio::test::kontakt_argument_for(present)}));
    }

    void folder_in_place_of_instrument_counts_as_missing() {
        Window w;
        // A folder with an instrument's name: it exists, so a mere test for existence would let it
        // through to Kontakt.
        const QString folder = at(QStringLiteral("Pad.nki"));
        QVERIFY(QDir().mkpath(folder));
        w.window.result_pane()._launch_kontakt_with_path(folder, QStringLiteral("Pad"));
        QCOMPARE(parts(w.window).status_label->text(), MISSING_STATUS);
        QCOMPARE(w.status_at_box, QStringList{MISSING_STATUS});
    }

    void no_executable_found() {
        // init() has unset the variables and removed the saved setting, so no source is left to
        // name an executable.
        Window w;
        QTreeWidgetItem* hit = w.add_hit(QStringLiteral("暖 弦 Pad"), make_instrument());
        parts(w.window).result_tree_widget->setCurrentItem(hit);
        w.window.result_pane().open_kontakt();

        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("未检测到 Kontakt"));
        QCOMPARE(w.status_at_box, QStringList{QStringLiteral("未检测到 Kontakt")});
        QCOMPARE(w.dialogs->shown.size(), size_t(1));
        QCOMPARE(w.dialogs->shown[0].kind, QStringLiteral("warning"));
        QCOMPARE(w.dialogs->shown[0].title, QStringLiteral("加载失败"));
        QCOMPARE(w.dialogs->shown[0].text, NO_KONTAKT_BOX);
        // The instrument itself exists, and its details are filled although there was no program
        // to send it to.
        QCOMPARE(parts(w.window).result_name_box->text(), QStringLiteral("暖 弦 Pad"));
    }

    void executable_that_cannot_be_run() {
        const QString exe = at(QStringLiteral("Kontakt 8.exe"));
#ifdef _WIN32
        // Windows has no execute bit: a file that is no program.
        QVERIFY(tembrio::test::write_bytes(exe, QByteArray("MZ\x90\x00\x03", 5)));
#else
        // No execute bit at all: not even root may run it.
        QVERIFY(tembrio::test::write_bytes(exe, "#!/bin/sh\nexit 0\n"));
        // Taken away after writing. The file can still be found, so the failure comes from
        // starting it and not from looking for it.
        QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner));
#endif
        ScopedEnv env(KONTAKT_EXE_VARIABLE, exe);

        Window w;
        QTreeWidgetItem* hit = w.add_hit(QStringLiteral("暖 弦 Pad"), make_instrument());
        parts(w.window).result_tree_widget->setCurrentItem(hit);
        w.window.result_pane().open_kontakt();

        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("发送到 Kontakt 失败"));
        QCOMPARE(w.status_at_box, QStringList{QStringLiteral("发送到 Kontakt 失败")});
        QCOMPARE(w.dialogs->shown.size(), size_t(1));
        QCOMPARE(w.dialogs->shown[0].kind, QStringLiteral("warning"));
        QCOMPARE(w.dialogs->shown[0].title, QStringLiteral("加载失败"));
        // The reason comes from the system and differs between platforms, so its words are not
        // fixed here. The next check makes sure the box gives more than the general failure
        // sentence.
        QVERIFY(!w.dialogs->shown[0].text.trimmed().isEmpty());
        QVERIFY(w.dialogs->shown[0].text != QStringLiteral("调用 Kontakt 失败。"));
    }

    void button_loads_current_item() {
        const QString out = at(QStringLiteral("received.txt"));
        const QString base = at(QStringLiteral("Program Files"));
        QVERIFY(tembrio::test::write_argument_recorder(
            base + QStringLiteral("/Native Instruments/Kontakt 8/Kontakt.exe"), out));
        // Replaces the unset value from init() for this test. As a local it ends with the test,
        // before cleanup() runs.
        ScopedEnv pf("ProgramFiles", base);

        Window w;
        const QString instrument = make_instrument();
        QTreeWidgetItem* hit = w.add_hit(QStringLiteral("暖 弦 Pad"), instrument);
        parts(w.window).result_tree_widget->setCurrentItem(hit);
        QTest::mouseClick(parts(w.window).open_button, Qt::LeftButton);

        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("已发送到 Kontakt：暖 弦 Pad"));
        QVERIFY(w.dialogs->shown.empty());
        QCOMPARE(parts(w.window).result_name_box->text(), QStringLiteral("暖 弦 Pad"));
        QCOMPARE(parts(w.window).result_path_box->text(), tembrio::native_path(instrument));
        // The status is set as soon as the program has been started, while its record may appear
        // later, hence the wait here and not above.
        QVERIFY(tembrio::test::wait_for_file(out));
        // The second line is the argument that arrived. Compared whole, it shows that the spaces
        // and Chinese characters of the path came through as one argument.
        QCOMPARE(
            tembrio::test::read_lines(out),
            (QStringList{QStringLiteral("1"), tembrio::test::kontakt_argument_for(instrument)}));
    }

    void double_click_loads_result_item() {
        const QString out = at(QStringLiteral("received.txt"));
        const QString fake = at(tembrio::test::program_file_name(QStringLiteral("bin/kontakt")));
        QVERIFY(tembrio::test::write_argument_recorder(fake, out));
        // Blanks around the value, as left by a careless entry, must be trimmed: with them the
        // path would name no file.
        ScopedEnv env(KONTAKT_EXE_VARIABLE, QStringLiteral("  ") + fake + QStringLiteral(" "));

        Window w;
        const QString instrument = make_instrument();
        QTreeWidgetItem* hit = w.add_hit(QStringLiteral("暖 弦 Pad"), instrument);
        // The window has to be on screen, because the double click is aimed at the item's drawn
        // rectangle.
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QTreeWidget* tree = parts(w.window).result_tree_widget;
        double_click(tree, hit);

        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("已发送到 Kontakt：暖 弦 Pad"));
        QVERIFY(w.dialogs->shown.empty());
        QCOMPARE(parts(w.window).result_path_box->text(), tembrio::native_path(instrument));
        QVERIFY(tembrio::test::wait_for_file(out));
        QCOMPARE(
            tembrio::test::read_lines(out),
            (QStringList{QStringLiteral("1"), tembrio::test::kontakt_argument_for(instrument)}));
    }

    // One launch per intent: the same file again within two seconds of its last start starts
    // nothing, by any road; another file does start, and so does the same file once the two
    // seconds are over. The guard's clock is the test's.
    void a_quick_second_load_of_the_same_file_starts_nothing() {
        const QString calls = at(QStringLiteral("calls"));
        const QString fake = at(QStringLiteral("bin/kontakt"));
        QVERIFY(tembrio::test::write_call_recorder(fake, calls));
        ScopedEnv env(KONTAKT_EXE_VARIABLE, fake);

        Window w;
        tembrio::LaunchGuard::Clock::time_point now{};
        // The guard reads `now` through the reference at each check, so moving the variable moves
        // its time. The test covers seconds without waiting for them.
        w.window.launch_guard().set_clock([&now] { return now; });
        const QString pad = make_instrument();
        const QString cello = at(QStringLiteral("Cello.nki"));
        QVERIFY(tembrio::test::write_bytes(cello, "nki"));
        QTreeWidgetItem* pad_hit = w.add_hit(QStringLiteral("暖 弦 Pad"), pad);
        QTreeWidgetItem* cello_hit = w.add_hit(QStringLiteral("Cello"), cello);
        const QString sent_pad = QStringLiteral("已发送到 Kontakt：暖 弦 Pad");
        const QString refused_pad = QStringLiteral("刚刚已发送到 Kontakt：暖 弦 Pad，未重复启动");

        // The first start, at time 0, from which the two seconds run.
        w.window.result_pane().double_load(pad_hit);
        QCOMPARE(parts(w.window).status_label->text(), sent_pad);
        QTRY_COMPARE_WITH_TIMEOUT(tembrio::test::call_files(calls).size(), 1,
                                  tembrio::test::WINDOW_WORK_TIMEOUT_MS);

        // At 1999 ms the file is one millisecond short of being allowed again.
        now += std::chrono::milliseconds(1999);
        w.window.result_pane().double_load(pad_hit);
        QCOMPARE(parts(w.window).status_label->text(), refused_pad);
        // The same load by the button's road: the guard sits behind both ways and not in the
        // double click alone.
        parts(w.window).result_tree_widget->setCurrentItem(pad_hit);
        w.window.result_pane().open_kontakt();
        QCOMPARE(parts(w.window).status_label->text(), refused_pad);
        // A refusal is told in the status line alone; a box would interrupt a user who merely
        // clicked too fast.
        QVERIFY(w.dialogs->shown.empty());

        // Still at 1999 ms, but the guard compares the file, so another instrument is not held
        // back.
        w.window.result_pane().double_load(cello_hit);
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("已发送到 Kontakt：Cello"));

        // At exactly 2000 ms the load is allowed, so the limit itself is no longer refused. It
        // also shows that the refused tries at 1999 ms did not start the two seconds afresh.
        now += std::chrono::milliseconds(1);  // two seconds after the first start
        w.window.result_pane().double_load(pad_hit);
        QCOMPARE(parts(w.window).status_label->text(), sent_pad);
        // Within two seconds of that start, refused again.
        now += std::chrono::milliseconds(1500);
        // The clock stands at 3500 ms, long past the first start but only 1500 after the one at
        // 2000. The guard therefore counts from the latest start.
        w.window.result_pane().double_load(pad_hit);
        QCOMPARE(parts(w.window).status_label->text(), refused_pad);

        // Three starts out of six tries: the pad at 0 ms, the cello at 1999 and the pad at 2000.
        QTRY_COMPARE_WITH_TIMEOUT(tembrio::test::call_files(calls).size(), 3,
                                  tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QStringList started;
        for (const QString& file : tembrio::test::call_files(calls)) {
            // value() gives an empty text for a record without a second line, so a broken record
            // fails the comparison below and does not crash the test.
            started << tembrio::test::read_lines(file).value(1);
        }
        // The programs run side by side and their records come in no fixed order, so both lists
        // are sorted before they are compared.
        started.sort();
        QStringList expected{tembrio::test::kontakt_argument_for(pad),
                             tembrio::test::kontakt_argument_for(pad),
                             tembrio::test::kontakt_argument_for(cello)};
        expected.sort();
        QCOMPARE(started, expected);
    }

    // Enter held down sends repeated presses: only the first loads, however long it is held
    // (past the two seconds of the guard too); a new press loads again.
    void holding_enter_loads_once() {
        const QString calls = at(QStringLiteral("calls"));
        const QString fake = at(QStringLiteral("bin/kontakt"));
        QVERIFY(tembrio::test::write_call_recorder(fake, calls));
        ScopedEnv env(KONTAKT_EXE_VARIABLE, fake);

        Window w;
        // A clock under the test's control, so that a key held for four seconds takes no real
        // time.
        tembrio::LaunchGuard::Clock::time_point now{};
        w.window.launch_guard().set_clock([&now] { return now; });
        QTreeWidgetItem* hit = w.add_hit(QStringLiteral("暖 弦 Pad"), make_instrument());
        QTreeWidget* tree = parts(w.window).result_tree_widget;
        tree->setCurrentItem(hit);
        // Builds the key event by hand, because the auto-repeat flag is what tells a held key from
        // a new press. sendEvent() delivers it at once, so the status can be read straight after.
        const auto press = [tree](bool repeated) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                          repeated);
            QApplication::sendEvent(tree, &key);
        };
        const QString sent = QStringLiteral("已发送到 Kontakt：暖 弦 Pad");
        press(false);
        QCOMPARE(parts(w.window).status_label->text(), sent);
        // Emptied so that whatever the repeats write, a load or a refusal, shows up.
        parts(w.window).status_label->clear();
        // Forty steps of 100 ms make four seconds. From the twentieth repeat on, at 2000 ms, the
        // guard would allow a load, so after that it is the repeat flag alone that prevents one.
        for (int i = 0; i < 40; ++i) {
            now += std::chrono::milliseconds(100);
            press(true);
        }
        // Still empty: repeats are dropped without even the message of a refused load.
        QCOMPARE(parts(w.window).status_label->text(), QString());
        // One record after the whole hold, the one from the first press.
        QTRY_COMPARE_WITH_TIMEOUT(tembrio::test::call_files(calls).size(), 1,
                                  tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        press(false);  // a new press, four seconds on
        QCOMPARE(parts(w.window).status_label->text(), sent);
        QTRY_COMPARE_WITH_TIMEOUT(tembrio::test::call_files(calls).size(), 2,
                                  tembrio::test::WINDOW_WORK_TIMEOUT_MS);
    }

    // A load that fails starts nothing, so it does not hold back the next try.
    void a_failed_load_does_not_count_as_a_start() {
        Window w;
        tembrio::LaunchGuard::Clock::time_point now{};
        // The clock is not moved in this test, so both tries fall at the same instant, the
        // strictest case for the guard.
        w.window.launch_guard().set_clock([&now] { return now; });
        const QString gone = at(QStringLiteral("Gone.nki"));
        w.window.result_pane()._launch_kontakt_with_path(gone, QStringLiteral("Gone"));
        QCOMPARE(parts(w.window).status_label->text(), MISSING_STATUS);
        // If the failed try had counted as a start, this one would be refused with the guard's
        // message and the second box would be missing.
        w.window.result_pane()._launch_kontakt_with_path(gone, QStringLiteral("Gone"));
        QCOMPARE(parts(w.window).status_label->text(), MISSING_STATUS);
        QCOMPARE(w.dialogs->shown.size(), size_t(2));
    }

    // --- Choosing the executable ---

    void chooser_caption_filter_and_start() {
        const QString saved = at(QStringLiteral("NI/Kontakt 8.exe"));
        QVERIFY(tembrio::test::write_bytes(saved, "exe"));
        // The folder is only named and not created: the chooser is expected to start at the
        // variable's value as it stands.
        const QString program_files = at(QStringLiteral("Program Files"));
        // A Kontakt 7 installed where it installs itself, found as a load would find it.
        const QString with_kontakt = at(QStringLiteral("Programs"));
        // The part below the base uses the system's separators because the start path is compared
        // as exact text with what the search returns.
        const QString kontakt_7 =
            with_kontakt +
            QDir::toNativeSeparators(QStringLiteral("/Native Instruments/Kontakt 7/Kontakt 7.exe"));
        QVERIFY(tembrio::test::write_bytes(kontakt_7, "exe"));

        struct Case {
            const char* name;
            bool save;
            // Three states matter: no value leaves the variable unset, an empty text sets it to
            // nothing, and a path sets it. The first two must both lead to the dialog's own
            // default.
            std::optional<QString> program_files;
            QString start;
        };
        // The cases go down the order of preference: the saved executable, then a Kontakt that is
        // found, then the program folder, then no start at all. The second case has both a saved
        // and a found one, to show that the saved one wins.
        const Case cases[] = {
            {"saved executable", true, program_files, saved},
            {"saved before the found one", true, with_kontakt, saved},
            {"the Kontakt found", false, with_kontakt, kontakt_7},
            {"ProgramFiles", false, program_files, program_files},
            {"dialog default", false, std::nullopt, QString()},
            {"empty ProgramFiles", false, QString(), QString()},
        };
        for (const Case& c : cases) {
            // Removed in each pass, or the path saved by an earlier case would win in those that
            // expect none.
            QFile::remove(KONTAKT_CONFIG_FILE);
            if (c.save) tembrio::save_kontakt_executable(saved);
            ScopedEnv pf("ProgramFiles", c.program_files);
            // Made after the setting and the variable are in place, and new for each case, so
            // `shown` holds this case's chooser alone.
            Window w;
            QTest::mouseClick(parts(w.window).set_kontakt_button, Qt::LeftButton);  // cancelled
            QVERIFY2(w.dialogs->shown.size() == 1, c.name);
            const FakeDialogs::Shown& shown = w.dialogs->shown[0];
            QCOMPARE(shown.kind, QStringLiteral("open_file"));
            // No version named: which Kontakt is installed is not known.
            QCOMPARE(shown.title, QStringLiteral("选择 Kontakt 程序"));
#ifdef _WIN32
            QCOMPARE(shown.filter, QStringLiteral("程序 (*.exe)"));
#else
            QCOMPARE(shown.filter, QStringLiteral("程序 (*)"));
#endif
            QCOMPARE(shown.parent, &w.window);
            // For a chooser the recorded text is the path it starts at.
            QVERIFY2(shown.text == c.start, c.name);
        }
    }

    void cancelling_changes_nothing() {
        Window w;
        // No answer is queued, which the dialogs treat as a cancelled chooser.
        w.window.setup_pane().set_kontakt_executable();
        QCOMPARE(w.dialogs->shown.size(), size_t(1));
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("准备就绪"));
        // The file was removed in init(), so its absence shows that cancelling did not write even
        // an empty setting.
        QVERIFY(!QFileInfo::exists(KONTAKT_CONFIG_FILE));
    }

    void choosing_a_missing_file_or_a_folder_warns_and_keeps_the_setting() {
        const QString previous = at(QStringLiteral("old/Kontakt.exe"));
        // The earlier executable must really exist, since the test ends by asking the search to
        // find it.
        QVERIFY(tembrio::test::write_bytes(previous, "exe"));
        tembrio::save_kontakt_executable(previous);
        const QString folder = at(QStringLiteral("Kontakt 8.exe"));
        QVERIFY(QDir().mkpath(folder));

        // Two ways of being no file: a path where nothing exists, and a folder that has the name
        // of a program.
        for (const QString& chosen : {at(QStringLiteral("nowhere/Kontakt 8.exe")), folder}) {
            Window w;
            w.dialogs->next_answers = QStringList{chosen};
            w.window.setup_pane().set_kontakt_executable();
            // The chooser comes first and the warning second, so the warning is at index 1.
            QCOMPARE(w.dialogs->shown.size(), size_t(2));
            QCOMPARE(w.dialogs->shown[1].kind, QStringLiteral("warning"));
            QCOMPARE(w.dialogs->shown[1].title, QStringLiteral("设置失败"));
            QCOMPARE(w.dialogs->shown[1].text, QStringLiteral("选择的文件不存在，请重新选择。"));
            QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("准备就绪"));
            // Checked both as stored and as found: the rejected choice must neither be written nor
            // used for the next load.
            QCOMPARE(tembrio::get_saved_kontakt_executable(), previous);
            QCOMPARE(tembrio::find_kontakt_executable(), previous);
        }
    }

    void choosing_a_file_saves_it_then_confirms() {
        const QString chosen = at(QStringLiteral("Native Instruments/Kontakt 8/Kontakt 8.exe"));
        QVERIFY(tembrio::test::write_bytes(chosen, "exe"));
        // Another source would be found otherwise; the choice must win over it.
        const QString env_exe = at(QStringLiteral("env/Kontakt.exe"));
        QVERIFY(tembrio::test::write_bytes(env_exe, "exe"));
        ScopedEnv env(KONTAKT_EXE_VARIABLE, env_exe);

        Window w;
        w.dialogs->next_answers = QStringList{chosen};
        w.window.setup_pane().set_kontakt_executable();

        // Shown with the system's separators; saved as chosen.
        const QString status =
            QStringLiteral("已设置 Kontakt 路径：") + tembrio::native_path(chosen);
        QCOMPARE(parts(w.window).status_label->text(), status);
        QCOMPARE(w.dialogs->shown.size(), size_t(2));
        QCOMPARE(w.dialogs->shown[1].kind, QStringLiteral("information"));
        QCOMPARE(w.dialogs->shown[1].title, QStringLiteral("设置成功"));
        QCOMPARE(w.dialogs->shown[1].text,
                 QStringLiteral("已保存 Kontakt 路径：\n") + tembrio::native_path(chosen));
        QCOMPARE(w.dialogs->shown[1].parent, &w.window);
        // The open-file dialog came before any status text; the box after it.
        QCOMPARE(w.status_at_box, (QStringList{QStringLiteral("准备就绪"), status}));
        QCOMPARE(tembrio::get_saved_kontakt_executable(), chosen);
        // The variable names an existing executable too, so this result shows that the saved
        // choice comes first.
        QCOMPARE(tembrio::find_kontakt_executable(), chosen);

        // The next chooser opens on the saved file.
        w.window.setup_pane().set_kontakt_executable();
        QCOMPARE(w.dialogs->shown.back().text, chosen);
    }

    // A settings file written by hand with a byte-order mark reads as no setting; setting the
    // path keeps it beside the new file and the status line says where.
    void an_unreadable_settings_file_is_kept_and_the_status_says_where() {
        // Apart from the three bytes in front, this is a well-formed setting, so the mark alone
        // makes it unreadable. The last escape ends at the brace, which is no hex digit.
        const QByteArray by_hand("\xEF\xBB\xBF{\"kontakt_exe\": \"C:/Old/Kontakt.exe\"}");
        QVERIFY(tembrio::test::write_bytes(KONTAKT_CONFIG_FILE, by_hand));
        const QString chosen = at(QStringLiteral("new/Kontakt 8.exe"));
        QVERIFY(tembrio::test::write_bytes(chosen, "exe"));

        Window w;
        w.dialogs->next_answers = QStringList{chosen};
        w.window.setup_pane().set_kontakt_executable();

        // The ending of the kept file's name is not fixed, so it is looked up by pattern.
        const QStringList kept =
            QDir(tembrio::APP_DIR).entryList({QStringLiteral("kontakt_config.json.unreadable-*")});
        QCOMPARE(kept.size(), 1);
        const QString kept_path = tembrio::APP_DIR + QStringLiteral("/") + kept.front();
        QFile kept_file(kept_path);
        QVERIFY(kept_file.open(QIODevice::ReadOnly));
        // Compared byte for byte, mark included: the user's file is to be kept as it was and not
        // rewritten.
        QCOMPARE(kept_file.readAll(), by_hand);
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("已设置 Kontakt 路径：") + tembrio::native_path(chosen) +
                     QStringLiteral("。无法读取的原文件已保留为：") +
                     QDir::toNativeSeparators(kept_path));
        QCOMPARE(tembrio::get_saved_kontakt_executable(), chosen);
    }

    void failed_write_is_reported_without_success() {
        const QString previous = at(QStringLiteral("old/Kontakt.exe"));
        QVERIFY(tembrio::test::write_bytes(previous, "exe"));
        // Saved before the temporary name is blocked below; the other way round, this save would
        // fail as well.
        tembrio::save_kontakt_executable(previous);
        // A folder where the temporary file must go makes the save fail.
        QVERIFY(QDir().mkpath(KONTAKT_CONFIG_FILE + QStringLiteral(".tmp")));
        const QString chosen = at(QStringLiteral("new/Kontakt 8.exe"));
        QVERIFY(tembrio::test::write_bytes(chosen, "exe"));

        Window w;
        w.dialogs->next_answers = QStringList{chosen};
        w.window.setup_pane().set_kontakt_executable();

        const QString status = parts(w.window).status_label->text();
        // The reason after the colon comes from the system, so only the start is fixed. The next
        // check makes sure that a reason follows.
        QVERIFY2(status.startsWith(QStringLiteral("保存 Kontakt 路径失败：")), qPrintable(status));
        QVERIFY(status.size() > QStringLiteral("保存 Kontakt 路径失败：").size());
        QCOMPARE(w.dialogs->shown.size(), size_t(1));  // only the chooser
        // The failed save leaves the old setting readable, because the new content never got as
        // far as replacing it.
        QCOMPARE(tembrio::get_saved_kontakt_executable(), previous);
    }
};

QTEST_MAIN(KontaktWindowTest)
#include "kontakt_window_test.moc"
