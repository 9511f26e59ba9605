// The completion list under the search box on real widgets: what typing opens, choosing with
// the keys or the mouse, Enter without a choice, Esc, input-method text and the user's keys.
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTreeWidgetItem>
#include <QTreeWidget>
#include <memory>
#include <mutex>

#include "app/search_runner.h"
#include "app/suggestion_popup.h"
#include "app/tembrio_window.h"
#include "index/index_database.h"
#include "search/custom_dictionary.h"
#include "search/suggestions.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using namespace tembrio;
using test::parts;

namespace {

QStringList suggested(const QString& typed, const TermDictionary& dictionary) {
    QStringList texts;
    for (const Suggestion& s : suggest(typed, dictionary)) texts << s.text;
    return texts;
}

}  // namespace

class SuggestionWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tembrio> window;
    std::mutex searched_mutex;
    QStringList searched;  // the queries the worker ran, in order

    SuggestionPopup& popup() { return window->search_pane().suggestion_popup(); }
    QAbstractItemView* list() { return popup().list(); }

    QStringList searched_queries() {
        const std::lock_guard<std::mutex> lock(searched_mutex);
        return searched;
    }

    void make_window() {
        window = std::make_unique<Tembrio>();
        window->set_dialogs(std::make_unique<test::FakeDialogs>());
        window->search_pane().search_runner().set_worker_hook([this](const QString& query) {
            const std::lock_guard<std::mutex> lock(searched_mutex);
            searched << query;
        });
        // Typing here tests the list alone: no search may follow the text by itself, however
        // slowly the keys come.
        parts(window).instant_search_button->setChecked(false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), test::WINDOW_WORK_TIMEOUT_MS));
        replace_sounds(DB, {{QStringLiteral("Guqin Solo"), QStringLiteral("D:\\W\\Guqin Solo.nki"),
                             QStringLiteral("World")}});
        parts(window).search_box->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(parts(window).search_box->hasFocus(),
                                 test::WINDOW_WORK_TIMEOUT_MS);
    }

    // Types `text` into the search box: ASCII key by key, Chinese as an input method commits
    // it; then waits for the list.
    void type(const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(parts(window).search_box, char(c.unicode()));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(parts(window).search_box, &commit);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(popup().visible(), test::WINDOW_WORK_TIMEOUT_MS);
    }

private Q_SLOTS:
    void init() {
        QFile::remove(CUSTOM_TERMS_FILE);
        QFile::remove(DB);
        {
            const std::lock_guard<std::mutex> lock(searched_mutex);
            searched.clear();
        }
        make_window();
    }

    void cleanup() {
        window.reset();
        QFile::remove(CUSTOM_TERMS_FILE);
        QFile::remove(DB);
    }

    // Initials, full pinyin with or without a space, and Chinese: the list is suggest()'s, in
    // its order, at most ten.
    void typing_lists_what_fits_best_first() {
        const struct {
            const char* typed;
            const char* wanted;
        } cases[] = {{"gq", "古琴"},
                     {"gz", "古筝"},
                     {"guzheng", "古筝"},
                     {"gu zheng", "古筝"},
                     {"弦", "弦乐"}};
        for (const auto& c : cases) {
            const QString typed = QString::fromUtf8(c.typed);
            parts(window).search_box->clear();
            type(typed);
            const QStringList texts = popup().texts();
            QVERIFY2(texts.contains(QString::fromUtf8(c.wanted)), c.typed);
            QCOMPARE(texts, suggested(typed, builtin_dictionary()));
            QVERIFY(texts.size() <= MAX_SUGGESTIONS);
            QCOMPARE(list()->model()->rowCount(), texts.size());
            QCOMPARE(list()->model()->index(0, 0).data().toString(), texts[0]);
            QTest::keyClick(list(), Qt::Key_Escape);
            QVERIFY(!popup().visible());
        }
        parts(window).search_box->clear();
        type(QStringLiteral("gq"));
        QVERIFY(popup().texts().contains(QStringLiteral("古琴")));
        QVERIFY(popup().texts().contains(QStringLiteral("钢琴")));
        // Typing on narrows the list; text that fits nothing closes it.
        QTest::keyClicks(parts(window).search_box, QStringLiteral("in"));
        QCOMPARE(popup().texts(), suggested(QStringLiteral("gqin"), builtin_dictionary()));
        QVERIFY(suggested(QStringLiteral("gqinxxzzq"), builtin_dictionary()).isEmpty());
        QTest::keyClicks(parts(window).search_box, QStringLiteral("xxzzq"));
        QVERIFY(!popup().visible());
        QVERIFY(searched_queries().isEmpty());  // typing searches nothing
    }

    // At 1024 x 600 the list is dark like the window, narrow, and stands over the navigation
    // tree: the result tree, its current hit included, stays in view.
    void the_list_is_dark_compact_and_leaves_the_results_in_view() {
        window->resize(1024, 600);
        auto* bucket = new QTreeWidgetItem(parts(window).result_tree_widget, {"精准结果（1）"});
        auto* hit = new QTreeWidgetItem(bucket, {"Guqin Solo"});
        bucket->setExpanded(true);
        parts(window).result_tree_widget->setCurrentItem(hit);
        parts(window).search_box->setFocus();
        QApplication::processEvents();
        type(QStringLiteral("gq"));
        QAbstractItemView* shown = list();
        QVERIFY(popup().texts().size() >= 2);
        // Its colours are the window's, not the platform's white list.
        const QColor base = shown->palette().color(QPalette::Base);
        QVERIFY2(base.lightness() < 100, qPrintable(base.name()));
        QVERIFY(shown->palette().color(QPalette::Text).lightness() > 180);
        // Narrow, and clear of the result tree and its current row.
        QVERIFY2(shown->width() <= 280, qPrintable(QString::number(shown->width())));
        QTreeWidget* tree = parts(window).result_tree_widget;
        const QRect list_area(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        const QRect row = tree->visualItemRect(hit);
        const QRect row_area(tree->viewport()->mapToGlobal(row.topLeft()), row.size());
        QVERIFY(!list_area.intersects(row_area));
        const QRect tree_area(tree->mapToGlobal(QPoint(0, 0)), tree->size());
        QVERIFY(!list_area.intersects(tree_area));
        QTest::keyClick(shown, Qt::Key_Escape);
    }

    void down_and_enter_search_the_chosen_suggestion() {
        type(QStringLiteral("gq"));
        const QStringList texts = popup().texts();
        QVERIFY(texts.size() >= 2);
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(list(), Qt::Key_Down);
            QCOMPARE(list()->currentIndex().row(), 0);
            QTest::keyClick(list(), Qt::Key_Return);
        }));
        QCOMPARE(searched_queries(), QStringList{texts[0]});
        QCOMPARE(parts(window).search_box->text(), texts[0]);
        QVERIFY(!popup().visible());

        // Down twice, Up once, Down again: the second.
        parts(window).search_box->clear();
        type(QStringLiteral("gq"));
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(list(), Qt::Key_Down);
            QTest::keyClick(list(), Qt::Key_Down);
            QTest::keyClick(list(), Qt::Key_Up);
            QTest::keyClick(list(), Qt::Key_Down);
            QCOMPARE(list()->currentIndex().row(), 1);
            QTest::keyClick(list(), Qt::Key_Enter);
        }));
        QCOMPARE(searched_queries(), (QStringList{texts[0], texts[1]}));
        QCOMPARE(parts(window).search_box->text(), texts[1]);
        QVERIFY(!popup().visible());
    }

    void enter_without_a_choice_searches_what_was_typed() {
        type(QStringLiteral("gq"));
        QVERIFY(!list()->currentIndex().isValid());
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished,
                                   [&] { QTest::keyClick(list(), Qt::Key_Return); }));
        QCOMPARE(searched_queries(), QStringList{QStringLiteral("gq")});
        QCOMPARE(parts(window).search_box->text(), QStringLiteral("gq"));
        QVERIFY(!popup().visible());
    }

    // The button and a preset search and close the list; a search started by the program
    // (not asked for by a key or a click) leaves it open.
    void the_button_and_a_preset_close_it() {
        type(QStringLiteral("gq"));
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::mouseClick(parts(window).search_button, Qt::LeftButton);
        }));
        QCOMPARE(searched_queries(), QStringList{QStringLiteral("gq")});
        QVERIFY(!popup().visible());

        parts(window).search_box->clear();
        type(QStringLiteral("gq"));
        // The first preset group follows "我的".
        QTreeWidgetItem* preset = parts(window).nav_tree_widget->topLevelItem(1)->child(0);
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished,
                                   [&] { window->search_pane().on_nav_item_clicked(preset, 0); }));
        QVERIFY(!popup().visible());

        parts(window).search_box->clear();
        type(QStringLiteral("gq"));
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished,
                                   [&] { window->search_pane().search_sound(); }));
        QVERIFY(popup().visible());
    }

    void a_click_takes_a_suggestion() {
        type(QStringLiteral("gq"));
        const QStringList texts = popup().texts();
        const QRect rect = list()->visualRect(list()->model()->index(1, 0));
        QVERIFY(rect.isValid());
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        }));
        QCOMPARE(searched_queries(), QStringList{texts[1]});
        QCOMPARE(parts(window).search_box->text(), texts[1]);
        QVERIFY(!popup().visible());
    }

    void esc_closes_without_searching() {
        type(QStringLiteral("gq"));
        QTest::keyClick(list(), Qt::Key_Down);
        QTest::keyClick(list(), Qt::Key_Escape);
        QVERIFY(!popup().visible());
        QCOMPARE(parts(window).search_box->text(), QStringLiteral("gq"));
        QTest::qWait(50);
        QVERIFY(searched_queries().isEmpty());
    }

    // Uncommitted input-method text is not the box's text: nothing opens until it is committed.
    void input_method_preedit_never_opens_it() {
        // The dictionary is read first, so that the list could open at once.
        type(QStringLiteral("gq"));
        QTest::keyClick(list(), Qt::Key_Escape);
        parts(window).search_box->clear();
        QVERIFY(!popup().visible());

        QInputMethodEvent preedit(QStringLiteral("gq"), {});
        QApplication::sendEvent(parts(window).search_box, &preedit);
        QTest::qWait(50);
        QVERIFY(!popup().visible());
        QCOMPARE(parts(window).search_box->text(), QString());

        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("古"));
        QApplication::sendEvent(parts(window).search_box, &commit);
        QTRY_VERIFY_WITH_TIMEOUT(popup().visible(), test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(popup().texts(), suggested(QStringLiteral("古"), builtin_dictionary()));
        QVERIFY(searched_queries().isEmpty());
    }

    // Text set by the program (a preset, a taken suggestion) opens nothing.
    void text_set_by_the_program_opens_nothing() {
        type(QStringLiteral("gq"));  // the dictionary is there
        QTest::keyClick(list(), Qt::Key_Escape);
        parts(window).search_box->setText(QStringLiteral("gz"));
        QTest::qWait(50);
        QVERIFY(!popup().visible());

        QTreeWidget* nav = parts(window).nav_tree_widget;
        QTreeWidgetItem* preset = nav->topLevelItem(1)->child(0);  // the first after "我的"
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished,
                                   [&] { window->search_pane().on_nav_item_clicked(preset, 0); }));
        QTest::qWait(50);
        QVERIFY(!popup().visible());
    }

    // The user's keys are suggested: read before the first search, and again from the file a
    // search read.
    void the_users_keys_are_suggested() {
        window.reset();
        QVERIFY(test::write_bytes(CUSTOM_TERMS_FILE, "{\"唐朝乐队\": [\"tang dynasty\"]}"));
        make_window();
        type(QStringLiteral("tcyd"));
        QVERIFY(popup().texts().contains(QStringLiteral("唐朝乐队")));
        QTest::keyClick(list(), Qt::Key_Escape);

        QVERIFY(test::write_bytes(
            CUSTOM_TERMS_FILE,
            "{\"唐朝乐队\": [\"tang dynasty\"], \"黑豹乐队\": [\"black panther\"]}"));
        parts(window).search_box->setText(QStringLiteral("taiko"));
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window).search_box, Qt::Key_Return);
        }));
        parts(window).search_box->clear();
        type(QStringLiteral("hbyd"));
        QVERIFY(popup().texts().contains(QStringLiteral("黑豹乐队")));
    }
};

QTEST_MAIN(SuggestionWindowTest)
#include "suggestion_window_test.moc"
