// The ranked view of the result tree and switching between it and the grouped view.
#include "app/tembrio_window.h"

#include "app/result_tree_widget.h"
#include "search/result_grouping.h"

#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tembrio {

namespace {

// The text of a hit in the ranked view, where no library item names its library.
QString ranked_item_text(const ScoredResult& hit) {
    return hit.name + QStringLiteral(" · ") + hit.library;
}

}  // namespace

void Tembrio::add_ranked_results_to_parent(QTreeWidgetItem* parent_item,
                                           const std::vector<ScoredResult>& results) {
    QList<QTreeWidgetItem*> result_items;
    result_items.reserve(qsizetype(results.size()));
    for (const ScoredResult& hit : results) {
        auto* result_item = new QTreeWidgetItem(QStringList{ranked_item_text(hit)});
        result_item->setData(0, Qt::UserRole, hit.path);
        result_item->setData(0, RESULT_NAME_ROLE, hit.name);
        result_item->setToolTip(0, result_tooltip(hit));
        result_items.append(result_item);
    }
    parent_item->addChildren(result_items);
}

void Tembrio::set_ranked_view(bool on) {
    if (ranked_view_button->isChecked() != on) {
        // Checking the button comes back here through its toggled signal.
        ranked_view_button->setChecked(on);
        return;
    }
    save_layout();
    if (!shown_outcome_) return;

    // The same results in the other view; the hit that was current stays current (and shown
    // in the details) without playing its preview again.
    const QString current_path = result_item_path(result_tree_widget->currentItem());
    const QString name = result_name_box->text();
    const QString path = result_path_box->text();
    rebuilding_results_ = true;
    fill_result_tree();
    if (QTreeWidgetItem* again =
            current_path.isEmpty() ? nullptr : find_result_item(result_tree_widget, current_path)) {
        result_tree_widget->setCurrentItem(again);
        result_tree_widget->scrollToItem(again);
    }
    result_name_box->setText(name);
    result_path_box->setText(path);
    rebuilding_results_ = false;
}

}  // namespace tembrio
