// "相似音色" in the window: the hit menu's item and its shortcut show the nearest instruments as
// one list in the result tree, grouped or ranked, each with its distance in its tooltip; an
// instrument without an analysed preview says so and leaves the tree as it was.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/result_tree_widget.h"
#include "app/tembrio_window.h"
#include "index/index_database.h"
#include "listening/listening_phase.h"
#include "search/scoring.h"
#include "settings/settings.h"
#include "tests/listening/ogg_writer.h"
#include "tests/listening/signals.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/tree_text.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using namespace tembrio;
using tembrio::test::parts;
using tembrio::test::tree_lines;

namespace {

// Drives a window over a small library written to disk, so the nearest-sound list is checked from
// preview file to tree row. init() writes four instruments, three of them with an Ogg preview,
// stores them in the database and runs the listening phase. Each test hands chosen hits straight
// to the result pane, without a search, asks for the neighbours of one and reads the tree back as
// text. The answer comes later from a worker, so tests wait for the tree or status to change.
ScoredResult hit(const SoundEntry& entry) {
    ScoredResult r;
    r.name = entry.name;
    r.path = entry.path;
    r.library = entry.library;
    r.score = 10;
    r.bucket = Bucket::precise;
    return r;
}

// QFAIL returns from this helper only: a missing item marks the test failed, but the calling test
// runs on.
void trigger(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no action ") + text));
}

}  // namespace

class SimilarWindowTest : public QObject {
    Q_OBJECT

private:
    // Writes <root>/<library>/Instruments/<name>.nki with three bytes of content. A failed write
    // gives back an empty entry instead of failing a check here.
    SoundEntry instrument(const QString& library, const QString& name,
                          const std::vector<float>& preview) {
        const QString folder = QDir(root_->path()).filePath(library + "/Instruments");
        const QString path = folder + "/" + name + ".nki";
        if (!test::write_bytes(path, "nki")) return {};
        // The preview is named after the whole file name: Harp.nki gets .previews/Harp.nki.ogg.
        // Empty samples write none, which is how Silent comes to have no preview.
        if (!preview.empty() && !test::write_bytes(folder + "/.previews/" + name + ".nki.ogg",
                                                   test::encode_ogg_vorbis(preview, 1, 44100))) {
            return {};
        }
        return {name, path, library};
    }
    QTreeWidget* results() const { return parts(window_).result_tree_widget; }
    QString status() const { return parts(window_).status_label->text(); }

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<Tembrio> window_;
    SoundEntry harp_, guitar_, organ_, silent_;

private Q_SLOTS:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        // Starts each test without the database or settings of the one before; the folder has to
        // be made again before the database can be.
        QVERIFY(QDir(APP_DIR).removeRecursively());
        ensure_app_dir();
        // Harp and Guitar are both plucks, at 220 and 247, while Organ is a sine at 440. The
        // ranked check relies on Guitar standing nearer to Harp than Organ does.
        harp_ = instrument("Strings", "Harp", test::pluck(220, 1.5, 44100));
        guitar_ = instrument("Guitars", "Guitar", test::pluck(247, 1.5, 44100));
        organ_ = instrument("Keys", "Organ", test::sine(440, 1.5, 44100));
        silent_ = instrument("Keys", "Silent", {});
        const std::vector<SoundEntry> entries{harp_, guitar_, organ_, silent_};
        ensure_database(DB);
        replace_sounds(DB, entries);
        // Three of four: Silent has nothing to analyse. Any other count would make the "（2）" in
        // the headings below wrong.
        QCOMPARE(run_listening_phase(DB, entries).analysed, 3);
        window_ = std::make_unique<Tembrio>();
        window_->set_dialogs(std::make_unique<test::FakeDialogs>());
    }

    void cleanup() {
        // The window goes first, while the folder and database it was working with still exist.
        window_.reset();
        root_.reset();
        QDir(APP_DIR).removeRecursively();
    }

    void the_menu_shows_the_nearest_as_one_list_in_either_view() {
        // Guitar is left out of these hits, so finding it in the list later proves that neighbours
        // come from the database and not from the rows on show.
        window_->result_pane().show_results({hit(harp_), hit(organ_), hit(silent_)}, {});
        std::unique_ptr<QMenu> menu(
            window_->result_pane().make_result_menu(find_result_item(results(), harp_.path)));
        // Two neighbours are expected from four instruments: Harp itself is not listed, and Silent
        // has no analysed preview.
        trigger(menu.get(), QStringLiteral("相似音色"));
        // Made on a worker: the tree changes when it is done.
        QTRY_COMPARE_WITH_TIMEOUT(
            tree_lines(results()),
            (QStringList{QStringLiteral("与「Harp」相似（2）"), QStringLiteral("  Guitars"),
                         "    Guitar => " + guitar_.path, QStringLiteral("  Keys"),
                         "    Organ => " + organ_.path}),
            test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(status(), QStringLiteral("与「Harp」相似（2）"));
        const QString tooltip =
            find_result_item(results(), guitar_.path)->data(0, Qt::ToolTipRole).toString();
        QVERIFY2(tooltip.startsWith(QStringLiteral("听感距离：")), qPrintable(tooltip));

        // Compared without waiting, so the switch must redraw the list at once. Ranked rows lose
        // their library headings and carry the library after the name.
        window_->result_pane().set_ranked_view(true);
        QCOMPARE(tree_lines(results()), (QStringList{QStringLiteral("与「Harp」相似（2）"),
                                                     "  Guitar · Guitars => " + guitar_.path,
                                                     "  Organ · Keys => " + organ_.path}));
        QVERIFY(find_result_item(results(), guitar_.path)
                    ->data(0, Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("听感距离：")));
        window_->result_pane().set_ranked_view(false);
    }

    void its_shortcut_works_on_the_current_hit_and_no_preview_is_said() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), test::WINDOW_WORK_TIMEOUT_MS));
        window_->result_pane().show_results({hit(organ_), hit(silent_)}, {});
        const QStringList search_lines = tree_lines(results());
        results()->setFocus();
        results()->setCurrentItem(find_result_item(results(), silent_.path));
        // The shortcut takes the tree's current item, so focus and current item are set before the
        // key is sent.
        QTest::keyClick(results(), Qt::Key_L, Qt::ControlModifier);
        // The message also marks the worker's answer as arrived; only after it does an unchanged
        // tree mean anything.
        QTRY_VERIFY2_WITH_TIMEOUT(status().contains(QStringLiteral("没有已分析的试听文件")),
                                  qPrintable(status()), test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(tree_lines(results()), search_lines);

        results()->setCurrentItem(find_result_item(results(), organ_.path));
        QTest::keyClick(results(), Qt::Key_L, Qt::ControlModifier);
        // Row 0 exists throughout: the search's rows stay until the list replaces them.
        QTRY_COMPARE_WITH_TIMEOUT(results()->topLevelItem(0)->text(0),
                                  QStringLiteral("与「Organ」相似（2）"),
                                  test::WINDOW_WORK_TIMEOUT_MS);
    }

    // A list asked for and then overtaken by other results is never shown over them; of two
    // asked for, the later one is shown.
    void a_list_overtaken_by_other_results_is_dropped() {
        window_->result_pane().show_results({hit(harp_), hit(organ_), hit(silent_)}, {});
        window_->result_pane().show_similar_sounds(find_result_item(results(), harp_.path));
        // Replaces the hits while the request for Harp is still pending.
        window_->result_pane().show_results({hit(organ_), hit(silent_)}, {});
        const QStringList search_lines = tree_lines(results());
        // Let the worker finish and its answer arrive.
        QTest::qWait(300);
        QCOMPARE(tree_lines(results()), search_lines);

        // Two requests back to back: the first would end in a message, the second in a list.
        window_->result_pane().show_similar_sounds(find_result_item(results(), silent_.path));
        window_->result_pane().show_similar_sounds(find_result_item(results(), organ_.path));
        QTRY_COMPARE_WITH_TIMEOUT(results()->topLevelItem(0)->text(0),
                                  QStringLiteral("与「Organ」相似（2）"),
                                  test::WINDOW_WORK_TIMEOUT_MS);
        // Leaves time for a late answer to the first request, which must not disturb the list
        // already shown.
        QTest::qWait(300);
        QCOMPARE(results()->topLevelItem(0)->text(0), QStringLiteral("与「Organ」相似（2）"));
    }
};

QTEST_MAIN(SimilarWindowTest)
#include "similar_window_test.moc"
