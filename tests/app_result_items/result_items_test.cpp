// The result tree's items answer from the hits they refer to: for every list of both views, a
// window's item answers text(), toolTip() and data() exactly as an item filled with those
// values up front (as the tree was filled before items referred to their hits), over a
// fixture and the 32 presets; favourites' marks follow the favourites file, and selection,
// drag and the keyboard work on such items.
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <memory>
#include <vector>

#include "app/favorite_marks.h"
#include "app/result_fill.h"
#include "app/result_tree_widget.h"
#include "app/tembrio_window.h"
#include "bench/sound_index_generator.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "messages/messages.h"
#include "messages/personal_texts.h"
#include "messages/related_texts.h"
#include "messages/relevance_texts.h"
#include "search/presets.h"
#include "search/ranked_union.h"
#include "search/result_grouping.h"
#include "search/search_flow.h"
#include "settings/favorites_file.h"
#include "settings/settings.h"
#include "tests/related/related_fixture.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"
#include "usecases/search_dictionary.h"

using namespace tembrio;
using test::parts;

namespace {

// The hits of a shown outcome as they are whole: the window's own hold no name and path (those
// stay in the index), so each is taken from the same list made by the core search flow over
// the database, hit for hit.
class WholeHits {
public:
    WholeHits(const GroupedOutcome& shown, const SearchRun& core) : shown_(shown), core_(core) {}

    const ScoredResult& of(const ScoredResult* hit) const {
        for (const auto& [mine, theirs] :
             {std::pair{&shown_.outcome->precise, &core_.outcome->precise},
              std::pair{&shown_.outcome->broad, &core_.outcome->broad}}) {
            if (mine->empty() || hit < mine->data() || hit >= mine->data() + mine->size()) {
                continue;
            }
            const ScoredResult& whole = (*theirs)[std::size_t(hit - mine->data())];
            // The same hit of the same list: what the window's hit still holds agrees.
            if (whole.score != hit->score || whole.library != hit->library ||
                whole.matched_phrases != hit->matched_phrases) {
                qFatal("the window's list is not the core search's");
            }
            return whole;
        }
        return *hit;  // the third list's hits hold their own texts
    }

private:
    const GroupedOutcome& shown_;
    const SearchRun& core_;
};

// The tree as (header or hit) items in tree order, each filled up front with the values the
// tree shows, as the items were made before they referred to their hits.
class ExpectedTree {
public:
    ExpectedTree(const GroupedOutcome& shown, const WholeHits& whole, const FavoriteMarks& marks,
                 bool ranked)
        : marks_(marks) {
        if (ranked) {
            const RelevanceRanking& ranking = *shown.ranking;
            header();
            for (const RankedHit& row : ranking.hits) {
                const ScoredResult& h = whole.of(row.hit);
                QString text = QLatin1Char('[') + result_list_mark(row.list) +
                               QStringLiteral("] ") + ranked_item_text(h);
                QString tooltip = result_tooltip(h);
                if (const QStringList* terms = ranking.extended_terms(row)) {
                    tooltip += QLatin1Char('\n') + related_terms_line(*terms);
                }
                const RelevanceCandidate candidate{&h, row.list};
                tooltip += QLatin1Char('\n') +
                           relevance_line(
                               row.relevance,
                               ranking.query->reasons(
                                   candidate, ranking.query->features(candidate, row.best_score)));
                hit(h, text, tooltip);
            }
            return;
        }
        bucket(shown.precise, whole, nullptr);
        bucket(shown.broad, whole, nullptr);
        if (shown.related) bucket(shown.related->groups, whole, shown.related.get());
    }
    ~ExpectedTree() { qDeleteAll(items); }
    ExpectedTree(const ExpectedTree&) = delete;
    ExpectedTree& operator=(const ExpectedTree&) = delete;

    // Null for a bucket or library header, whose text the test does not hold.
    std::vector<QTreeWidgetItem*> items;
    std::vector<bool> is_hit;

private:
    void header() {
        items.push_back(new QTreeWidgetItem);
        is_hit.push_back(false);
    }
    void bucket(const std::vector<LibraryGroup>& groups, const WholeHits& whole,
                const RelatedList* related) {
        header();
        for (const LibraryGroup& group : groups) {
            header();
            items.back()->setText(0, group.library);
            for (const ScoredResult* shown_hit : group.hits) {
                const ScoredResult& h = whole.of(shown_hit);
                QString tooltip = result_tooltip(h);
                if (related != nullptr) {
                    tooltip += QLatin1Char('\n') +
                               related_terms_line(related->extended_terms_of(shown_hit));
                }
                hit(h, h.name, tooltip);
            }
        }
    }
    void hit(const ScoredResult& h, QString text, const QString& tooltip) {
        if (marks_.contains(h.path)) text.prepend(FAVORITE_MARK + u' ');
        auto* item = new QTreeWidgetItem;
        item->setText(0, text);
        item->setToolTip(0, tooltip);
        item->setData(0, Qt::UserRole, h.path);
        item->setData(0, RESULT_NAME_ROLE, h.name);
        items.push_back(item);
        is_hit.push_back(true);
    }

    const FavoriteMarks& marks_;
};

std::vector<QTreeWidgetItem*> tree_items(QTreeWidget* tree) {
    std::vector<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) out.push_back(*it);
    return out;
}

// A query of many hits over the fixture: its lists go past the first slice of the fill.
const QString LONG_QUERY = QStringLiteral("温暖 史诗");

// A guitar at a path of this system (a favourite is kept by such a path).
QString local_guitar_path(int i) {
    return QDir::cleanPath(QDir::temp().filePath(
        QStringLiteral("tembrio-result-items/Guitars/Local Guitar %1.nki").arg(i)));
}

std::vector<SoundEntry> fixture() {
    std::vector<SoundEntry> entries = test::related_fixture();
    const std::vector<SoundEntry> generated = bench::generate_sound_index(6000);
    entries.insert(entries.end(), generated.begin(), generated.end());
    for (int i = 1; i <= 3; ++i) {
        entries.push_back({QStringLiteral("Local Guitar %1").arg(i), local_guitar_path(i),
                           QStringLiteral("Guitars")});
    }
    return entries;
}

}  // namespace

class ResultItemsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tembrio> window;
    GroupedOutcome shown;  // the whole lists of the last search
    QString query_shown;   // and its query

    // Searches `query` by Enter and waits until its whole lists are in the tree.
    bool search_for(const QString& query) {
        shown = {};
        query_shown = query;
        parts(window).search_box->setText(query);
        const bool finished = test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window).search_box, Qt::Key_Return);
        });
        while (window->result_pane().filling()) QCoreApplication::processEvents();
        return finished;
    }

    FavoriteMarks favourites() const {
        FavoriteMarks marks;
        marks.set(read_personal_lists(FAVORITES_FILE).favorites);
        return marks;
    }

    // The window's tree holds the expected items in their order, each answering as the one
    // filled up front does.
    void compare_tree(bool ranked) {
        QVERIFY(shown.outcome);
        if (ranked) QVERIFY(shown.ranking);
        // The window's hits hold no name and path of their own.
        QVERIFY(shown.texts);
        for (const auto* list : {&shown.outcome->precise, &shown.outcome->broad}) {
            for (const ScoredResult& hit : *list) {
                QVERIFY(hit.name.isEmpty() && hit.path.isEmpty());
            }
        }
        const SearchRun core = perform_search(query_shown, DB, load_search_dictionary(CUSTOM_TERMS_FILE));
        QVERIFY(core.outcome);
        QCOMPARE(core.outcome->precise.size(), shown.outcome->precise.size());
        QCOMPARE(core.outcome->broad.size(), shown.outcome->broad.size());
        const WholeHits whole(shown, core);
        const FavoriteMarks marks = favourites();
        const ExpectedTree expected(shown, whole, marks, ranked);
        const std::vector<QTreeWidgetItem*> items = tree_items(parts(window).result_tree_widget);
        QCOMPARE(items.size(), expected.items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QTreeWidgetItem* item = items[i];
            const QTreeWidgetItem* want = expected.items[i];
            if (!expected.is_hit[i]) {
                QVERIFY2(result_item_path(item).isEmpty(), qPrintable(item->text(0)));
                if (!want->text(0).isEmpty()) QCOMPARE(item->text(0), want->text(0));
                continue;
            }
            QVERIFY(dynamic_cast<const ResultItem*>(item) != nullptr);
            QCOMPARE(item->text(0), want->text(0));
            QCOMPARE(item->toolTip(0), want->toolTip(0));
            QCOMPARE(item->data(0, Qt::UserRole), want->data(0, Qt::UserRole));
            QCOMPARE(item->data(0, RESULT_NAME_ROLE), want->data(0, RESULT_NAME_ROLE));
            QCOMPARE(item->data(0, Qt::DisplayRole), want->data(0, Qt::DisplayRole));
            QCOMPARE(result_item_name(item), want->data(0, RESULT_NAME_ROLE).toString());
        }
    }

    // The first hit item of the tree.
    QTreeWidgetItem* first_hit() const {
        for (QTreeWidgetItem* item : tree_items(parts(window).result_tree_widget)) {
            if (!result_item_path(item).isEmpty()) return item;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        QFile::remove(DB);
        window = std::make_unique<Tembrio>();  // makes the data folder
        replace_sounds(DB, fixture());
        window->set_dialogs(std::make_unique<test::FakeDialogs>());
        connect(&window->search_pane(), &SearchPane::outcome_ready, this,
                [this](const GroupedOutcome& grouped, const QString&) { shown = grouped; });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), test::WINDOW_WORK_TIMEOUT_MS));
    }

    void cleanupTestCase() {
        shown = {};
        window.reset();
        QFile::remove(DB);
        QFile::remove(FAVORITES_FILE);
    }

    void init() {
        QFile::remove(FAVORITES_FILE);
        window->result_pane().set_ranked_view(false);
    }

    void items_answer_as_items_filled_up_front_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("ranked");
        QStringList queries{QStringLiteral("男声"), QStringLiteral("guitar"),
                            QStringLiteral("战鼓"), LONG_QUERY};
        for (const PresetGroup& group : get_navigation_structure()) queries += group.presets;
        for (const QString& query : queries) {
            QTest::newRow(qPrintable(query + QStringLiteral(", grouped"))) << query << false;
            QTest::newRow(qPrintable(query + QStringLiteral(", ranked"))) << query << true;
        }
    }

    // Every list of either view (the third list too, where the search makes one).
    void items_answer_as_items_filled_up_front() {
        QFETCH(QString, query);
        QFETCH(bool, ranked);
        window->result_pane().set_ranked_view(ranked);
        QVERIFY(search_for(query));
        compare_tree(ranked);
    }

    // Some search of the fixture fills all three lists, and a long list goes past the first
    // slice of the fill: the comparisons above cover items made in every stage.
    void the_fixture_reaches_every_list_and_stage() {
        QVERIFY(search_for(QStringLiteral("男声")));
        QVERIFY(shown.related && !shown.related->hits.empty());
        QVERIFY(!shown.outcome->precise.empty());
        QVERIFY(search_for(LONG_QUERY));
        QVERIFY(shown.outcome->precise.size() + shown.outcome->broad.size() >
                std::size_t(ResultFill::FIRST_SLICE_HITS));
    }

    // Starring a hit marks it (and every item of the same file) in both views at once; taking
    // the star off takes the mark away.
    void favourite_marks_follow_the_favourites_file() {
        for (const bool ranked : {false, true}) {
            window->result_pane().set_ranked_view(ranked);
            QVERIFY(search_for(QStringLiteral("吉他")));
            QTreeWidgetItem* hit =
                find_result_item(parts(window).result_tree_widget, local_guitar_path(2));
            QVERIFY(hit != nullptr);
            const QString before = hit->text(0);
            QVERIFY(!before.startsWith(FAVORITE_MARK));
            window->result_pane().toggle_favorite(hit);
            QCOMPARE(hit->text(0), FAVORITE_MARK + u' ' + before);
            compare_tree(ranked);
            window->result_pane().toggle_favorite(hit);
            QCOMPARE(hit->text(0), before);
            compare_tree(ranked);
        }
    }

    // Selecting hits and dragging them carries their paths; the keyboard moves from hit to hit
    // and the details show the current one.
    void selection_drag_and_keyboard_work_on_the_items() {
        for (const bool ranked : {false, true}) {
            window->result_pane().set_ranked_view(ranked);
            QVERIFY(search_for(QStringLiteral("吉他")));
            QTreeWidget* tree = parts(window).result_tree_widget;
            // A hit with another hit below it.
            QTreeWidgetItem* hit = first_hit();
            while (hit != nullptr && result_item_path(tree->itemBelow(hit)).isEmpty()) {
                hit = tree->itemBelow(hit);
            }
            QVERIFY(hit != nullptr && !result_item_path(hit).isEmpty());
            QTreeWidgetItem* next = tree->itemBelow(hit);
            tree->setFocus();
            tree->setCurrentItem(hit);
            QCOMPARE(parts(window).result_path_box->text(), native_path(result_item_path(hit)));
            QTest::keyClick(tree, Qt::Key_Down);
            QCOMPARE(tree->currentItem(), next);
            QCOMPARE(parts(window).result_name_box->text(), result_item_name(next));
            QCOMPARE(parts(window).result_path_box->text(), native_path(result_item_path(next)));

            hit->setSelected(true);
            next->setSelected(true);
            const QList<QTreeWidgetItem*> selected = tree->selectedItems();
            QVERIFY(selected.contains(hit) && selected.contains(next));
            std::unique_ptr<QMimeData> data(
                tree->model()->mimeData(tree->selectionModel()->selectedIndexes()));
            QVERIFY(data != nullptr);
            QStringList paths;
            for (const QUrl& url : data->urls()) paths << url.toLocalFile();
            QVERIFY(paths.contains(QUrl::fromLocalFile(result_item_path(hit)).toLocalFile()));
            QVERIFY(paths.contains(QUrl::fromLocalFile(result_item_path(next)).toLocalFile()));
            tree->clearSelection();
        }
    }
};

QTEST_MAIN(ResultItemsTest)
#include "result_items_test.moc"
