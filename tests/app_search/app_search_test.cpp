// The window's search on real widgets: the search box, the button, the result tree, the detail
// boxes, copying, expanding and collapsing, and the navigation presets.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>
#include <vector>

#include "app/search_pane.h"
#include "app/tembrio_window.h"
#include "index/index_database.h"
#include "search/memory_index.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/scoring.h"
#include "settings/settings.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/tree_text.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using tembrio::test::parts;

using namespace tembrio;
using test::all_items;
using test::tree_lines;

namespace {

// The item whose text path from the top is `texts`, or nullptr.
QTreeWidgetItem* find_item(const QTreeWidget* tree, const QStringList& texts) {
    QTreeWidgetItem* found = nullptr;
    // value(0) gives an empty string for an empty list, where texts[0] would be out of range. With
    // equal texts the first item in tree order wins.
    for (int i = 0; i < tree->topLevelItemCount() && !found; ++i) {
        if (tree->topLevelItem(i)->text(0) == texts.value(0)) found = tree->topLevelItem(i);
    }
    // Walks down one level per entry and takes the first child with exactly that text. It does not
    // go back to try a later sibling of the same name, and a level without a match sets found to
    // nullptr, which ends the loop.
    for (int level = 1; level < texts.size() && found; ++level) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < found->childCount() && !next; ++i) {
            if (found->child(i)->text(0) == texts[level]) next = found->child(i);
        }
        found = next;
    }
    return found;
}

// Builds a hit by hand, so that the display tests don't depend on query analysis or scoring.
// Score, bucket and matched terms are taken as given and never checked against each other. The
// four lists come by value and are moved into the result.
ScoredResult make_result(const QString& name, const QString& path, const QString& library,
                         int score, Bucket bucket, QStringList phrases, QStringList category,
                         QStringList support, QStringList negative) {
    ScoredResult r;
    r.name = name;
    r.path = path;
    r.library = library;
    r.score = score;
    r.bucket = bucket;
    r.matched_phrases = std::move(phrases);
    r.matched_category = std::move(category);
    r.matched_support = std::move(support);
    r.matched_negative = std::move(negative);
    return r;
}

// These constants come before the lists that use them. Objects at namespace scope in one source
// file are initialised from top to bottom, so EXAMPLE_TREE further down can join these paths into
// its lines.
const QString EPIC_PATH =
    QStringLiteral("D:\\Sounds\\Example Orchestra\\Cinematic\\Epic Strings Legato.nki");
const QString CELLO_PATH =
    QStringLiteral("D:\\Kontakt 8 Library\\Lush Ensemble\\Cello Sustain.nki");
const QString VIOLIN_PATH =
    QStringLiteral("D:\\Sounds\\Example Orchestra\\FX\\Violin Strings FX.nki");

// The ranked lists of the epic-strings example.
std::vector<ScoredResult> example_precise() {
    // "epic strings" stands twice among the phrases on purpose of the tooltip check: the text
    // expected there repeats it, so a pane that dropped duplicates would fail.
    return {make_result(QStringLiteral("Epic Strings Legato"), EPIC_PATH,
                        QStringLiteral("Example Orchestra"), 69, Bucket::precise,
                        {QStringLiteral("epic strings"), QStringLiteral("epic strings")},
                        {QStringLiteral("strings")},
                        {QStringLiteral("cinematic"), QStringLiteral("epic")}, {}),
            make_result(QStringLiteral("Cello Sustain"), CELLO_PATH,
                        QStringLiteral("Lush Ensemble"), 21, Bucket::precise, {},
                        {QStringLiteral("cello")}, {QStringLiteral("lush")}, {})};
}

// The one hit here is the one with a negative term, "fx", so it covers the last tooltip line with
// something other than 无.
std::vector<ScoredResult> example_broad() {
    return {make_result(QStringLiteral("Violin Strings FX"), VIOLIN_PATH,
                        QStringLiteral("Example Orchestra"), 6, Bucket::broad, {},
                        {QStringLiteral("strings"), QStringLiteral("violin")}, {},
                        {QStringLiteral("fx")})};
}

// The form tree_lines gives: two spaces for each level, and " => " with the path after a result.
// The bucket headers carry the number of hits, not of libraries. Example Orchestra has hits in
// both buckets and so has a library item under each.
const QStringList EXAMPLE_TREE = {
    QStringLiteral("精准结果（2）"),
    QStringLiteral("  Example Orchestra"),
    QStringLiteral("    Epic Strings Legato => ") + EPIC_PATH,
    QStringLiteral("  Lush Ensemble"),
    QStringLiteral("    Cello Sustain => ") + CELLO_PATH,
    QStringLiteral("其他结果（1）"),
    QStringLiteral("  Example Orchestra"),
    QStringLiteral("    Violin Strings FX => ") + VIOLIN_PATH,
};

// A small index for the query "taiko". Its analysis holds for any segmenter: the normalised
// query "taiko", the category war_drums with its six terms (battle drum, cinematic drums, epic
// drums, taiko, trailer drums, war drum), no other terms, strict mode off. By hand:
//   Taiko Ensemble         phrase taiko (name +14), category taiko      24+8+14    = 46 precise
//   War Drum Hits          category war drum only                       8          =  8 broad
//   Piano Soft             no phrase, no category term                  dropped
//   Cinematic Drums Taiko  phrase taiko (name), cinematic drums, taiko  24+16+14   = 54 precise
//   Gong (no library)      phrase taiko (path +8), taiko, kontakt 8     24+8+8+2   = 42 precise
const QString TAIKO_PATH = QStringLiteral("D:\\Drums\\Epic Perc\\Taiko Ensemble.nki");
const QString WAR_PATH = QStringLiteral("D:\\Drums\\Big Hits\\War Drum Hits.nki");
const QString PIANO_PATH = QStringLiteral("D:\\Keys\\Piano Soft.nki");
const QString CINEMATIC_PATH = QStringLiteral("D:\\Drums\\Big Hits\\Cinematic Drums Taiko.nki");
// The file name holds no "taiko", only the folder does, which is why this sound gets the path
// bonus of 8 and not the name bonus of 14.
const QString GONG_PATH = QStringLiteral("D:\\Kontakt 8\\taiko\\Gong.nki");

// Each entry is name, path and library. Gong has an empty library, which the expected tree shows
// under the header "Library". Changing a name or a folder here changes the scores worked out
// above, and with them TAIKO_TREE, TAIKO_STATUS and the tooltips.
std::vector<SoundEntry> taiko_index() {
    return {
        {QStringLiteral("Taiko Ensemble"), TAIKO_PATH, QStringLiteral("Epic Perc")},
        {QStringLiteral("War Drum Hits"), WAR_PATH, QStringLiteral("Big Hits")},
        {QStringLiteral("Piano Soft"), PIANO_PATH, QStringLiteral("Keys")},
        {QStringLiteral("Cinematic Drums Taiko"), CINEMATIC_PATH, QStringLiteral("Big Hits")},
        {QStringLiteral("Gong"), GONG_PATH, QString()},
    };
}

// The precise libraries stand in falling score of their hits, 54, 46, 42, which is also their
// alphabetical order. Big Hits appears twice because its two drum sounds fall into different
// buckets, and Piano Soft is absent because it was dropped.
const QStringList TAIKO_TREE = {
    QStringLiteral("精准结果（3）"),
    QStringLiteral("  Big Hits"),
    QStringLiteral("    Cinematic Drums Taiko => ") + CINEMATIC_PATH,
    QStringLiteral("  Epic Perc"),
    QStringLiteral("    Taiko Ensemble => ") + TAIKO_PATH,
    QStringLiteral("  Library"),
    QStringLiteral("    Gong => ") + GONG_PATH,
    QStringLiteral("其他结果（1）"),
    QStringLiteral("  Big Hits"),
    QStringLiteral("    War Drum Hits => ") + WAR_PATH,
};
// Of the five sounds, those with 54, 46 and 42 points are precise and the one with 8 is broad. The
// dropped one is in neither count.
const QString TAIKO_STATUS = QStringLiteral("搜索完成：精准结果 3 个，其他结果 1 个。");

// The nine presets that reach a search intent.
const QStringList STRICT_PRESETS = {
    QStringLiteral("温暖的弦乐"), QStringLiteral("失真吉他"), QStringLiteral("鼓组"),
    QStringLiteral("流行鼓"),     QStringLiteral("战争鼓"),   QStringLiteral("太鼓"),
    QStringLiteral("女声"),       QStringLiteral("男声"),     QStringLiteral("古筝"),
};

}  // namespace

// QtTest runs each private slot as a test, with init before it and cleanup after it, so every test
// starts with a new window and no index file. The helpers stand in the plain private section,
// because as slots without arguments they would be run as tests too. A failed QVERIFY in a helper
// returns from that helper only; the failure is recorded against the running test.
class AppSearchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tembrio> window;
    // Not owned here: the window takes over the object in set_dialogs. The pointer is good only as
    // long as the window keeps those dialogs, so cleanup reads it before it destroys the window.
    test::FakeDialogs* dialogs = nullptr;

    // Makes a real mouse click on the row of an item, so the tree's own signals drive the window
    // just as they do for a user.
    void click_item(QTreeWidget* tree, QTreeWidgetItem* item) {
        QVERIFY(item != nullptr);
        tree->scrollToItem(item);
        // The rectangle is in viewport coordinates and depends on the scroll position, so it is
        // asked for after scrolling. An item inside a collapsed parent has no valid rectangle, and
        // the check below reports that instead of clicking at a meaningless point.
        const QRect rect = tree->visualItemRect(item);
        QVERIFY(rect.isValid());
        // The click goes to the viewport, since that is the widget which receives mouse events in
        // an item view and whose coordinates rect uses.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Enter in the search box; returns when the search it started has been shown.
    void search_for(const QString& text) {
        // Setting the text does not press Enter; the search comes from the key click. That click
        // is delivered at once, so it is passed on as a function: a search ending within the key
        // press would have sent its signal before a wait begun afterwards.
        parts(window).search_box->setText(text);
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window).search_box, Qt::Key_Return);
        }));
    }

    // Another change follows closely the one the window read last: the window reads the index
    // once the file has stayed as it is for the quiet period (waited for here).
    void wait_for_the_index_read_after(std::size_t loads) {
        // The caller must note the load count before it changes the file. A count taken afterwards
        // might already include the new read, and the wait would then run into its limit of four
        // quiet periods.
        QTRY_VERIFY_WITH_TIMEOUT(window->search_pane().index_store().load_count() > loads,
                                 SearchPane::INDEX_QUIET_MS * 4);
    }

    // Searches for whatever the box holds. The wait needs search_finished in every case, so the
    // tests with a blank query or an unusable index also prove that the signal comes when there is
    // nothing to show.
    void click_search_button() {
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::mouseClick(parts(window).search_button, Qt::LeftButton);
        }));
    }

    // The path is the group and then the preset, as shown in the navigation tree. If no such item
    // exists, click_item fails its null check and makes no click.
    void click_preset(const QStringList& path) {
        QTreeWidgetItem* item = find_item(parts(window).nav_tree_widget, path);
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished,
                                   [&] { click_item(parts(window).nav_tree_widget, item); }));
    }

private Q_SLOTS:
    // The old index file goes before the window is built, so the window can't start with sounds
    // left by an earlier run. A test that needs an index writes it afterwards, while the window is
    // already open.
    void init() {
        QFile::remove(DB);
        window = std::make_unique<Tembrio>();
        auto fake = std::make_unique<test::FakeDialogs>();
        // The plain pointer has to be taken first: after the move the unique_ptr is empty.
        dialogs = fake.get();
        window->set_dialogs(std::move(fake));
        window->show();
        // The helpers click at positions on screen, which need a window that has been shown and
        // laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), tembrio::test::WINDOW_WORK_TIMEOUT_MS));
    }

    // Checks the dialogs first, while the window that owns them still exists, and tidies up
    // afterwards.
    void cleanup() {
        // No search ever opens a box.
        if (dialogs) QCOMPARE(dialogs->shown.size(), std::size_t(0));
        // The window is destroyed before the file is removed, so that it holds nothing open at
        // that point. On Windows an open file can usually not be deleted.
        window.reset();
        dialogs = nullptr;
        QFile::remove(DB);
    }

    // Hands the lists straight to the result pane, without an index or a search, so a failure here
    // points to the display and not to the scoring.
    void show_results_gives_the_example_tree() {
        window->result_pane().show_results(example_precise(), example_broad());
        QCOMPARE(tree_lines(parts(window).result_tree_widget), EXAMPLE_TREE);
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("搜索完成：精准结果 2 个，其他结果 1 个。"));

        auto* tree = parts(window).result_tree_widget;
        // The found item is used without a null check. The tree comparison above has already
        // proved that this path exists, because a failed QCOMPARE leaves the test. The tooltip
        // joins each list with ", ", keeps the repeated phrase and writes 无 for an empty list.
        QCOMPARE(
            find_item(tree, {QStringLiteral("精准结果（2）"), QStringLiteral("Example Orchestra"),
                             QStringLiteral("Epic Strings Legato")})
                ->toolTip(0),
            QStringLiteral("得分: 69\n短语命中: epic strings, epic strings\n主类命中: strings\n"
                           "属性命中: cinematic, epic\n负向命中: 无"));
        // No phrase and no negative term here: the lines stay, each with 无, so the tooltip keeps
        // its five lines.
        QCOMPARE(find_item(tree, {QStringLiteral("精准结果（2）"), QStringLiteral("Lush Ensemble"),
                                  QStringLiteral("Cello Sustain")})
                     ->toolTip(0),
                 QStringLiteral(
                     "得分: 21\n短语命中: 无\n主类命中: cello\n属性命中: lush\n负向命中: 无"));
        // A broad hit has the same tooltip layout as a precise one, this time with the negative
        // term filled in.
        QCOMPARE(
            find_item(tree, {QStringLiteral("其他结果（1）"), QStringLiteral("Example Orchestra"),
                             QStringLiteral("Violin Strings FX")})
                ->toolTip(0),
            QStringLiteral("得分: 6\n短语命中: 无\n主类命中: strings, violin\n属性命中: 无\n"
                           "负向命中: fx"));

        // Headers carry neither data nor a tooltip; buckets and libraries all start expanded.
        for (QTreeWidgetItem* item : all_items(tree)) {
            // An item without children is a result, so the checks below apply to bucket and
            // library items only.
            if (item->childCount() == 0) continue;
            QVERIFY2(!item->data(0, Qt::UserRole).isValid(), qPrintable(item->text(0)));
            QVERIFY2(item->toolTip(0).isEmpty(), qPrintable(item->text(0)));
            QVERIFY2(item->isExpanded(), qPrintable(item->text(0)));
        }
    }

    // An empty precise list must still give its header, with a count of 0 and no children.
    void all_broad_results_still_show_both_buckets() {
        window->result_pane().show_results({}, example_broad());
        // The extra parentheses keep the commas inside the braces from being read by the
        // preprocessor as further arguments of QCOMPARE.
        QCOMPARE(tree_lines(parts(window).result_tree_widget),
                 (QStringList{QStringLiteral("精准结果（0）"), QStringLiteral("其他结果（1）"),
                              QStringLiteral("  Example Orchestra"),
                              QStringLiteral("    Violin Strings FX => ") + VIOLIN_PATH}));
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("搜索完成：精准结果 0 个，其他结果 1 个。"));
        // Item 0 is the empty precise bucket, so item 1 is the broad one. The comparison above has
        // shown that both exist.
        QVERIFY(parts(window).result_tree_widget->topLevelItem(1)->isExpanded());
    }

    // The second call passes two empty lists. Two bare headers must be left, not the eight lines
    // of the first call with two more below them.
    void a_new_result_list_replaces_the_old_one() {
        window->result_pane().show_results(example_precise(), example_broad());
        window->result_pane().show_results({}, {});
        QCOMPARE(tree_lines(parts(window).result_tree_widget),
                 (QStringList{QStringLiteral("精准结果（0）"), QStringLiteral("其他结果（0）")}));
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("搜索完成：精准结果 0 个，其他结果 0 个。"));
    }

    void enter_searches_the_box_text_end_to_end() {
        // The window was opened without an index file and still finds these sounds. No wait is
        // needed, unlike in each_search_reads_the_index_anew, where a second change follows a
        // read.
        replace_sounds(DB, taiko_index());
        // A capital letter, a plain space in front and an ideographic space behind: all of it must
        // normalise to "taiko", or the tree would differ from TAIKO_TREE.
        search_for(QStringLiteral(" Taiko\u3000"));
        QCOMPARE(tree_lines(parts(window).result_tree_widget), TAIKO_TREE);
        QCOMPARE(parts(window).status_label->text(), TAIKO_STATUS);
        // The 42 points are 24 for the phrase, 8 for the category term, 8 for the phrase in the
        // path and 2 for kontakt 8. Those last 2 are in the score although no line of the tooltip
        // names their term.
        QCOMPARE(find_item(parts(window).result_tree_widget,
                           {QStringLiteral("精准结果（3）"), QStringLiteral("Library"),
                            QStringLiteral("Gong")})
                     ->toolTip(0),
                 QStringLiteral(
                     "得分: 42\n短语命中: taiko\n主类命中: taiko\n属性命中: 无\n负向命中: 无"));
        // Two category terms count 8 each: 24 + 16 + 14 = 54. The phrase is listed once and both
        // category terms appear on one line.
        QCOMPARE(find_item(parts(window).result_tree_widget,
                           {QStringLiteral("精准结果（3）"), QStringLiteral("Big Hits"),
                            QStringLiteral("Cinematic Drums Taiko")})
                     ->toolTip(0),
                 QStringLiteral("得分: 54\n短语命中: taiko\n主类命中: cinematic drums, taiko\n"
                                "属性命中: 无\n负向命中: 无"));
        // The box keeps what the user typed.
        QCOMPARE(parts(window).search_box->text(), QStringLiteral(" Taiko\u3000"));
    }

    // Expects the very constants of the Enter test, so the button and the key must lead to the
    // same search.
    void the_button_searches_the_box_text() {
        replace_sounds(DB, taiko_index());
        parts(window).search_box->setText(QStringLiteral("taiko"));
        click_search_button();
        QCOMPARE(tree_lines(parts(window).result_tree_widget), TAIKO_TREE);
        QCOMPARE(parts(window).status_label->text(), TAIKO_STATUS);
    }

    void each_search_reads_the_index_anew() {
        replace_sounds(DB, taiko_index());
        search_for(QStringLiteral("taiko"));
        QCOMPARE(parts(window).status_label->text(), TAIKO_STATUS);
        // Noted before the file is written again, so that only a read after this point ends the
        // wait below.
        const std::size_t loads = window->search_pane().index_store().load_count();
        // Replaces the whole list, so the five earlier sounds must be gone. Taiko Solo scores like
        // Taiko Ensemble, 24 + 8 + 14 = 46, and is therefore precise.
        replace_sounds(DB, {{QStringLiteral("Taiko Solo"), QStringLiteral("D:\\T\\Taiko Solo.nki"),
                             QStringLiteral("T")}});
        // Without this wait the search could still be answered from the sounds read before the
        // change.
        wait_for_the_index_read_after(loads);
        click_search_button();
        QCOMPARE(tree_lines(parts(window).result_tree_widget),
                 (QStringList{QStringLiteral("精准结果（1）"), QStringLiteral("  T"),
                              QStringLiteral("    Taiko Solo => D:\\T\\Taiko Solo.nki"),
                              QStringLiteral("其他结果（0）")}));
    }

    void an_empty_query_leaves_the_results_in_place() {
        window->result_pane().show_results(example_precise(), example_broad());
        // Picks a result first, so that both detail boxes hold something that a blank search could
        // wrongly clear.
        click_item(parts(window).result_tree_widget,
                   find_item(parts(window).result_tree_widget,
                             {QStringLiteral("精准结果（2）"), QStringLiteral("Lush Ensemble"),
                              QStringLiteral("Cello Sustain")}));
        QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("Cello Sustain"));

        // Three kinds of blank: no text at all, ideographic spaces around a plain one, and a tab
        // with a space. Each must count as an empty query.
        for (const QString& blank :
             {QString(), QStringLiteral("\u3000 \u3000"), QStringLiteral("\t ")}) {
            search_for(blank);
            QCOMPARE(parts(window).status_label->text(), QStringLiteral("请输入搜索内容"));
            // Empties the status line between the two ways of searching. Otherwise the message
            // from Enter would still stand there and the button's check would pass without the
            // button doing anything.
            parts(window).status_label->clear();
            click_search_button();
            QCOMPARE(parts(window).status_label->text(), QStringLiteral("请输入搜索内容"));
            QCOMPARE(tree_lines(parts(window).result_tree_widget), EXAMPLE_TREE);
            QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("Cello Sustain"));
            QCOMPARE(parts(window).result_path_box->text(), CELLO_PATH);
        }
    }

    void an_empty_index_leaves_the_results_in_place() {
        // Stores an index with no sounds. a_preset_click_on_an_empty_index reaches the same
        // message without writing an index at all.
        replace_sounds(DB, {});
        window->result_pane().show_results(example_precise(), example_broad());
        click_item(parts(window).result_tree_widget,
                   find_item(parts(window).result_tree_widget,
                             {QStringLiteral("精准结果（2）"), QStringLiteral("Example Orchestra"),
                              QStringLiteral("Epic Strings Legato")}));
        // A query that has hits in taiko_index, so the message can only come from the index being
        // empty, not from the query.
        search_for(QStringLiteral("taiko"));
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("没有可搜索的本地索引，请先扫描音色"));
        QCOMPARE(tree_lines(parts(window).result_tree_widget), EXAMPLE_TREE);
        QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("Epic Strings Legato"));
        QCOMPARE(parts(window).result_path_box->text(), EPIC_PATH);
    }

    void an_unreadable_index_ends_the_search_and_says_so() {
        replace_sounds(DB, taiko_index());
        // A good search comes first: it leaves the window holding an index, and gives the tree and
        // boxes contents that must outlast the failed search.
        search_for(QStringLiteral("taiko"));
        click_item(parts(window).result_tree_widget,
                   find_item(parts(window).result_tree_widget,
                             {QStringLiteral("精准结果（3）"), QStringLiteral("Epic Perc"),
                              QStringLiteral("Taiko Ensemble")}));
        QCOMPARE(parts(window).result_path_box->text(), TAIKO_PATH);

        // A file that is no database stands where the index should be.
        QFile::remove(DB);
        {
            // The inner block closes the file, which also writes out its buffer, before the window
            // comes to read it. A run of 'x' bytes has no database header, so opening it as an
            // index fails.
            QFile file(DB);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        // Registered before the window reads the file, because the warning may come during the
        // wait below. QtTest also fails the test if an announced message never arrives, so this
        // line checks that the warning is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a database")));
        // The window lets go of the index it held as it tries to read the file again.
        QTRY_VERIFY_WITH_TIMEOUT(!window->search_pane().index_store().held(),
                                 SearchPane::INDEX_QUIET_MS * 4);
        click_search_button();

        // Damaged: the status line says a scan rebuilds it.
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("本地索引已损坏，请扫描音色重建索引"));
        // The failed search must not touch the tree: the hits of the first search stay, and so
        // does the chosen one in the boxes.
        QCOMPARE(tree_lines(parts(window).result_tree_widget), TAIKO_TREE);
        QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("Taiko Ensemble"));
        QCOMPARE(parts(window).result_path_box->text(), TAIKO_PATH);
    }

    void clicks_fill_and_clear_the_detail_boxes() {
        window->result_pane().show_results(example_precise(), example_broad());
        auto* tree = parts(window).result_tree_widget;
        // The full path names a result; its first two entries name the library item and its first
        // entry alone the bucket, so the header clicks below cut their paths from it.
        const QStringList epic = {QStringLiteral("精准结果（2）"),
                                  QStringLiteral("Example Orchestra"),
                                  QStringLiteral("Epic Strings Legato")};
        const QStringList violin = {QStringLiteral("其他结果（1）"),
                                    QStringLiteral("Example Orchestra"),
                                    QStringLiteral("Violin Strings FX")};

        click_item(tree, find_item(tree, violin));
        QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("Violin Strings FX"));
        QCOMPARE(parts(window).result_path_box->text(), VIOLIN_PATH);

        // A library item and a bucket item are headers: both boxes empty.
        click_item(tree, find_item(tree, epic));
        // The click on the result just before has filled both boxes, so empty boxes now prove that
        // the header click cleared them.
        click_item(tree, find_item(tree, epic.mid(0, 2)));
        QCOMPARE(parts(window).result_name_box->text(), QString());
        QCOMPARE(parts(window).result_path_box->text(), QString());

        // Fills the boxes again, so that the bucket click is tested on its own and not on boxes
        // that are empty already.
        click_item(tree, find_item(tree, epic));
        QCOMPARE(parts(window).result_path_box->text(), EPIC_PATH);
        click_item(tree, find_item(tree, epic.mid(0, 1)));
        QCOMPARE(parts(window).result_name_box->text(), QString());
        QCOMPARE(parts(window).result_path_box->text(), QString());

        // A marker in the clipboard: with both boxes empty, the copy buttons may only write their
        // messages, and the marker must still be there at the end.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        QTest::mouseClick(parts(window).copy_name_button, Qt::LeftButton);
        QCOMPARE(parts(window).status_label->text(), QStringLiteral("没有可复制的名称"));
        QTest::mouseClick(parts(window).copy_path_button, Qt::LeftButton);
        QCOMPARE(parts(window).status_label->text(), QStringLiteral("没有可复制的路径"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    }

    void a_new_search_empties_the_detail_boxes() {
        replace_sounds(DB, taiko_index());
        search_for(QStringLiteral("taiko"));
        auto* tree = parts(window).result_tree_widget;
        click_item(tree, find_item(tree, {QStringLiteral("精准结果（3）"),
                                          QStringLiteral("Library"), QStringLiteral("Gong")}));
        QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("Gong"));
        QCOMPARE(parts(window).result_path_box->text(), GONG_PATH);

        // The same hit is among the new results; the boxes are empty all the same.
        click_search_button();
        // The tree widget itself stays the same, so this pointer remains good. Its items are made
        // anew by each search, so an item pointer must not be kept across one.
        QCOMPARE(tree_lines(tree), TAIKO_TREE);
        QCOMPARE(parts(window).result_name_box->text(), QString());
        QCOMPARE(parts(window).result_path_box->text(), QString());
        // Emptied boxes go with an unselected tree: the new list must not make one of its items
        // current by itself.
        QVERIFY(tree->currentItem() == nullptr);
    }

    void copying_takes_the_trimmed_texts() {
        // Plain spaces in front and an ideographic space behind; the name below has them the other
        // way round. Between them the two texts cover both kinds of space at both ends.
        const QString padded_path = QStringLiteral("  D:\\Pads\\Glass Pad.nki\u3000");
        window->result_pane().show_results(
            {make_result(QStringLiteral("\u3000Glass Pad  "), padded_path, QStringLiteral("Pads"),
                         30, Bucket::precise, {QStringLiteral("pad")}, {}, {}, {})},
            {});
        auto* tree = parts(window).result_tree_widget;
        // find_item compares whole texts, so the lookup must use the padded name. That it succeeds
        // also shows that the tree keeps the name untrimmed.
        click_item(tree, find_item(tree, {QStringLiteral("精准结果（1）"), QStringLiteral("Pads"),
                                          QStringLiteral("\u3000Glass Pad  ")}));
        // The boxes show the texts as stored.
        QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("\u3000Glass Pad  "));
        QCOMPARE(parts(window).result_path_box->text(), padded_path);

        // The trimming happens on the way to the clipboard. The status message shows the trimmed
        // name as well, while the one for the path does not repeat the path.
        QTest::mouseClick(parts(window).copy_name_button, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Glass Pad"));
        QCOMPARE(parts(window).status_label->text(), QStringLiteral("已复制名称：Glass Pad"));

        QTest::mouseClick(parts(window).copy_path_button, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\Pads\\Glass Pad.nki"));
        QCOMPARE(parts(window).status_label->text(), QStringLiteral("已复制完整路径"));

        // Copying leaves the boxes as they were.
        QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("\u3000Glass Pad  "));
    }

    void expand_and_collapse_reach_every_level_of_the_result_tree_only() {
        window->result_pane().show_results(example_precise(), example_broad());
        // A copy of the navigation lines, compared at the end to show that the result tree's
        // buttons leave its contents alone.
        const QStringList nav_before = tree_lines(parts(window).nav_tree_widget);
        auto* tree = parts(window).result_tree_widget;
        click_item(
            tree, find_item(tree, {QStringLiteral("精准结果（2）"), QStringLiteral("Lush Ensemble"),
                                   QStringLiteral("Cello Sustain")}));

        QTest::mouseClick(parts(window).collapse_all_button, Qt::LeftButton);
        // Looks at every item, not just the top ones: collapsing only the buckets would hide
        // everything below, yet leave the library items marked as expanded.
        for (QTreeWidgetItem* item : all_items(tree)) {
            QVERIFY2(!item->isExpanded(), qPrintable(item->text(0)));
        }
        // The preset items have no children and are skipped; only groups have a state worth
        // checking here.
        for (QTreeWidgetItem* item : all_items(parts(window).nav_tree_widget)) {
            if (item->childCount() > 0) QVERIFY2(item->isExpanded(), qPrintable(item->text(0)));
        }

        QTest::mouseClick(parts(window).expand_all_button, Qt::LeftButton);
        // Counting the headers guards the loop: on an empty tree it would pass without checking
        // anything. The five are two buckets, Example Orchestra under each of them and Lush
        // Ensemble once.
        int headers = 0;
        for (QTreeWidgetItem* item : all_items(tree)) {
            if (item->childCount() == 0) continue;
            ++headers;
            QVERIFY2(item->isExpanded(), qPrintable(item->text(0)));
        }
        QCOMPARE(headers, 5);  // two buckets, three library items

        // Collapse the navigation tree by hand: the result tree's buttons leave it so.
        parts(window).nav_tree_widget->collapseAll();
        QTest::mouseClick(parts(window).expand_all_button, Qt::LeftButton);
        for (QTreeWidgetItem* item : all_items(parts(window).nav_tree_widget)) {
            QVERIFY2(!item->isExpanded(), qPrintable(item->text(0)));
        }
        // tree_lines lists items inside collapsed parents too, so the lines match the earlier copy
        // although the navigation tree is collapsed now.
        QCOMPARE(tree_lines(parts(window).nav_tree_widget), nav_before);
        QCOMPARE(tree_lines(tree), EXAMPLE_TREE);
        // The row of the chosen hit was hidden and shown again in between; the boxes must keep it
        // throughout.
        QCOMPARE(parts(window).result_name_box->text(), QStringLiteral("Cello Sustain"));
    }

    // Before the first search the tree has no items, not even the two headers. The status line
    // must still hold its start-up text, so the buttons write no message.
    void expand_and_collapse_on_an_empty_tree_do_nothing() {
        QTest::mouseClick(parts(window).expand_all_button, Qt::LeftButton);
        QTest::mouseClick(parts(window).collapse_all_button, Qt::LeftButton);
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 0);
        QCOMPARE(parts(window).status_label->text(), QStringLiteral("准备就绪"));
    }

    void the_navigation_tree_holds_the_preset_table() {
        // Every preset line shows its text twice, as the label and as the data stored with the
        // item. The group lines have no stored data, and neither have the two personal lists
        // below.
        const QStringList expected = {
            QStringLiteral("钢琴"),
            QStringLiteral("  明亮的钢琴 => 明亮的钢琴"),
            QStringLiteral("  温暖的钢琴 => 温暖的钢琴"),
            QStringLiteral("  电影钢琴 => 电影钢琴"),
            QStringLiteral("  氛围钢琴 => 氛围钢琴"),
            QStringLiteral("弦乐"),
            QStringLiteral("  温暖的弦乐 => 温暖的弦乐"),
            QStringLiteral("  史诗弦乐 => 史诗弦乐"),
            QStringLiteral("  短弦 => 短弦"),
            QStringLiteral("  长弦 => 长弦"),
            QStringLiteral("铜管"),
            QStringLiteral("  史诗铜管 => 史诗铜管"),
            QStringLiteral("  电影铜管 => 电影铜管"),
            QStringLiteral("木管"),
            QStringLiteral("  柔和的木管 => 柔和的木管"),
            QStringLiteral("  中国笛子 => 中国笛子"),
            QStringLiteral("吉他"),
            QStringLiteral("  失真吉他 => 失真吉他"),
            QStringLiteral("  清音吉他 => 清音吉他"),
            QStringLiteral("  原声吉他 => 原声吉他"),
            QStringLiteral("鼓与打击"),
            QStringLiteral("  鼓组 => 鼓组"),
            QStringLiteral("  流行鼓 => 流行鼓"),
            QStringLiteral("  战争鼓 => 战争鼓"),
            QStringLiteral("  太鼓 => 太鼓"),
            QStringLiteral("人声与合唱"),
            QStringLiteral("  女声 => 女声"),
            QStringLiteral("  男声 => 男声"),
            QStringLiteral("  史诗合唱 => 史诗合唱"),
            QStringLiteral("民族乐器"),
            QStringLiteral("  古筝 => 古筝"),
            QStringLiteral("  古琴 => 古琴"),
            QStringLiteral("  琵琶 => 琵琶"),
            QStringLiteral("  二胡 => 二胡"),
            QStringLiteral("合成器"),
            QStringLiteral("  合成铺底 => 合成铺底"),
            QStringLiteral("  合成主音 => 合成主音"),
            QStringLiteral("  梦幻合成器 => 梦幻合成器"),
            QStringLiteral("音效与氛围"),
            QStringLiteral("  转场音效 => 转场音效"),
            QStringLiteral("  低频冲击 => 低频冲击"),
            QStringLiteral("  科幻音效 => 科幻音效"),
        };
        // The group of the user's own lists comes first, then the presets.
        const QStringList personal = {QStringLiteral("我的"), QStringLiteral("  收藏"),
                                      QStringLiteral("  最近加载")};
        // Checks order as well as contents, so moving a group or a preset in the table means
        // changing this list too.
        QCOMPARE(tree_lines(parts(window).nav_tree_widget), personal + expected);
        for (int i = 0; i < parts(window).nav_tree_widget->topLevelItemCount(); ++i) {
            QVERIFY(parts(window).nav_tree_widget->topLevelItem(i)->isExpanded());
        }
        // Building it again gives the same tree, not a second copy.
        window->search_pane().build_navigation_tree();
        QCOMPARE(tree_lines(parts(window).nav_tree_widget), personal + expected);
        // Start-up leaves the result side empty.
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 0);
        QCOMPARE(parts(window).status_label->text(), QStringLiteral("准备就绪"));
    }

    void a_preset_click_runs_exactly_one_search() {
        replace_sounds(DB, taiko_index());
        parts(window).search_box->setText(QStringLiteral("something else"));
        // Every search that reaches the display clears the result tree once, which resets its
        // model; counting resets counts searches.
        QSignalSpy resets(parts(window).result_tree_widget->model(),
                          &QAbstractItemModel::modelReset);
        // A spy that failed to connect would stay at 0 for good, so its validity is checked before
        // its counts are relied on.
        QVERIFY(resets.isValid());

        click_preset({QStringLiteral("鼓与打击"), QStringLiteral("太鼓")});
        // One mouse click can raise several signals in a tree, and it also changes the box text.
        // If two of them led to a search, the count here would be 2.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(parts(window).search_box->text(), QStringLiteral("太鼓"));
        // Only the start of the message is compared, so the numbers of hits for this preset are
        // left open here.
        QVERIFY2(parts(window).status_label->text().startsWith(QStringLiteral("搜索完成：")),
                 qPrintable(parts(window).status_label->text()));

        // Enter repeats the same search.
        const QStringList after_click = tree_lines(parts(window).result_tree_widget);
        const QString status_after_click = parts(window).status_label->text();
        // Presses the key directly, since search_for would set the box text first. Here the text
        // must be the one the preset click has left.
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window).search_box, Qt::Key_Return);
        }));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(tree_lines(parts(window).result_tree_widget), after_click);
        QCOMPARE(parts(window).status_label->text(), status_after_click);
    }

    void a_preset_click_searches_the_preset_not_the_old_box_text() {
        replace_sounds(DB, taiko_index());
        // "taiko" in the box would find hits; the preset 古琴 finds none of this index.
        parts(window).search_box->setText(QStringLiteral("taiko"));
        // If the old text were searched, TAIKO_TREE would appear. The two headers with a count of
        // 0 show that a search did run and found nothing.
        click_preset({QStringLiteral("民族乐器"), QStringLiteral("古琴")});
        QCOMPARE(parts(window).search_box->text(), QStringLiteral("古琴"));
        QCOMPARE(tree_lines(parts(window).result_tree_widget),
                 (QStringList{QStringLiteral("精准结果（0）"), QStringLiteral("其他结果（0）")}));
    }

    void a_preset_click_on_an_empty_index() {
        // No index has been written, and init removed any old file. The box still takes the
        // preset's text, but the tree stays without headers, unlike after a search that finds
        // nothing.
        click_preset({QStringLiteral("人声与合唱"), QStringLiteral("女声")});
        QCOMPARE(parts(window).search_box->text(), QStringLiteral("女声"));
        QCOMPARE(parts(window).status_label->text(),
                 QStringLiteral("没有可搜索的本地索引，请先扫描音色"));
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 0);
    }

    void a_group_item_click_does_nothing() {
        replace_sounds(DB, taiko_index());
        parts(window).search_box->setText(QStringLiteral("typed"));
        // Set up before the clicks, so that a search started by either of them would be counted
        // once it reached the display.
        QSignalSpy resets(parts(window).result_tree_widget->model(),
                          &QAbstractItemModel::modelReset);
        for (const QString& group : {QStringLiteral("钢琴"), QStringLiteral("音效与氛围")}) {
            // Clicks directly and not through click_preset, which waits for a search to finish and
            // would fail here, where none may start.
            click_item(parts(window).nav_tree_widget,
                       find_item(parts(window).nav_tree_widget, {group}));
        }
        // Asked right after the clicks: a search still on its way would not have reset the tree
        // yet, so the count alone would not reveal it.
        QVERIFY(!window->search_running());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(parts(window).search_box->text(), QStringLiteral("typed"));
        QCOMPARE(parts(window).status_label->text(), QStringLiteral("准备就绪"));
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 0);
    }

    // Gives one row for each preset of the real table, so a new preset gets its own test run.
    // Whether strict mode is expected comes from STRICT_PRESETS, not from the code under test.
    void nine_presets_search_in_strict_mode_data() {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("strict");
        int count = 0;
        for (const PresetGroup& group : get_navigation_structure()) {
            for (const QString& preset : group.presets) {
                QTest::newRow(qPrintable(preset)) << preset << STRICT_PRESETS.contains(preset);
                ++count;
            }
        }
        // The group sizes 4, 4, 2, 2, 3, 4, 3, 4, 3 and 3 add up to 32. Adding or removing a
        // preset means changing this number and the expected navigation tree.
        QCOMPARE(count, 32);
    }

    // Runs once per row and checks the query analysis alone, without an index or a search.
    void nine_presets_search_in_strict_mode() {
        QFETCH(QString, preset);
        QFETCH(bool, strict);
        const QueryAnalysis analysis = analyze_query(preset);
        QCOMPARE(analysis.strict_mode, strict);
        // Strict mode must come with exactly one category. For the other presets the number of
        // categories is left open.
        if (strict) QCOMPARE(analysis.categories.size(), std::size_t(1));
    }
};

// Supplies main with the application object that widgets need. The moc include after it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(AppSearchTest)
#include "app_search_test.moc"
