// The third result list in the window: its bucket after the two, grouped by library or flat in
// the ranked view, its tooltips naming the extended terms, the status line, and its hits
// behaving as the other lists' hits do.
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>
#include <vector>

#include "app/result_fill.h"
#include "app/result_tree_widget.h"
#include "app/tembrio_window.h"
#include "index/index_database.h"
#include "kontakt/kontakt_launcher.h"
#include "messages/messages.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "messages/related_texts.h"
#include "messages/relevance_texts.h"
#include "search/ranked_union.h"
#include "search/result_grouping.h"
#include "search/search_flow.h"
#include "settings/settings.h"
#include "tests/related/related_fixture.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/tree_text.h"
#include "tests/support/window_parts.h"
#include "tests/support/window_waits.h"

using namespace tembrio;
using test::all_items;
using test::parts;
using test::tree_lines;

namespace {

// The lines tree_lines gives for one bucket of grouped hits.
QStringList grouped_lines(const QString& header, const std::vector<LibraryGroup>& groups) {
    QStringList lines{header};
    for (const LibraryGroup& group : groups) {
        lines << QStringLiteral("  ") + group.library;
        for (const ScoredResult* hit : group.hits) {
            lines << QStringLiteral("    ") + hit->name + QStringLiteral(" => ") + hit->path;
        }
    }
    return lines;
}

QStringList ranked_lines(const QString& header, const std::vector<ScoredResult>& hits) {
    QStringList lines{header};
    for (const ScoredResult& hit : hits) {
        lines << QStringLiteral("  ") + ranked_item_text(hit) + QStringLiteral(" => ") + hit.path;
    }
    return lines;
}

// The hit item under the top-level item `bucket` whose path is `path`.
QTreeWidgetItem* hit_under(QTreeWidgetItem* bucket, const QString& path) {
    for (int i = 0; i < bucket->childCount(); ++i) {
        QTreeWidgetItem* child = bucket->child(i);
        if (result_item_path(child) == path) return child;
        for (int j = 0; j < child->childCount(); ++j) {
            if (result_item_path(child->child(j)) == path) return child->child(j);
        }
    }
    return nullptr;
}

RelatedResult related_hit(int i) {
    RelatedResult r;
    r.hit.name = QStringLiteral("Related %1").arg(i, 5, 10, QLatin1Char('0'));
    r.hit.library = i % 2 == 0 ? QStringLiteral("Even") : QStringLiteral("Odd");
    r.hit.path = QStringLiteral("D:\\K\\") + r.hit.library + QStringLiteral("\\") + r.hit.name +
                 QStringLiteral(".nki");
    r.hit.score = 100000 - i;
    r.hit.bucket = Bucket::broad;
    r.extended_terms = {QStringLiteral("term %1").arg(i)};
    return r;
}

}  // namespace

class RelatedWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Tembrio> window;
    test::FakeDialogs* dialogs = nullptr;

    void search_for(const QString& text) {
        parts(window).search_box->setText(text);
        QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished, [&] {
            QTest::keyClick(parts(window).search_box, Qt::Key_Return);
        }));
    }

    // The run the window's search makes of `query` over the fixture, by the core flow.
    static SearchRun core_run(const QString& query) {
        return perform_search(query, DB, load_search_dictionary(CUSTOM_TERMS_FILE));
    }

private Q_SLOTS:
    void init() {
        QFile::remove(DB);
        QFile::remove(CUSTOM_TERMS_FILE);
        window = std::make_unique<Tembrio>();  // makes the data folder
        replace_sounds(DB, test::related_fixture());
        auto fake = std::make_unique<test::FakeDialogs>();
        dialogs = fake.get();
        window->set_dialogs(std::move(fake));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), test::WINDOW_WORK_TIMEOUT_MS));
    }

    void cleanup() {
        window.reset();
        dialogs = nullptr;
        QFile::remove(DB);
    }

    // The third bucket follows the two, its hits grouped by library in the list's order; the
    // status line adds their count; each tooltip names the extended terms after the five lines.
    void a_search_shows_the_third_list_after_the_two() {
        const SearchRun run = core_run(QStringLiteral("男声"));
        QVERIFY(run.related && run.related->size() >= 3);
        const GroupedOutcome expected = group_outcome(run.outcome, run.related);

        search_for(QStringLiteral("男声"));
        QTreeWidget* tree = parts(window).result_tree_widget;
        QCOMPARE(tree->topLevelItemCount(), 3);
        const qsizetype n = qsizetype(run.related->size());
        QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("更多相关结果（%1）").arg(n));
        QCOMPARE(tree_lines(tree),
                 grouped_lines(precise_header_text(qsizetype(run.outcome->precise.size())),
                               expected.precise) +
                     grouped_lines(broad_header_text(qsizetype(run.outcome->broad.size())),
                                   expected.broad) +
                     grouped_lines(related_header_text(n), expected.related->groups));
        QCOMPARE(parts(window).status_label->text(),
                 search_status_text(qsizetype(run.outcome->precise.size()),
                                    qsizetype(run.outcome->broad.size())) +
                     QStringLiteral("另有 %1 个更多相关结果。").arg(n));

        // The tenors section, which the table alone does not reach, under its library.
        const auto tenors = std::find_if(run.related->begin(), run.related->end(), [](auto& r) {
            return r.hit.name == QStringLiteral("Olympus Elements Tenors");
        });
        QVERIFY(tenors != run.related->end());
        QTreeWidgetItem* item = hit_under(tree->topLevelItem(2), tenors->hit.path);
        QVERIFY(item != nullptr);
        QCOMPARE(item->parent()->text(0), QStringLiteral("Olympus Elements"));
        QCOMPARE(item->toolTip(0), result_tooltip(tenors->hit) + QStringLiteral("\n扩展词命中: ") +
                                       tenors->extended_terms.join(QStringLiteral(", ")));
        QVERIFY(tenors->extended_terms.contains(QStringLiteral("tenors")));
        // Every hit of the third bucket has the line; no hit of the two lists has it.
        for (int b = 0; b < 3; ++b) {
            for (QTreeWidgetItem* i : all_items(tree)) {
                QTreeWidgetItem* top = i;
                while (top->parent() != nullptr) top = top->parent();
                if (top != tree->topLevelItem(b) || result_item_path(i).isEmpty()) continue;
                QCOMPARE(i->toolTip(0).contains(QStringLiteral("\n扩展词命中: ")), b == 2);
            }
        }
        // The look-alikes stay out of every list.
        for (const char* name : {"Tenor Sax", "Baritone Sax", "Menu Select"}) {
            for (QTreeWidgetItem* i : all_items(tree)) {
                QVERIFY2(result_item_name(i) != QString::fromUtf8(name), name);
            }
        }
    }

    // The ranked view is one list of every hit of the three lists in relevance order, each row
    // marked with its list and its library; its tooltip adds the relevance line; the status
    // line is the grouped view's. The rows act as any hit's: details, menu, drag.
    void the_ranked_view_lists_every_hit_once_in_relevance_order() {
        const QString query = QStringLiteral("男声");
        const SearchRun run = core_run(query);
        QVERIFY(run.related && !run.related->empty());
        const SearchDictionary dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
        const auto ranking =
            rank_search_lists(run.outcome, run.related, query, *dictionary.dictionary);
        QVERIFY(ranking != nullptr);
        const std::size_t total =
            run.outcome->precise.size() + run.outcome->broad.size() + run.related->size();
        QCOMPARE(ranking->hits.size(), total);

        search_for(query);
        const QString grouped_status = parts(window).status_label->text();
        parts(window).ranked_view_button->setChecked(true);
        search_for(query);
        QTreeWidget* tree = parts(window).result_tree_widget;
        QCOMPARE(tree->topLevelItemCount(), 1);
        QStringList expected{ranked_header_text(qsizetype(total))};
        for (const RankedHit& r : ranking->hits) {
            expected << QStringLiteral("  [") + result_list_mark(r.list) + QStringLiteral("] ") +
                            ranked_item_text(*r.hit) + QStringLiteral(" => ") + r.hit->path;
        }
        QCOMPARE(tree_lines(tree), expected);
        QCOMPARE(parts(window).status_label->text(), grouped_status);

        // Each tooltip: the hit's lines, the extended terms for a related hit, then relevance.
        QTreeWidgetItem* header = tree->topLevelItem(0);
        bool related_seen = false;
        for (int i = 0; i < header->childCount(); ++i) {
            const RankedHit& r = ranking->hits[std::size_t(i)];
            QString tooltip = result_tooltip(*r.hit);
            if (const QStringList* terms = ranking->extended_terms(r)) {
                tooltip += QLatin1Char('\n') + related_terms_line(*terms);
                related_seen = true;
            }
            tooltip += QLatin1Char('\n') +
                       relevance_line(r.relevance,
                                      r.reasons(*ranking->query));
            QCOMPARE(header->child(i)->toolTip(0), tooltip);
            QVERIFY(header->child(i)->toolTip(0).contains(QStringLiteral("\n相关度：")));
        }
        QVERIFY(related_seen);

        // A row is a hit as any other: shown in the details, its menu, dragged by its path.
        QTreeWidgetItem* hit = header->child(0);
        tree->setFocus();
        tree->setCurrentItem(hit);
        QCOMPARE(parts(window).result_path_box->text(), result_item_path(hit));
        QCOMPARE(parts(window).result_name_box->text(), ranking->hits[0].hit->name);
        std::unique_ptr<QMenu> menu(window->result_pane().make_result_menu(hit));
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->actions().size(), 6);
        std::unique_ptr<QMimeData> mime(
            static_cast<ResultTreeWidget*>(tree)->mimeData(QList<QTreeWidgetItem*>{hit}));
        QVERIFY(mime != nullptr);
        QCOMPARE(mime->text(), result_item_path(hit));

        // Back to the grouped view: the three buckets as before.
        const GroupedOutcome grouped = group_outcome(run.outcome, run.related);
        const qsizetype n = qsizetype(run.related->size());
        parts(window).ranked_view_button->setChecked(false);
        QTRY_COMPARE_WITH_TIMEOUT(
            tree_lines(tree).mid(tree_lines(tree).indexOf(related_header_text(n))),
            grouped_lines(related_header_text(n), grouped.related->groups),
            test::WINDOW_WORK_TIMEOUT_MS);
        QCOMPARE(tree->topLevelItemCount(), 3);
    }

    // A search with no third list keeps the two buckets and the sentence alone.
    void no_third_bucket_without_related_hits() {
        const SearchRun run = core_run(QStringLiteral("尼龙吉他"));
        QVERIFY(run.kind == SearchRun::Kind::results);
        QVERIFY(!run.related || run.related->empty());
        search_for(QStringLiteral("尼龙吉他"));
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 2);
        QCOMPARE(parts(window).status_label->text(),
                 search_status_text(qsizetype(run.outcome->precise.size()),
                                    qsizetype(run.outcome->broad.size())));
        // A search with a third list, then one without: the third bucket goes.
        search_for(QStringLiteral("男声"));
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 3);
        search_for(QStringLiteral("尼龙吉他"));
        QCOMPARE(parts(window).result_tree_widget->topLevelItemCount(), 2);
    }

    // Expanding and collapsing all, the keys, the details, the menu, dragging and loading treat
    // the third bucket's hits as the others'.
    void third_list_hits_behave_like_the_others() {
        search_for(QStringLiteral("男声"));
        QTreeWidget* tree = parts(window).result_tree_widget;
        QCOMPARE(tree->topLevelItemCount(), 3);
        QTreeWidgetItem* bucket = tree->topLevelItem(2);

        QTest::mouseClick(parts(window).collapse_all_button, Qt::LeftButton);
        QVERIFY(!bucket->isExpanded());
        QVERIFY(!bucket->child(0)->isExpanded());
        QTest::mouseClick(parts(window).expand_all_button, Qt::LeftButton);
        QVERIFY(bucket->isExpanded());
        QVERIFY(bucket->child(0)->isExpanded());

        // Down from the last row of the second bucket reaches the third bucket and its hits.
        QTreeWidgetItem* broad = tree->topLevelItem(1);
        QTreeWidgetItem* last_broad = broad;
        while (last_broad->childCount() > 0)
            last_broad = last_broad->child(last_broad->childCount() - 1);
        tree->setFocus();
        tree->setCurrentItem(last_broad);
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentItem(), bucket);
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentItem(), bucket->child(0));
        QTest::keyClick(tree, Qt::Key_Down);
        QTreeWidgetItem* hit = bucket->child(0)->child(0);
        QCOMPARE(tree->currentItem(), hit);
        const QString path = result_item_path(hit);
        QVERIFY(!path.isEmpty());
        QCOMPARE(parts(window).result_name_box->text(), result_item_name(hit));
        QCOMPARE(parts(window).result_path_box->text(), path);
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(tree->currentItem(), bucket);

        // Its menu has the six actions of any hit; dragging it carries its path.
        std::unique_ptr<QMenu> menu(window->result_pane().make_result_menu(hit));
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->actions().size(), 6);
        std::unique_ptr<QMimeData> mime(
            static_cast<ResultTreeWidget*>(tree)->mimeData(QList<QTreeWidgetItem*>{hit}));
        QVERIFY(mime != nullptr);
        QCOMPARE(mime->text(), path);
        QCOMPARE(mime->urls().size(), 1);

        // Enter loads it as it loads any hit (the fixture's files are not there: the same box).
        const LoadTexts texts = load_texts(load_into_kontakt(path, result_item_name(hit)));
        tree->setCurrentItem(hit);
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(parts(window).status_label->text(), texts.status_text);
        QCOMPARE(dialogs->shown.size(), std::size_t(texts.box_title.isEmpty() ? 0 : 1));
    }

    // A third list longer than the first slice is filled through the event loop in both views,
    // after the two lists, with nothing lost.
    void a_long_third_list_is_filled_in_slices() {
        const int count = 2 * ResultFill::FIRST_SLICE_HITS + 300;
        auto related = std::make_shared<std::vector<RelatedResult>>();
        for (int i = 0; i < count; ++i) related->push_back(related_hit(i));
        auto outcome = std::make_shared<SearchOutcome>();
        outcome->precise.push_back(related_hit(count).hit);
        outcome->precise.back().name = QStringLiteral("Precise");
        outcome->precise.back().path = QStringLiteral("D:\\K\\P\\Precise.nki");
        const GroupedOutcome grouped = group_outcome(outcome, related);

        QTreeWidget* tree = parts(window).result_tree_widget;
        for (const bool ranked : {false, true}) {
            parts(window).ranked_view_button->setChecked(ranked);
            QVERIFY(test::run_and_wait(window.get(), &Tembrio::search_finished,
                                       [&] { window->result_pane().show_grouped(grouped); }));
            QCOMPARE(tree->topLevelItemCount(), 3);
            QStringList expected = ranked ? ranked_lines(precise_header_text(1), outcome->precise)
                                          : grouped_lines(precise_header_text(1), grouped.precise);
            expected << broad_header_text(0);
            expected += ranked ? ranked_lines(related_header_text(count), grouped.related->hits)
                               : grouped_lines(related_header_text(count), grouped.related->groups);
            QCOMPARE(tree_lines(tree), expected);
            QCOMPARE(parts(window).status_label->text(),
                     search_status_text(1, 0) + related_status_text(count));
            QTreeWidgetItem* last = tree->topLevelItem(2);
            while (last->childCount() > 0) last = last->child(last->childCount() - 1);
            QVERIFY(last->toolTip(0).endsWith(
                QStringLiteral("扩展词命中: term %1").arg(ranked ? count - 1 : count - 1)));
        }
    }
};

QTEST_MAIN(RelatedWindowTest)
#include "related_window_test.moc"
