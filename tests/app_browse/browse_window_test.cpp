// Browsing the results: prehear through the player seam, dragging hits out, the context menu of
// a hit, and the ranked view, on real widgets.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "app/folder_opener.h"
#include "app/prehear.h"
#include "app/result_fill.h"
#include "app/result_tree_widget.h"
#include "app/tembrio_window.h"
#include "common/path_style.h"
#include "kontakt/kontakt_locator.h"
#include "messages/messages.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "settings/settings.h"
#include "tests/kontakt/kontakt_test_support.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/tree_text.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using tembrio::test::parts;

using namespace tembrio;
using tembrio::test::FakeDialogs;
using tembrio::test::ScopedEnv;
using test::all_items;
using test::tree_lines;

namespace {

// Records every call in order: "play <file>" and "stop".
class FakePlayer final : public PreviewPlayer {
public:
    // The list is borrowed, not owned: it belongs to the test's Window, so the test reads the
    // calls without asking the player.
    explicit FakePlayer(QStringList* calls) : calls_(calls) {}
    void play(const QString& file) override {
        // Throws before the call is recorded, so a play that fails leaves no "play" entry in the
        // list. The text travels as UTF-8 inside PreviewError and is expected back, unharmed, in
        // the status line.
        if (!fail_with.isEmpty()) throw PreviewError(fail_with.toStdString());
        calls_->append(QStringLiteral("play ") + file);
    }
    void stop() override { calls_->append(QStringLiteral("stop")); }
    // Empty means play() succeeds; any other text becomes the message of the PreviewError it
    // throws.
    QString fail_with;

private:
    // Plays and stops go into the same list, which is what lets a test check that the stop comes
    // before the next play.
    QStringList* calls_;
};

// Opens nothing: it notes the request as "file | folder" and gives the answer the test has set in
// succeed and reason.
class FakeOpener final : public FolderOpener {
public:
    explicit FakeOpener(QStringList* calls) : calls_(calls) {}
    FolderOpening open_folder(const QString& file, const QString& folder) override {
        calls_->append(file + QStringLiteral(" | ") + folder);
        // The reason is handed out only with a failure. A text left in reason while succeed is
        // true has no effect.
        return {succeed, succeed ? QString() : reason};
    }
    bool succeed = true;
    // Left empty together with succeed = false, it stands for a system that fails without an
    // explanation.
    QString reason;

private:
    QStringList* calls_;
};

// Builds a result from the few fields these tests look at. The bucket defaults to precise, so a
// hit meant for the second list has to name Bucket::broad itself.
ScoredResult hit(const QString& name, const QString& path, const QString& library, int score,
                 Bucket bucket = Bucket::precise) {
    ScoredResult r;
    r.name = name;
    r.path = path;
    r.library = library;
    r.score = score;
    r.bucket = bucket;
    r.matched_category = {QStringLiteral("piano")};
    return r;
}

// Keeps the menu's order, and a separator would appear as an empty string, so comparing the list
// with the expected labels checks order and completeness at once.
QStringList action_texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << action->text();
    return texts;
}

// Compares the whole label and returns the first match, or null when there is none. The tests
// trigger the result directly, so the text they pass must equal the menu's label exactly.
QAction* action_named(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// Receives the URLs the desktop services would open, in place of the file manager.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot that takes one QUrl, and its name must match the string given to setUrlHandler().
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

// Qt Test runs the private slots below as separate tests, with init() before and cleanup() after
// each one. A test usually creates a Window, which writes instrument files below root_ and shows
// them as hits, then drives the real widgets and compares the tree, the status line, the clipboard
// and the calls the fakes recorded.
class BrowseWindowTest : public QObject {
    Q_OBJECT

private:
    // Gives a path in Qt's "/" form. It needs root_, so it works only between init() and
    // cleanup().
    QString at(const QString& relative) const { return QDir(root_->path()).filePath(relative); }

    // An instrument file (and its preview when asked) below the test's folder.
    QString instrument(const QString& relative, bool with_preview) const {
        // Returns the full path, or an empty string when either file could not be written. The
        // contents are a few placeholder bytes, as these tests depend on whether the files exist
        // and not on what is in them.
        const QString path = at(relative);
        if (!test::write_bytes(path, "nki")) return {};
        if (with_preview && !test::write_bytes(preview_path(path), "OggS")) return {};
        return path;
    }
    // The preview stands in a .previews folder beside the instrument and keeps the full file name,
    // extension included: "Zeta Keys/Stage 73.nki" gives "Zeta Keys/.previews/Stage 73.nki.ogg".
    // The path must contain a "/", which paths from at() do.
    static QString preview_path(const QString& path) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return path.left(slash) + QStringLiteral("/.previews/") + path.mid(slash + 1) +
               QStringLiteral(".ogg");
    }

    // The window with every seam faked, showing a search for 电钢琴 whose best hit stands in
    // the library that sorts last.
    struct Window {
        // The fakes go in before any result is shown, so nothing a test does through this window
        // reaches a real dialog, audio device or file manager.
        explicit Window(BrowseWindowTest& test) {
            auto dialogs = std::make_unique<FakeDialogs>();
            // The plain pointer is taken before the move, because the unique_ptr is empty
            // afterwards. The window owns the fake and the test keeps this pointer to inspect or
            // steer it; the player and the opener below are handled the same way.
            fake_dialogs = dialogs.get();
            window.set_dialogs(std::move(dialogs));
            auto player_owned = std::make_unique<FakePlayer>(&player_calls);
            player = player_owned.get();
            window.set_preview_player(std::move(player_owned));
            auto opener_owned = std::make_unique<FakeOpener>(&opener_calls);
            opener = opener_owned.get();
            window.set_folder_opener(std::move(opener_owned));

            stage = test.instrument(QStringLiteral("Zeta Keys/Stage 73.nki"), true);
            felt = test.instrument(QStringLiteral("Alpha Pianos/Felt.Soft v2.nki"), true);
            // The one instrument without a preview file. Its name also has a space and Chinese
            // characters, which the drag, load and folder tests rely on.
            wurli = test.instrument(QStringLiteral("Zeta Keys/Wurli 电钢琴.nki"), false);
            pad = test.instrument(QStringLiteral("Alpha Pianos/Keys Pad.nki"), true);
            // The scores fall from 110 to 40, but the libraries alternate: by rank Stage 73 comes
            // first, while grouped by library Felt.Soft v2 comes first because Alpha Pianos sorts
            // before Zeta Keys. That difference is what tells the two views apart.
            precise = {
                hit(QStringLiteral("Stage 73"), stage, QStringLiteral("Zeta Keys"), 110),
                hit(QStringLiteral("Felt.Soft v2"), felt, QStringLiteral("Alpha Pianos"), 51),
                hit(QStringLiteral("Wurli 电钢琴"), wurli, QStringLiteral("Zeta Keys"), 40)};
            broad = {hit(QStringLiteral("Keys Pad"), pad, QStringLiteral("Alpha Pianos"), 6,
                         Bucket::broad)};
            window.result_pane().show_results(precise, broad);
            // Showing results can already tell the player to stop. Emptying the list here lets a
            // test start from a clean record.
            player_calls.clear();
        }

        // Finds the item by the hit's stored path, which works in both views. Look it up again
        // after the tree has been refilled, since a refill replaces the items and an older pointer
        // no longer holds.
        QTreeWidgetItem* item_for(const QString& path) const {
            return find_result_item(parts(window).result_tree_widget, path);
        }
        // The precise bucket is the first top-level item in the grouped and the ranked view alike.
        QTreeWidgetItem* precise_bucket() const {
            return parts(window).result_tree_widget->topLevelItem(0);
        }

        Tembrio window;
        FakeDialogs* fake_dialogs = nullptr;
        FakePlayer* player = nullptr;
        FakeOpener* opener = nullptr;
        QStringList player_calls;
        QStringList opener_calls;
        QString stage, felt, wurli, pad;
        // Kept so that a test can show the same hits again, in part or in another order.
        std::vector<ScoredResult> precise, broad;
    };

    // A new folder for each test, so a test may delete instruments without disturbing the next.
    // Its destructor removes the folder and what is in it.
    std::unique_ptr<QTemporaryDir> root_;
    // Held as a member so the setting lasts for the whole test; a test that needs a Kontakt
    // program puts its own ScopedEnv on top.
    std::unique_ptr<ScopedEnv> exe_env_;

private Q_SLOTS:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        exe_env_ = std::make_unique<ScopedEnv>(KONTAKT_EXE_VARIABLE, std::nullopt);
        // A Kontakt setting or window layout saved earlier would change how the window starts.
        // Removing a file that does not exist just returns false, which is fine here.
        QFile::remove(KONTAKT_CONFIG_FILE);
        QFile::remove(window_layout_file());
    }

    // Qt Test calls this after a failed test too, so the saved layout, the environment and the
    // folder do not leak into the next one.
    void cleanup() {
        QFile::remove(window_layout_file());
        exe_env_.reset();
        root_.reset();
    }

    // --- Prehear ---

    void current_hit_plays_its_preview_and_stops_the_last() {
        Window w(*this);
        parts(w.window).prehear_button->setChecked(true);
        // Switching prehear on makes calls of its own, so the list is emptied to leave the effect
        // of the selections alone.
        w.player_calls.clear();
        QTreeWidget* tree = parts(w.window).result_tree_widget;

        tree->setCurrentItem(w.item_for(w.stage));
        tree->setCurrentItem(w.item_for(w.felt));
        // Two selections give four calls: a stop ahead of each play. The first stop comes although
        // nothing was playing, so the stop does not depend on what went before.
        QCOMPARE(w.player_calls, (QStringList{"stop", "play " + preview_path(w.stage), "stop",
                                              "play " + preview_path(w.felt)}));
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("正在试听：Felt.Soft v2"));

        // A hit without a preview: the last one stops, nothing plays, the status line says so.
        w.player_calls.clear();
        tree->setCurrentItem(w.item_for(w.wurli));
        QCOMPARE(w.player_calls, QStringList{"stop"});
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("该音色没有试听文件"));

        // A header: silence, and no message.
        tree->setCurrentItem(w.item_for(w.stage));
        w.player_calls.clear();
        // A marker text: if selecting the header wrote anything to the status line, "before" would
        // be gone.
        parts(w.window).status_label->setText(QStringLiteral("before"));
        tree->setCurrentItem(w.precise_bucket());
        QCOMPARE(w.player_calls, QStringList{"stop"});
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("before"));
    }

    void keyboard_and_mouse_make_a_hit_current() {
        Window w(*this);
        parts(w.window).prehear_button->setChecked(true);
        w.window.show();
        // Item rectangles and key events need a window that is really laid out, so the test waits
        // until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QTreeWidget* tree = parts(w.window).result_tree_widget;

        QTreeWidgetItem* stage = w.item_for(w.stage);
        // An item view receives its mouse events on the viewport, and visualItemRect() is in
        // viewport coordinates, so the two belong together.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(stage).center());
        QCOMPARE(tree->currentItem(), stage);
        QCOMPARE(w.player_calls.last(), "play " + preview_path(w.stage));

        // Down from Stage 73 (Zeta Keys, after Alpha Pianos) is Wurli, which has no preview;
        // Up twice is Felt (Alpha Pianos).
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentItem(), w.item_for(w.wurli));
        QCOMPARE(w.player_calls.last(), QStringLiteral("stop"));
        // From Wurli the three presses go to Stage 73, then to the Zeta Keys header, then to Felt.
        // The header is a stop on the way, which is why one press more is needed than there are
        // hits to pass.
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(tree->currentItem(), w.item_for(w.felt));
        QCOMPARE(w.player_calls.last(), "play " + preview_path(w.felt));
    }

    void nothing_plays_while_switched_off() {
        Window w(*this);
        QVERIFY(!parts(w.window).prehear_button->isChecked());
        parts(w.window).result_tree_widget->setCurrentItem(w.item_for(w.stage));
        parts(w.window).result_tree_widget->setCurrentItem(w.item_for(w.felt));
        // Stops are allowed while prehear is off; what must not occur is a play.
        for (const QString& call : w.player_calls)
            QVERIFY2(!call.startsWith("play"), qPrintable(call));
    }

    void switching_on_plays_the_current_hit_and_off_stops() {
        Window w(*this);
        // Chosen while prehear is off, so the play expected below can come only from the button,
        // which has to pick up the hit that is already current.
        parts(w.window).result_tree_widget->setCurrentItem(w.item_for(w.pad));
        w.player_calls.clear();
        QTest::mouseClick(parts(w.window).prehear_button, Qt::LeftButton);
        QVERIFY(parts(w.window).prehear_button->isChecked());
        QCOMPARE(w.player_calls, (QStringList{"stop", "play " + preview_path(w.pad)}));
        w.player_calls.clear();
        QTest::mouseClick(parts(w.window).prehear_button, Qt::LeftButton);
        QVERIFY(!parts(w.window).prehear_button->isChecked());
        QCOMPARE(w.player_calls, QStringList{"stop"});
    }

    void loading_stops_playback() {
        const QString out = at(QStringLiteral("received.txt"));
        const QString fake = at(test::program_file_name(QStringLiteral("bin/kontakt")));
        QVERIFY(test::write_argument_recorder(fake, out));
        ScopedEnv env(KONTAKT_EXE_VARIABLE, fake);

        Window w(*this);
        parts(w.window).prehear_button->setChecked(true);
        parts(w.window).result_tree_widget->setCurrentItem(w.item_for(w.stage));
        QCOMPARE(w.player_calls.last(), "play " + preview_path(w.stage));
        // Takes the current hit, with no item passed in, so the selection above decides what is
        // loaded.
        w.window.result_pane().open_kontakt();
        QCOMPARE(w.player_calls.last(), QStringLiteral("stop"));
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("已发送到 Kontakt：Stage 73"));
        // The program runs as a process of its own. Waiting for its file proves that it started,
        // and that it has got that far before the test goes on.
        QVERIFY(test::wait_for_file(out));

        // A load that fails stops as well.
        parts(w.window).result_tree_widget->setCurrentItem(w.item_for(w.felt));
        QCOMPARE(w.player_calls.last(), "play " + preview_path(w.felt));
        // Removed after the hit has become current, so the preview is already playing when the
        // load finds the instrument gone.
        QVERIFY(QFile::remove(w.felt));
        w.window.result_pane().double_load(w.item_for(w.felt));
        QCOMPARE(w.player_calls.last(), QStringLiteral("stop"));
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描"));
    }

    void a_new_search_stops_playback() {
        Window w(*this);
        parts(w.window).prehear_button->setChecked(true);
        parts(w.window).result_tree_widget->setCurrentItem(w.item_for(w.stage));
        QCOMPARE(w.player_calls.last(), "play " + preview_path(w.stage));
        // The index is empty: the search ends with its message, the preview has stopped.
        QVERIFY(test::run_and_wait(&w.window, &Tembrio::search_finished, [&] {
            w.window.search_pane().search_sound(QStringLiteral("电钢琴"));
        }));
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("没有可搜索的本地索引，请先扫描音色"));
        QCOMPARE(w.player_calls.last(), QStringLiteral("stop"));

        // The search without an index leaves the earlier hits in the tree, so Felt can still be
        // found and played.
        parts(w.window).result_tree_widget->setCurrentItem(w.item_for(w.felt));
        QCOMPARE(w.player_calls.last(), "play " + preview_path(w.felt));
        // The very same hits are shown again: even then the refill stops the preview and leaves no
        // current item.
        w.window.result_pane().show_results(w.precise, w.broad);
        QCOMPARE(w.player_calls.last(), QStringLiteral("stop"));
        QCOMPARE(parts(w.window).result_tree_widget->currentItem(), nullptr);
    }

    void a_preview_that_cannot_play_is_reported() {
        Window w(*this);
        parts(w.window).prehear_button->setChecked(true);
        // The fake throws this text from play(); the pane has to catch it and put it after its own
        // prefix in the status line.
        w.player->fail_with = "没有可用的音频输出设备";
        parts(w.window).result_tree_widget->setCurrentItem(w.item_for(w.stage));
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("试听失败：没有可用的音频输出设备"));
    }

    // --- Drag out ---

    void a_dragged_hit_is_its_file() {
        Window w(*this);
        // The cast reaches mimeData(), which QTreeWidget itself keeps protected. With it the test
        // gets the drag's data without simulating a drag.
        auto* tree = static_cast<ResultTreeWidget*>(parts(w.window).result_tree_widget);
        QVERIFY(tree->dragEnabled());
        QCOMPARE(tree->dragDropMode(), QAbstractItemView::DragOnly);
        // Only ever a copy: a file manager must never move the instrument away.
        QCOMPARE(tree->model()->supportedDragActions(), Qt::DropActions(Qt::CopyAction));

        // The two views build their items separately, so the flag and the dragged data are checked
        // in each.
        for (bool ranked : {false, true}) {
            parts(w.window).ranked_view_button->setChecked(ranked);
            QTreeWidgetItem* item = w.item_for(w.wurli);
            QVERIFY(item->flags() & Qt::ItemIsDragEnabled);
            // The caller owns what mimeData() returns when no drag takes it over, hence the
            // unique_ptr.
            std::unique_ptr<QMimeData> data(tree->mimeData({item}));
            QVERIFY(data != nullptr);
            QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
            QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(w.wurli)});
            QVERIFY(data->urls().first().isLocalFile());
            // The name has a space and Chinese characters, so this also checks that the URL's
            // encoding leads back to the same path.
            QCOMPARE(data->urls().first().toLocalFile(), w.wurli);
            QCOMPARE(data->text(), native_path(w.wurli));
        }
    }

    void headers_are_not_draggable() {
        Window w(*this);
        auto* tree = static_cast<ResultTreeWidget*>(parts(w.window).result_tree_widget);
        for (bool ranked : {false, true}) {
            parts(w.window).ranked_view_button->setChecked(ranked);
            int headers = 0;
            for (QTreeWidgetItem* item : all_items(tree)) {
                // Only items that stand for a hit carry a path; bucket and library headers give an
                // empty one.
                const bool is_hit = !result_item_path(item).isEmpty();
                QCOMPARE(bool(item->flags() & Qt::ItemIsDragEnabled), is_hit);
                if (is_hit) continue;
                ++headers;
                std::unique_ptr<QMimeData> data(tree->mimeData({item}));
                // Null, not an empty object: Qt's item views start no drag when there is no data.
                QVERIFY(data == nullptr);
            }
            // Guards against a loop that met no header. The grouped view has five, two buckets and
            // three library rows, while the ranked view has just the two buckets.
            QVERIFY(headers >= 2);
        }
        // A header among hits adds nothing to the drag.
        std::unique_ptr<QMimeData> data(
            tree->mimeData({w.precise_bucket(), w.item_for(w.stage), w.item_for(w.pad)}));
        QVERIFY(data != nullptr);
        // The files come in the order the items were passed, across both buckets. The text holds
        // the same paths joined by a line break, with none at the end.
        QCOMPARE(data->urls(),
                 (QList<QUrl>{QUrl::fromLocalFile(w.stage), QUrl::fromLocalFile(w.pad)}));
        QCOMPARE(data->text(), native_path(w.stage) + QStringLiteral("\n") + native_path(w.pad));
    }

    // A stored path in mixed form (a scan folder in Qt's "/" form joined with "\\") is shown,
    // copied and dragged as text with the system's separators; the dragged URL names the file.
    void a_hit_path_is_shown_copied_and_dragged_in_native_form() {
        Window w(*this);
        const QString stored = QStringLiteral("D:/Libraries\\China\\Erhu.nki");
#ifdef _WIN32
        const QString shown = QStringLiteral("D:\\Libraries\\China\\Erhu.nki");
#else
        // Outside Windows a backslash is an ordinary character in a file name, so the path must
        // stay as it is; replacing it would name another file.
        const QString shown = stored;
#endif
        // Checks the expected text against native_path() first, so that a failure further down
        // points at the widgets and not at the conversion.
        QCOMPARE(native_path(stored), shown);
        w.window.result_pane().show_results(
            {hit(QStringLiteral("Erhu"), stored, QStringLiteral("China"), 90)}, {});
        // The item is still found by the stored, mixed form: only what is shown changes, not the
        // path that identifies the hit.
        QTreeWidgetItem* item = w.item_for(stored);
        QVERIFY(item != nullptr);
        parts(w.window).result_tree_widget->setCurrentItem(item);
        QCOMPARE(parts(w.window).result_path_box->text(), shown);

        QGuiApplication::clipboard()->clear();
        std::unique_ptr<QMenu> menu(w.window.result_pane().make_result_menu(item));
        action_named(menu.get(), QStringLiteral("复制路径"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);
        // The menu and the button put the same text on the clipboard. Without clearing it in
        // between, the second check would pass on what the first one left.
        QGuiApplication::clipboard()->clear();
        parts(w.window).copy_path_button->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);

        auto* tree = static_cast<ResultTreeWidget*>(parts(w.window).result_tree_widget);
        std::unique_ptr<QMimeData> data(tree->mimeData({item}));
        QVERIFY(data != nullptr);
        QCOMPARE(data->text(), shown);
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(stored)});
    }

    // --- Context menu ---

    void a_hit_has_the_six_actions_and_a_header_none() {
        Window w(*this);
        std::unique_ptr<QMenu> menu(w.window.result_pane().make_result_menu(w.item_for(w.stage)));
        QVERIFY(menu != nullptr);
        QCOMPARE(action_texts(menu.get()),
                 (QStringList{"加载到 Kontakt", "收藏", "相似音色", "复制名称", "复制路径",
                              "打开所在文件夹"}));
        QVERIFY(w.window.result_pane().make_result_menu(w.precise_bucket()) == nullptr);
        // In the grouped view the first child of the bucket is the Alpha Pianos header, so this
        // covers a library row after the bucket row above. No item at all, as when clicking below
        // the list, gives no menu either.
        QVERIFY(w.window.result_pane().make_result_menu(w.precise_bucket()->child(0)) == nullptr);
        QVERIFY(w.window.result_pane().make_result_menu(nullptr) == nullptr);
    }

    void right_click_opens_the_menu_on_a_hit_only() {
        Window w(*this);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QTreeWidget* tree = parts(w.window).result_tree_widget;

        // Calls the handler directly with a position in the viewport, the same coordinates
        // visualItemRect() gives.
        w.window.result_pane().show_result_context_menu(
            tree->visualItemRect(w.precise_bucket()).center());
        QVERIFY(QApplication::activePopupWidget() == nullptr);

        QTreeWidgetItem* felt = w.item_for(w.felt);
        // The call returns while the menu is still open, which lets the test look at it as the
        // active popup. A handler that waited for the menu to close would hang here.
        w.window.result_pane().show_result_context_menu(tree->visualItemRect(felt).center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        QCOMPARE(action_texts(menu).size(), 6);
        // Opening the menu also makes the hit under the pointer current, so the selection and the
        // menu speak of the same hit.
        QCOMPARE(tree->currentItem(), felt);
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr,
                                 tembrio::test::WINDOW_WORK_TIMEOUT_MS);
    }

    void menu_load_goes_through_the_load_handler() {
        const QString out = at(QStringLiteral("received.txt"));
        const QString fake = at(test::program_file_name(QStringLiteral("bin/kontakt")));
        QVERIFY(test::write_argument_recorder(fake, out));
        ScopedEnv env(KONTAKT_EXE_VARIABLE, fake);

        for (bool ranked : {false, true}) {
            // Both rounds write to the same file. Left over from the first, it would satisfy
            // wait_for_file() at once in the second and hide a load that never happened.
            QFile::remove(out);
            Window w(*this);
            parts(w.window).ranked_view_button->setChecked(ranked);
            std::unique_ptr<QMenu> menu(
                w.window.result_pane().make_result_menu(w.item_for(w.wurli)));
            action_named(menu.get(), QStringLiteral("加载到 Kontakt"))->trigger();
            // Named by the hit's name in both views, never "name · library".
            QCOMPARE(parts(w.window).status_label->text(),
                     QStringLiteral("已发送到 Kontakt：Wurli 电钢琴"));
            QCOMPARE(parts(w.window).result_name_box->text(), QStringLiteral("Wurli 电钢琴"));
            QCOMPARE(parts(w.window).result_path_box->text(), native_path(w.wurli));
            QVERIFY(test::wait_for_file(out));
            // The path holds a space, so a command line split at that space would give other lines
            // than these two.
            QCOMPARE(test::read_lines(out),
                     (QStringList{QStringLiteral("1"), test::kontakt_argument_for(w.wurli)}));
        }
    }

    void menu_load_of_a_missing_file_warns_like_the_button() {
        Window w(*this);
        // The file goes after the results are shown, so the tree still offers a hit that no longer
        // exists on disk.
        QVERIFY(QFile::remove(w.stage));
        std::unique_ptr<QMenu> menu(w.window.result_pane().make_result_menu(w.item_for(w.stage)));
        action_named(menu.get(), QStringLiteral("加载到 Kontakt"))->trigger();
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描"));
        // Exactly one dialog, recorded by the fake and not shown, so the test does not block on
        // it.
        QCOMPARE(w.fake_dialogs->shown.size(), size_t(1));
        QCOMPARE(w.fake_dialogs->shown[0].title, QStringLiteral("加载失败"));
    }

    void menu_copies_name_and_path() {
        for (bool ranked : {false, true}) {
            Window w(*this);
            parts(w.window).ranked_view_button->setChecked(ranked);
            QGuiApplication::clipboard()->clear();
            std::unique_ptr<QMenu> menu(
                w.window.result_pane().make_result_menu(w.item_for(w.felt)));
            action_named(menu.get(), QStringLiteral("复制名称"))->trigger();
            // The dot inside the name must survive: treating ".Soft v2" as an extension would
            // leave just "Felt".
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Felt.Soft v2"));
            QCOMPARE(parts(w.window).status_label->text(),
                     QStringLiteral("已复制名称：Felt.Soft v2"));

            std::unique_ptr<QMenu> other(
                w.window.result_pane().make_result_menu(w.item_for(w.pad)));
            // Taken from the other bucket, and never made current by the test, so the name box
            // below shows that using the menu moves the details to its hit.
            action_named(other.get(), QStringLiteral("复制路径"))->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text(), native_path(w.pad));
            QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("已复制完整路径"));
            QCOMPARE(parts(w.window).result_name_box->text(), QStringLiteral("Keys Pad"));
        }
    }

    void menu_opens_the_folder() {
        Window w(*this);
        std::unique_ptr<QMenu> menu(w.window.result_pane().make_result_menu(w.item_for(w.wurli)));
        action_named(menu.get(), QStringLiteral("打开所在文件夹"))->trigger();
        const QString folder = at(QStringLiteral("Zeta Keys"));
        // The opener gets both paths in the "/" form they are stored in; the native form is used
        // just for the text on screen.
        QCOMPARE(w.opener_calls, QStringList{w.wurli + QStringLiteral(" | ") + folder});
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("已打开所在文件夹：") + native_path(folder));
        QCOMPARE(parts(w.window).result_path_box->text(), native_path(w.wurli));

        // A failure says why, in the opener's words, or that the system gave no reason.
        w.opener->succeed = false;
        w.opener->reason = QStringLiteral("找不到 explorer.exe");
        action_named(menu.get(), QStringLiteral("打开所在文件夹"))->trigger();
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("打开所在文件夹失败：找不到 explorer.exe"));
        // With no reason given, the message falls back to a fixed text, so it does not end at the
        // colon.
        w.opener->reason.clear();
        action_named(menu.get(), QStringLiteral("打开所在文件夹"))->trigger();
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("打开所在文件夹失败：系统没有给出原因"));
    }

    void menu_on_a_vanished_folder_starts_no_file_manager() {
        Window w(*this);
        // Takes the instrument and its .previews folder away together. The pane has to notice this
        // itself, before it asks the opener, which is why no call is recorded.
        QVERIFY(QDir(at(QStringLiteral("Alpha Pianos"))).removeRecursively());
        std::unique_ptr<QMenu> menu(w.window.result_pane().make_result_menu(w.item_for(w.felt)));
        action_named(menu.get(), QStringLiteral("打开所在文件夹"))->trigger();
        QVERIFY(w.opener_calls.isEmpty());
        QCOMPARE(parts(w.window).status_label->text(),
                 QStringLiteral("所在文件夹不存在，可能路径已失效，请重新扫描"));
    }

    void menu_of_a_hit_gone_with_a_new_search_does_nothing() {
        Window w(*this);
        std::unique_ptr<QMenu> menu(w.window.result_pane().make_result_menu(w.item_for(w.stage)));
        // Leaves Felt alone in the tree, so the menu has outlived the item it was made for. Its
        // actions must cope with that and must not hold on to the old item.
        w.window.result_pane().show_results({w.precise[1]}, {});
        parts(w.window).status_label->setText(QStringLiteral("before"));
        action_named(menu.get(), QStringLiteral("打开所在文件夹"))->trigger();
        action_named(menu.get(), QStringLiteral("复制名称"))->trigger();
        QVERIFY(w.opener_calls.isEmpty());
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("before"));
    }

    void the_system_opener_opens_the_folder() {
#ifdef Q_OS_WIN
        QSKIP("on Windows the opener starts Explorer, which a test does not start");
#else
        UrlCatcher catcher;
        // While this is set, Qt hands file URLs to the catcher's open() slot and does not pass
        // them to the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const QString folder = at(QStringLiteral("暖 弦 Library"));
        QVERIFY(QDir().mkpath(folder));
        // Pad.nki is never created: the expected URL is the folder's, and the file itself plays no
        // part in it.
        const FolderOpening opening =
            make_folder_opener()->open_folder(folder + QStringLiteral("/Pad.nki"), folder);
        // Taken back before the checks, because a failing check returns from the function and
        // would leave Qt with a handler whose object is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(opening.opened);
        QVERIFY(opening.reason.isEmpty());
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
#endif
    }

    // Without a file manager to ask the failure names what is missing.
    void a_desktop_without_a_folder_opener_says_what_is_missing() {
        // The argument is the path at which the desktop's opener was found; an empty one means it
        // was not found, and only then may the message say that it is missing.
        QVERIFY(desktop_opener_failure_reason(QString()).contains(QStringLiteral("xdg-open")));
        QVERIFY(desktop_opener_failure_reason(QString()).contains(QStringLiteral("未找到")));
        QVERIFY(!desktop_opener_failure_reason(QStringLiteral("/usr/bin/xdg-open"))
                     .contains(QStringLiteral("未找到")));
#ifndef Q_OS_WIN
        // The offscreen platform opens nothing, and an empty search path holds no xdg-open.
        const QString folder = at(QStringLiteral("Keys"));
        QVERIFY(QDir().mkpath(folder));
        const QString empty = at(QStringLiteral("empty bin"));
        QVERIFY(QDir().mkpath(empty));
        const QByteArray old_path = qgetenv("PATH");
        // With PATH pointing at an empty folder the search for xdg-open finds nothing, whatever is
        // installed on the machine.
        qputenv("PATH", empty.toLocal8Bit());
        const FolderOpening opening =
            make_folder_opener()->open_folder(folder + QStringLiteral("/Pad.nki"), folder);
        // Restored before the checks, since a failing check leaves the function early and later
        // tests would run with the empty PATH.
        qputenv("PATH", old_path);
        QVERIFY(!opening.opened);
        QCOMPARE(opening.reason, desktop_opener_failure_reason(QString()));
#endif
    }

    void explorer_gets_the_path_as_one_argument() {
        // Pairs of a stored path and the argument expected from it. The quotes enclose the path
        // but not "/select,", and "/" becomes "\" inside them: "D:/Libs\Strings, Vol. 2/暖 弦.nki"
        // has two to change. The last case is a file directly in the root of a drive.
        const struct {
            QString file;
            QString command_line;
        } cases[] = {
            {QStringLiteral("D:\\Libs\\Keys\\Stage 73.nki"),
             QStringLiteral("/select,\"D:\\Libs\\Keys\\Stage 73.nki\"")},
            // Explorer splits its command line at commas outside quotes.
            {QStringLiteral("D:/Libs\\Strings, Vol. 2/暖 弦.nki"),
             QStringLiteral("/select,\"D:\\Libs\\Strings, Vol. 2\\暖 弦.nki\"")},
            {QStringLiteral("E:\\a.nki"), QStringLiteral("/select,\"E:\\a.nki\"")},
        };
        // Runs on all systems, so the function has to turn the separators itself: native_path()
        // leaves them alone outside Windows.
        for (const auto& c : cases) QCOMPARE(explorer_select_command_line(c.file), c.command_line);
    }

    // --- Ranked view ---

    void ranked_view_lists_each_bucket_in_ranked_order() {
        Window w(*this);
        QTreeWidget* tree = parts(w.window).result_tree_widget;
        const QStringList grouped = tree_lines(tree);
        // Libraries stand in alphabetical order inside a bucket, and the hits of a library by
        // rank: Stage 73 with 110 before Wurli with 40. The number in a bucket's title counts
        // hits, not libraries.
        QCOMPARE(grouped, (QStringList{
                              "精准结果（3）",
                              "  Alpha Pianos",
                              "    Felt.Soft v2 => " + w.felt,
                              "  Zeta Keys",
                              "    Stage 73 => " + w.stage,
                              "    Wurli 电钢琴 => " + w.wurli,
                              "其他结果（1）",
                              "  Alpha Pianos",
                              "    Keys Pad => " + w.pad,
                          }));
        // Remembered because changing the view is not a new search and must leave the message
        // alone.
        const QString status = parts(w.window).status_label->text();

        QTest::mouseClick(parts(w.window).ranked_view_button, Qt::LeftButton);
        QVERIFY(parts(w.window).ranked_view_button->isChecked());
        // The order is now 110, 51, 40 straight through the bucket. The library rows are gone, and
        // each hit carries its library after its name.
        QCOMPARE(tree_lines(tree), (QStringList{
                                       "精准结果（3）",
                                       "  Stage 73 · Zeta Keys => " + w.stage,
                                       "  Felt.Soft v2 · Alpha Pianos => " + w.felt,
                                       "  Wurli 电钢琴 · Zeta Keys => " + w.wurli,
                                       "其他结果（1）",
                                       "  Keys Pad · Alpha Pianos => " + w.pad,
                                   }));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QVERIFY(tree->topLevelItem(i)->isExpanded());
        }
        // Tooltips are the hits' own in both views.
        for (const ScoredResult& r : w.precise) {
            QCOMPARE(w.item_for(r.path)->toolTip(0), result_tooltip(r));
        }
        QCOMPARE(parts(w.window).status_label->text(), status);

        // Back to the grouped view, which must give the same lines as at the start.
        QTest::mouseClick(parts(w.window).ranked_view_button, Qt::LeftButton);
        QCOMPARE(tree_lines(tree), grouped);
    }

    void a_new_search_keeps_the_chosen_view() {
        Window w(*this);
        parts(w.window).ranked_view_button->setChecked(true);
        // Wurli with 40 is passed before Stage 73 with 110 and stays first: the view shows the
        // order it is given and does not sort by score.
        w.window.result_pane().show_results({w.precise[2], w.precise[0]}, {});
        // A bucket without hits keeps its title, with a count of 0.
        QCOMPARE(tree_lines(parts(w.window).result_tree_widget),
                 (QStringList{"精准结果（2）", "  Wurli 电钢琴 · Zeta Keys => " + w.wurli,
                              "  Stage 73 · Zeta Keys => " + w.stage, "其他结果（0）"}));
        QCOMPARE(parts(w.window).status_label->text(), search_status_text(2, 0));
    }

    void details_show_the_name_in_the_ranked_view() {
        Window w(*this);
        parts(w.window).ranked_view_button->setChecked(true);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window, tembrio::test::WINDOW_WORK_TIMEOUT_MS));
        QTreeWidget* tree = parts(w.window).result_tree_widget;
        QTreeWidgetItem* felt = w.item_for(w.felt);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(felt).center());
        // The item itself reads "Felt.Soft v2 · Alpha Pianos", so the box cannot simply take the
        // item's text.
        QCOMPARE(parts(w.window).result_name_box->text(), QStringLiteral("Felt.Soft v2"));
        QCOMPARE(parts(w.window).result_path_box->text(), native_path(w.felt));
        w.window.result_pane().copy_result_name();
        QCOMPARE(parts(w.window).status_label->text(), QStringLiteral("已复制名称：Felt.Soft v2"));
    }

    void switching_views_keeps_the_current_hit_without_replaying() {
        Window w(*this);
        parts(w.window).prehear_button->setChecked(true);
        QTreeWidget* tree = parts(w.window).result_tree_widget;
        tree->setCurrentItem(w.item_for(w.felt));
        w.window.result_pane().update_result_info(tree->currentItem(), 0);
        // A copy, taken after Felt has begun to play. Two switches of view later the list must be
        // equal to it, so neither a stop nor a play may have been added.
        const QStringList calls = w.player_calls;

        parts(w.window).ranked_view_button->setChecked(true);
        QCOMPARE(result_item_path(tree->currentItem()), w.felt);
        QCOMPARE(parts(w.window).result_name_box->text(), QStringLiteral("Felt.Soft v2"));
        QCOMPARE(parts(w.window).result_path_box->text(), native_path(w.felt));
        parts(w.window).ranked_view_button->setChecked(false);
        QCOMPARE(result_item_path(tree->currentItem()), w.felt);
        QCOMPARE(w.player_calls, calls);

        // Moving on plays as before.
        tree->setCurrentItem(w.item_for(w.pad));
        QCOMPARE(w.player_calls.last(), "play " + preview_path(w.pad));
    }

    void expand_and_collapse_work_in_the_ranked_view() {
        Window w(*this);
        parts(w.window).ranked_view_button->setChecked(true);
        QTreeWidget* tree = parts(w.window).result_tree_widget;
        QTest::mouseClick(parts(w.window).collapse_all_button, Qt::LeftButton);
        for (QTreeWidgetItem* item : all_items(tree)) QVERIFY(!item->isExpanded());
        QTest::mouseClick(parts(w.window).expand_all_button, Qt::LeftButton);
        // The top level is enough here: in the ranked view the buckets are the only items that
        // have children.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QVERIFY(tree->topLevelItem(i)->isExpanded());
        }
    }

    // Lists longer than the first slice are filled through the event loop in both views: the
    // same lines as a short list would give, and the current hit, though its item comes late,
    // is current again after each switch, without replaying its preview.
    void a_long_list_switches_views_and_keeps_the_current_hit() {
        Window w(*this);
        // More than two full slices, so the filling has to go on after the first one and cannot
        // end on a slice boundary by chance.
        const int count = 2 * ResultFill::FIRST_SLICE_HITS + 500;
        const QStringList libraries{"Alpha", "Beta", "Gamma"};
        std::vector<ScoredResult> precise;
        for (int i = 0; i < count; ++i) {
            // Padded to five digits, as in "Hit 00007", so that order by name and order by number
            // agree. The hits take the three libraries in turn, and their scores fall from count
            // to 1, so no two are equal.
            const QString name = QStringLiteral("Hit %1").arg(i, 5, 10, QLatin1Char('0'));
            const QString library = libraries[i % 3];
            precise.push_back(hit(name, at(library + "/" + name + ".nki"), library, count - i));
        }
        const std::vector<ScoredResult> broad{hit(QStringLiteral("Last"),
                                                  at(QStringLiteral("Beta/Last.nki")),
                                                  QStringLiteral("Beta"), 1, Bucket::broad)};
        QTreeWidget* tree = parts(w.window).result_tree_widget;
        // The tree is complete when search_finished arrives; reading it right after show_results()
        // would find just a part of the lines.
        QVERIFY(test::run_and_wait(&w.window, &Tembrio::search_finished,
                                   [&] { w.window.result_pane().show_results(precise, broad); }));
        const QStringList grouped = tree_lines(tree);
        // In order: the precise hits, the two bucket titles, three library rows under the precise
        // bucket, one under the other bucket, and its single hit.
        QCOMPARE(grouped.size(), count + 2 + 3 + 1 + 1);  // hits, buckets, libraries

        QStringList ranked{QStringLiteral("精准结果（%1）").arg(count)};
        for (const ScoredResult& r : precise) {
            ranked << "  " + r.name + " · " + r.library + " => " + r.path;
        }
        ranked << QStringLiteral("其他结果（1）") << "  Last · Beta => " + broad[0].path;

        parts(w.window).prehear_button->setChecked(true);
        // The seventh hit from the end lies far beyond the first slice, so its item does not exist
        // yet when a refill begins.
        const ScoredResult& chosen = precise[count - 7];
        tree->setCurrentItem(w.item_for(chosen.path));
        // These paths have no files behind them, so selecting the hit records a stop and no play.
        // A replay attempt would still show as a further stop.
        const QStringList calls = w.player_calls;

        parts(w.window).ranked_view_button->setChecked(true);
        // The switch returns before the list is full, so the test keeps the event loop running and
        // compares until the lines match or the time is up.
        QTRY_COMPARE_WITH_TIMEOUT(tree_lines(tree), ranked, tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        // Waited for on its own, as the current item can be set only once the filling has reached
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(result_item_path(tree->currentItem()), chosen.path,
                                  tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(parts(w.window).result_name_box->text(), chosen.name);
        QCOMPARE(parts(w.window).result_path_box->text(), native_path(chosen.path));

        parts(w.window).ranked_view_button->setChecked(false);
        QTRY_COMPARE_WITH_TIMEOUT(tree_lines(tree), grouped, tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(result_item_path(tree->currentItem()), chosen.path,
                                  tembrio::test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(parts(w.window).result_name_box->text(), chosen.name);
        QCOMPARE(w.player_calls, calls);
    }

    void switching_before_any_search_shows_nothing() {
        // A bare window without the fakes, as nothing is played, opened or asked here. Before the
        // first search the tree has no bucket titles either, unlike after a search that found
        // nothing for a bucket.
        Tembrio window;
        parts(window).ranked_view_button->setChecked(true);
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 0);
        parts(window).ranked_view_button->setChecked(false);
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the tests. The .moc file
// has to be included after it because the Q_OBJECT classes are defined in this source file and not
// in a header.
QTEST_MAIN(BrowseWindowTest)
#include "browse_window_test.moc"
