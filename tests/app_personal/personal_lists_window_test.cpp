// The user's favourites and recently loaded instruments in the window: starring from the menu
// and with Ctrl+D, the marks in both views, the group "我的" of the navigation tree, the recent
// entry of a load, favourites whose file is gone, and favourites across a rescan.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>
#include <optional>
#include <vector>

#include "common/path_style.h"
#include "app/search_pane.h"
#include "app/result_tree_widget.h"
#include "app/tembrio_window.h"
#include "index/index_database.h"
#include "kontakt/kontakt_locator.h"
#include "search/memory_index.h"
#include "search/scoring.h"
#include "settings/favorites_file.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "tests/kontakt/kontakt_test_support.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/tree_text.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using namespace tembrio;
using tembrio::test::FakeDialogs;
using tembrio::test::parts;
using tembrio::test::ScopedEnv;
using tembrio::test::tree_lines;

namespace {

ScoredResult hit(const QString& name, const QString& path, const QString& library,
                 Bucket bucket = Bucket::precise) {
    ScoredResult r;
    r.name = name;
    r.path = path;
    r.library = library;
    r.score = 10;
    r.bucket = bucket;
    return r;
}

QStringList action_texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << action->text();
    return texts;
}

void trigger(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no action ") + text));
}

QTreeWidgetItem* nav_item(const QTreeWidget* nav, const QString& group, const QString& text) {
    for (int i = 0; i < nav->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = nav->topLevelItem(i);
        if (top->text(0) != group) continue;
        for (int j = 0; j < top->childCount(); ++j) {
            if (top->child(j)->text(0) == text) return top->child(j);
        }
    }
    return nullptr;
}

void click(QTreeWidget* tree, QTreeWidgetItem* item) {
    QVERIFY(item != nullptr);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(item).center());
}

}  // namespace

class PersonalListsWindowTest : public QObject {
    Q_OBJECT

private:
    QString at(const QString& relative) const { return QDir(root_->path()).filePath(relative); }
    QString instrument(const QString& relative) const {
        const QString path = at(relative);
        return test::write_bytes(path, "nki") ? path : QString();
    }

    void make_window() {
        window_ = std::make_unique<Tembrio>();
        auto fake = std::make_unique<FakeDialogs>();
        dialogs_ = fake.get();
        window_->set_dialogs(std::move(fake));
    }
    QTreeWidget* results() const { return parts(window_).result_tree_widget; }
    QTreeWidget* nav() const { return parts(window_).nav_tree_widget; }
    QString status() const { return parts(window_).status_label->text(); }
    QStringList favorites() const { return read_personal_lists(FAVORITES_FILE).favorites; }
    void show_list(const QString& text) {
        click(nav(), nav_item(nav(), QStringLiteral("我的"), text));
    }

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<ScopedEnv> exe_env_;
    std::unique_ptr<Tembrio> window_;
    FakeDialogs* dialogs_ = nullptr;
    QString stage_, pad_;

private Q_SLOTS:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        QVERIFY(QDir(APP_DIR).removeRecursively());
        ensure_app_dir();
        exe_env_ = std::make_unique<ScopedEnv>(KONTAKT_EXE_VARIABLE, std::nullopt);
        stage_ = instrument(QStringLiteral("Zeta Keys/Stage 73.nki"));
        pad_ = instrument(QStringLiteral("Alpha Pianos/Keys Pad.nki"));
        QVERIFY(!stage_.isEmpty() && !pad_.isEmpty());
        make_window();
    }

    void cleanup() {
        window_.reset();
        exe_env_.reset();
        root_.reset();
        QFile::remove(APP_DIR);
        QDir(APP_DIR).removeRecursively();
    }

    void the_menu_stars_a_hit_and_takes_the_star_away_in_both_views() {
        window_->result_pane().show_results(
            {hit(QStringLiteral("Stage 73"), stage_, QStringLiteral("Zeta Keys"))},
            {hit(QStringLiteral("Keys Pad"), pad_, QStringLiteral("Alpha Pianos"), Bucket::broad)});
        std::unique_ptr<QMenu> menu(
            window_->result_pane().make_result_menu(find_result_item(results(), stage_)));
        QCOMPARE(action_texts(menu.get()).at(1), QStringLiteral("收藏"));
        trigger(menu.get(), QStringLiteral("收藏"));
        QCOMPARE(favorites(), QStringList{stage_});
        QCOMPARE(status(), QStringLiteral("已收藏：Stage 73"));
        QCOMPARE(find_result_item(results(), stage_)->text(0), QStringLiteral("★ Stage 73"));
        QCOMPARE(find_result_item(results(), pad_)->text(0), QStringLiteral("Keys Pad"));

        // The star is in the item's text only: the details keep the plain name.
        results()->setCurrentItem(find_result_item(results(), stage_));
        QCOMPARE(parts(window_).result_name_box->text(), QStringLiteral("Stage 73"));

        window_->result_pane().set_ranked_view(true);
        QCOMPARE(find_result_item(results(), stage_)->text(0),
                 QStringLiteral("★ Stage 73 · Zeta Keys"));
        QCOMPARE(find_result_item(results(), pad_)->text(0),
                 QStringLiteral("Keys Pad · Alpha Pianos"));

        menu.reset(window_->result_pane().make_result_menu(find_result_item(results(), stage_)));
        QCOMPARE(action_texts(menu.get()).at(1), QStringLiteral("取消收藏"));
        trigger(menu.get(), QStringLiteral("取消收藏"));
        QVERIFY(favorites().isEmpty());
        QCOMPARE(status(), QStringLiteral("已取消收藏：Stage 73"));
        QCOMPARE(find_result_item(results(), stage_)->text(0),
                 QStringLiteral("Stage 73 · Zeta Keys"));
        window_->result_pane().set_ranked_view(false);
        QCOMPARE(find_result_item(results(), stage_)->text(0), QStringLiteral("Stage 73"));
    }

    void ctrl_d_toggles_the_current_hit() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), test::WINDOW_WORK_TIMEOUT_MS));
        window_->result_pane().show_results(
            {hit(QStringLiteral("Stage 73"), stage_, QStringLiteral("Zeta Keys")),
             hit(QStringLiteral("Keys Pad"), pad_, QStringLiteral("Alpha Pianos"))},
            {});
        results()->setFocus();
        results()->setCurrentItem(find_result_item(results(), pad_));
        QTest::keyClick(results(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(favorites(), QStringList{pad_});
        QCOMPARE(find_result_item(results(), pad_)->text(0), QStringLiteral("★ Keys Pad"));
        QCOMPARE(find_result_item(results(), stage_)->text(0), QStringLiteral("Stage 73"));
        QTest::keyClick(results(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(favorites().isEmpty());
        QCOMPARE(find_result_item(results(), pad_)->text(0), QStringLiteral("Keys Pad"));

        // On a header nothing is starred.
        results()->setCurrentItem(results()->topLevelItem(0));
        QTest::keyClick(results(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(favorites().isEmpty());
        QCOMPARE(status(), QStringLiteral("请先选择一个音色"));
    }

    void the_group_lists_favourites_with_the_index_names_or_the_file_names() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), test::WINDOW_WORK_TIMEOUT_MS));
        // The index names the stage piano; the pad is in no index row.
        replace_sounds(DB, {{QStringLiteral("Stage Seventy-Three"), stage_,
                             QStringLiteral("Zeta Collection")}});
        QVERIFY(add_favorite(FAVORITES_FILE, pad_));
        QVERIFY(add_favorite(FAVORITES_FILE, stage_));
        show_list(QStringLiteral("收藏"));
        QCOMPARE(tree_lines(results()),
                 (QStringList{QStringLiteral("收藏（2）"), QStringLiteral("  Alpha Pianos"),
                              QStringLiteral("    ★ Keys Pad => ") + pad_,
                              QStringLiteral("  Zeta Collection"),
                              QStringLiteral("    ★ Stage Seventy-Three => ") + stage_}));
        QCOMPARE(status(), QStringLiteral("收藏：2 个音色"));

        // The ranked view shows the list flat, in its order.
        window_->result_pane().set_ranked_view(true);
        QCOMPARE(tree_lines(results()),
                 (QStringList{
                     QStringLiteral("收藏（2）"),
                     QStringLiteral("  ★ Keys Pad · Alpha Pianos => ") + pad_,
                     QStringLiteral("  ★ Stage Seventy-Three · Zeta Collection => ") + stage_}));

        // The usual details and menu.
        results()->setCurrentItem(find_result_item(results(), stage_));
        QCOMPARE(parts(window_).result_name_box->text(), QStringLiteral("Stage Seventy-Three"));
        QCOMPARE(parts(window_).result_path_box->text(), native_path(stage_));
        std::unique_ptr<QMenu> menu(
            window_->result_pane().make_result_menu(find_result_item(results(), stage_)));
        QVERIFY(action_texts(menu.get()).contains(QStringLiteral("取消收藏")));
        QVERIFY(action_texts(menu.get()).contains(QStringLiteral("加载到 Kontakt")));

        // Taking a star away in the list takes the hit out of it.
        trigger(menu.get(), QStringLiteral("取消收藏"));
        QCOMPARE(tree_lines(results()),
                 (QStringList{QStringLiteral("收藏（1）"),
                              QStringLiteral("  ★ Keys Pad · Alpha Pianos => ") + pad_}));
        QCOMPARE(favorites(), QStringList{pad_});
    }

    // A search after a personal list shows a search's results: the list's item is no longer
    // marked in the navigation tree.
    void a_new_search_unmarks_the_personal_list() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), test::WINDOW_WORK_TIMEOUT_MS));
        show_list(QStringLiteral("最近加载"));
        QTreeWidgetItem* recent = nav_item(nav(), QStringLiteral("我的"), QStringLiteral("最近加载"));
        QVERIFY(recent->isSelected());
        parts(window_).search_box->setText(QStringLiteral("钢琴"));
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window_).search_box, Qt::Key_Return);
        }));
        QVERIFY(!recent->isSelected());
        QVERIFY(nav()->currentItem() != recent);
    }

    void a_load_puts_the_instrument_first_in_the_recent_list() {
        const QString calls = at(QStringLiteral("calls"));
        const QString fake = at(QStringLiteral("Kontakt 8.exe"));
        QVERIFY(test::write_call_recorder(fake, calls));
        ScopedEnv exe(KONTAKT_EXE_VARIABLE, fake);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), test::WINDOW_WORK_TIMEOUT_MS));

        show_list(QStringLiteral("最近加载"));
        QCOMPARE(tree_lines(results()), QStringList{QStringLiteral("最近加载（0）")});
        QCOMPARE(status(), QStringLiteral("最近加载：0 个音色"));

        window_->result_pane().show_results(
            {hit(QStringLiteral("Stage 73"), stage_, QStringLiteral("Zeta Keys")),
             hit(QStringLiteral("Keys Pad"), pad_, QStringLiteral("Alpha Pianos"))},
            {});
        window_->result_pane().double_load(find_result_item(results(), stage_));
        QTRY_COMPARE_WITH_TIMEOUT(test::call_files(calls).size(), 1, test::WINDOW_WORK_TIMEOUT_MS);
        window_->result_pane().double_load(find_result_item(results(), pad_));
        QTRY_COMPARE_WITH_TIMEOUT(test::call_files(calls).size(), 2, test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(read_personal_lists(FAVORITES_FILE).recent, (QStringList{pad_, stage_}));

        show_list(QStringLiteral("最近加载"));
        QCOMPARE(
            tree_lines(results()),
            (QStringList{QStringLiteral("最近加载（2）"), QStringLiteral("  Alpha Pianos"),
                         QStringLiteral("    Keys Pad => ") + pad_, QStringLiteral("  Zeta Keys"),
                         QStringLiteral("    Stage 73 => ") + stage_}));
        QCOMPARE(status(), QStringLiteral("最近加载：2 个音色"));

        // Loading from the list itself works as from a search.
        window_->result_pane().launch_guard() = LaunchGuard();
        window_->result_pane().double_load(find_result_item(results(), stage_));
        QTRY_COMPARE_WITH_TIMEOUT(test::call_files(calls).size(), 3, test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(read_personal_lists(FAVORITES_FILE).recent, (QStringList{stage_, pad_}));
    }

    void a_recent_entry_that_cannot_be_saved_is_said_and_the_load_stands() {
        const QString calls = at(QStringLiteral("calls"));
        const QString fake = at(QStringLiteral("Kontakt 8.exe"));
        QVERIFY(test::write_call_recorder(fake, calls));
        ScopedEnv exe(KONTAKT_EXE_VARIABLE, fake);
        // The window's start-up read holds the index open, and Windows removes no open file;
        // once read, the index is held as the file it wrote, mapped: let go of here.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->search_pane().index_loading(),
                                 test::WINDOW_WORK_TIMEOUT_MS);
        window_->search_pane().index_store().drop();
        // A file where the data folder belongs: nothing can be written in it.
        QVERIFY(QDir(APP_DIR).removeRecursively());
        QVERIFY(test::write_bytes(APP_DIR, "not a folder"));
        window_->result_pane().show_results(
            {hit(QStringLiteral("Stage 73"), stage_, QStringLiteral("Zeta Keys"))}, {});
        window_->result_pane().double_load(find_result_item(results(), stage_));
        QTRY_COMPARE_WITH_TIMEOUT(test::call_files(calls).size(), 1, test::WINDOW_WORK_TIMEOUT_MS);
        QVERIFY2(status().contains(QStringLiteral("；未能记入最近加载：")), qPrintable(status()));
        QVERIFY2(!status().startsWith(QStringLiteral("未能")), qPrintable(status()));
        QVERIFY(dialogs_->shown.empty());
    }

    void a_favourite_whose_file_is_gone_is_greyed_and_can_be_removed() {
        const QString gone = at(QStringLiteral("Old Pack/Gone Pad.nki"));
        QVERIFY(add_favorite(FAVORITES_FILE, gone));
        QVERIFY(add_favorite(FAVORITES_FILE, pad_));
        show_list(QStringLiteral("收藏"));
        QTreeWidgetItem* item = find_result_item(results(), gone);
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(0), QStringLiteral("★ Gone Pad（文件不存在）"));
        QCOMPARE(item->parent()->text(0), QStringLiteral("Old Pack"));
        const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        QCOMPARE(item->foreground(0).color(), grey);
        QVERIFY(find_result_item(results(), pad_)->data(0, Qt::ForegroundRole).isNull());

        results()->setCurrentItem(item);
        QCOMPARE(parts(window_).result_name_box->text(), QStringLiteral("Gone Pad"));
        window_->result_pane().toggle_current_favorite();
        QCOMPARE(favorites(), QStringList{pad_});
        QVERIFY(find_result_item(results(), gone) == nullptr);
        QCOMPARE(results()->topLevelItem(0)->text(0), QStringLiteral("收藏（1）"));
    }

    void favourites_survive_a_rescan() {
        const QString library = at(QStringLiteral("Libraries"));
        const QString cello = library + QStringLiteral("/Strings/Cello.nki");
        const QString viola = library + QStringLiteral("/Strings/Viola.nki");
        QVERIFY(test::write_bytes(cello, "nki") && test::write_bytes(viola, "nki"));
        write_scan_folders(PATH_FILE, {library});
        make_window();  // reads the scan folders
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), test::WINDOW_WORK_TIMEOUT_MS));
        QVERIFY(add_favorite(FAVORITES_FILE, cello));
        QVERIFY(add_favorite(FAVORITES_FILE, viola));
        const QByteArray before = test::read_bytes(FAVORITES_FILE);
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::scan_finished,
                                   [&] { parts(window_).scan_button->click(); }));
        // A second scan after the viola is gone keeps its star too.
        QVERIFY(QFile::remove(viola));
        QVERIFY(test::run_and_wait(window_.get(), &Tembrio::scan_finished,
                                   [&] { parts(window_).scan_button->click(); }));
        QCOMPARE(test::read_bytes(FAVORITES_FILE), before);
        QCOMPARE(favorites(), (QStringList{cello, viola}));
        show_list(QStringLiteral("收藏"));
        QCOMPARE(find_result_item(results(), cello)->text(0), QStringLiteral("★ Cello"));
        QCOMPARE(find_result_item(results(), viola)->text(0),
                 QStringLiteral("★ Viola（文件不存在）"));
    }
};

QTEST_MAIN(PersonalListsWindowTest)
#include "personal_lists_window_test.moc"
