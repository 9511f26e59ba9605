// Search, result tree, detail boxes and navigation presets of the main window.
#include "app/tembrio_window.h"

#include "app/result_tree_widget.h"
#include "common/text_rules.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "segmenter/segmenter.h"
#include "settings/settings.h"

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
        status_label->setText(MSG_ENTER_QUERY);
        return;
    }

    QueryAnalysis analysis;
    try {
        analysis = analyze_query(query);
    } catch (const SegmenterError& error) {
        report_failure(ANALYSIS_FAILED_PREFIX, error);
        return;
    }

    SearchOutcome outcome;
    try {
        outcome = search_index(DB, analysis);
    } catch (const DatabaseError& error) {
        if (error.damaged()) {
            qWarning("%s", error.what());
            status_label->setText(MSG_INDEX_DAMAGED);
            return;
        }
        report_failure(READ_INDEX_FAILED_PREFIX, error);
        return;
    }
    if (outcome.index_empty) {
        status_label->setText(MSG_NO_INDEX);
        return;
    }
    show_results(outcome.precise, outcome.broad);
}

void Tembrio::show_results(const std::vector<ScoredResult>& precise,
                           const std::vector<ScoredResult>& broad) {
    stop_preview();
    auto outcome = std::make_shared<SearchOutcome>();
    outcome->precise = precise;
    outcome->broad = broad;
    shown_outcome_ = std::move(outcome);
    fill_result_tree();
    status_label->setText(search_status_text(qsizetype(precise.size()), qsizetype(broad.size())));
}

void Tembrio::fill_result_tree() {
    // Painting is held back while the tree is rebuilt; the items and their order are the same.
    result_tree_widget->setUpdatesEnabled(false);

    result_tree_widget->clear();
    result_name_box->clear();
    result_path_box->clear();

    const std::vector<ScoredResult>& precise = shown_outcome_->precise;
    const std::vector<ScoredResult>& broad = shown_outcome_->broad;
    QTreeWidgetItem* precise_item = make_header_item(precise_header_text(qsizetype(precise.size())));
    QTreeWidgetItem* broad_item = make_header_item(broad_header_text(qsizetype(broad.size())));
    result_tree_widget->addTopLevelItem(precise_item);
    result_tree_widget->addTopLevelItem(broad_item);

    fill_bucket(precise_item, precise);
    fill_bucket(broad_item, broad);

    precise_item->setExpanded(true);
    broad_item->setExpanded(true);

    result_tree_widget->setUpdatesEnabled(true);
}

void Tembrio::fill_bucket(QTreeWidgetItem* bucket_item, const std::vector<ScoredResult>& results) {
    if (ranked_view_button->isChecked()) {
        add_ranked_results_to_parent(bucket_item, results);
    } else {
        add_grouped_results_to_parent(bucket_item, results);
    }
}

void Tembrio::add_grouped_results_to_parent(QTreeWidgetItem* parent_item,
                                            const std::vector<ScoredResult>& results) {
    for (const LibraryGroup& group : group_results(results)) {
        QTreeWidgetItem* library_item = make_header_item(group.library);
        parent_item->addChild(library_item);

        // Result items are completed before they join the tree and then attached in one call,
        // which keeps the fill of large result lists cheap.
        QList<QTreeWidgetItem*> result_items;
        result_items.reserve(qsizetype(group.hits.size()));
        for (const ScoredResult* hit : group.hits) {
            auto* result_item = new QTreeWidgetItem(QStringList{hit->name});
            result_item->setData(0, Qt::UserRole, hit->path);
            result_item->setToolTip(0, result_tooltip(*hit));
            result_items.append(result_item);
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
