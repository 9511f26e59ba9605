// Search, result tree, detail boxes and navigation presets of the main window.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>
#include <memory>
#include <utility>

#include "app/result_fill.h"
#include "app/result_tree_widget.h"
#include "app/search_runner.h"
#include "app/tembrio_window.h"
#include "common/text_rules.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "segmenter/segmenter.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

// The path (result item) or preset text (navigation item) an item carries; empty for headers.
QString item_payload(const QTreeWidgetItem* item) {
    if (item == nullptr) return {};
    return item->data(0, Qt::UserRole).toString();
}

}  // namespace

void Tembrio::search_sound(std::optional<QString> query_override) {
    stop_preview();
    const QString query = trim_text(query_override ? *query_override : search_box->text());
    if (query.isEmpty()) {
        // The latest search is this one: nothing still running may show its results.
        search_runner().cancel();
        status_label->setText(MSG_ENTER_QUERY);
        Q_EMIT search_finished();
        return;
    }
    // The user's file is looked at on every search and read again when it changed; that, the
    // analysis and the search run in the background, and a search still running is superseded.
    // apply_search_result shows the outcome.
    search_runner().start(query, DB, search_dictionary_, CUSTOM_TERMS_FILE);
}

void Tembrio::show_results(const std::vector<ScoredResult>& precise,
                           const std::vector<ScoredResult>& broad) {
    auto outcome = std::make_shared<SearchOutcome>();
    outcome->precise = precise;
    outcome->broad = broad;
    show_outcome(std::move(outcome));
}

void Tembrio::show_outcome(std::shared_ptr<const SearchOutcome> outcome) {
    filled_status_suffix_.clear();  // not a search: nothing to add to the status line
    show_grouped(group_outcome(std::move(outcome)));
}

void Tembrio::show_grouped(GroupedOutcome grouped) {
    stop_preview();
    current_to_restore_.clear();  // new results: nothing to put back
    shown_outcome_ = grouped.outcome;
    shown_groups_ = std::move(grouped);
    // The status line and search_finished come when the last item is in place.
    report_when_filled_ = true;
    fill_result_tree();
}

void Tembrio::fill_result_tree() {
    result_fill_->cancel();
    // Painting is held back while the tree is rebuilt; the items and their order are the same.
    result_tree_widget->setUpdatesEnabled(false);

    // The old rows leave the view cheaply: each bucket is closed, so the view drops its rows in
    // one step, and its libraries are taken out and deleted a slice at a time. The clear that
    // follows resets an almost empty tree.
    for (int i = 0; i < result_tree_widget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* bucket = result_tree_widget->topLevelItem(i);
        bucket->setExpanded(false);
        result_fill_->discard(bucket->takeChildren());
    }
    result_tree_widget->clear();
    result_name_box->clear();
    result_path_box->clear();

    const std::vector<ScoredResult>& precise = shown_outcome_->precise;
    const std::vector<ScoredResult>& broad = shown_outcome_->broad;
    QTreeWidgetItem* precise_item =
        make_header_item(precise_header_text(qsizetype(precise.size())));
    QTreeWidgetItem* broad_item = make_header_item(broad_header_text(qsizetype(broad.size())));
    result_tree_widget->addTopLevelItem(precise_item);
    result_tree_widget->addTopLevelItem(broad_item);
    precise_item->setExpanded(true);
    broad_item->setExpanded(true);

    // Long lists are filled in slices through the event loop, in either view;
    // result_tree_filled follows when every item is in place.
    if (shown_groups_.outcome != shown_outcome_) shown_groups_ = group_outcome(shown_outcome_);
    result_fill_->start(shown_groups_, precise_item, broad_item,
                        ranked_view_button->isChecked() ? ResultView::ranked : ResultView::grouped);
    result_tree_widget->setUpdatesEnabled(true);
}

void Tembrio::result_tree_filled() {
    if (!std::exchange(report_when_filled_, false)) return;
    status_label->setText(search_status_text(qsizetype(shown_outcome_->precise.size()),
                                             qsizetype(shown_outcome_->broad.size())) +
                          std::exchange(filled_status_suffix_, QString()));
    Q_EMIT search_finished();
}

void Tembrio::add_grouped_results_to_parent(QTreeWidgetItem* parent_item,
                                            const std::vector<ScoredResult>& results) {
    // The items keep their own copy of the list alive.
    const auto kept = std::make_shared<const std::vector<ScoredResult>>(results);
    for (const LibraryGroup& group : group_results(*kept)) {
        QTreeWidgetItem* library_item = make_header_item(group.library);
        parent_item->addChild(library_item);
        QList<QTreeWidgetItem*> result_items;
        result_items.reserve(qsizetype(group.hits.size()));
        for (const ScoredResult* hit : group.hits) {
            result_items.append(new ResultItem(std::shared_ptr<const ScoredResult>(kept, hit)));
        }
        library_item->addChildren(result_items);
        library_item->setExpanded(true);
    }
}

void Tembrio::update_result_info(QTreeWidgetItem* item, int /*column*/) {
    const QString path = item_payload(item);
    if (path.isEmpty()) {
        result_name_box->clear();
        result_path_box->clear();
        return;
    }
    result_name_box->setText(result_item_name(item));
    result_path_box->setText(path);
}

void Tembrio::copy_result_name() {
    const QString name = trim_text(result_name_box->text());
    if (name.isEmpty()) {
        status_label->setText(QStringLiteral("没有可复制的名称"));
        return;
    }
    QGuiApplication::clipboard()->setText(name);
    status_label->setText(QStringLiteral("已复制名称：") + name);
}

void Tembrio::copy_result_path() {
    const QString path = trim_text(result_path_box->text());
    if (path.isEmpty()) {
        status_label->setText(QStringLiteral("没有可复制的路径"));
        return;
    }
    QGuiApplication::clipboard()->setText(path);
    status_label->setText(QStringLiteral("已复制完整路径"));
}

void Tembrio::build_navigation_tree() {
    nav_tree_widget->clear();
    for (const PresetGroup& group : get_navigation_structure()) {
        auto* group_item = new QTreeWidgetItem(QStringList{group.name});
        nav_tree_widget->addTopLevelItem(group_item);
        for (const QString& preset : group.presets) {
            auto* preset_item = new QTreeWidgetItem(QStringList{preset});
            preset_item->setData(0, Qt::UserRole, preset);
            group_item->addChild(preset_item);
        }
        group_item->setExpanded(true);
    }
}

void Tembrio::on_nav_item_clicked(QTreeWidgetItem* item, int /*column*/) {
    const QString preset = item_payload(item);
    if (preset.isEmpty()) return;
    // Only returnPressed of the search box starts a search, so setting its text does not.
    search_box->setText(preset);
    search_sound(preset);
}

}  // namespace tembrio
