// The ranked view of the result tree and switching between it and the grouped view.
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>

#include "app/result_fill.h"
#include "app/result_tree_widget.h"
#include "app/tembrio_window.h"
#include "search/result_grouping.h"

namespace tembrio {

void Tembrio::add_ranked_results_to_parent(QTreeWidgetItem* parent_item,
                                           const std::vector<ScoredResult>& results) {
    // The items keep their own copy of the list alive.
    const auto kept = std::make_shared<const std::vector<ScoredResult>>(results);
    QList<QTreeWidgetItem*> result_items;
    result_items.reserve(qsizetype(kept->size()));
    for (const ScoredResult& hit : *kept) {
        result_items.append(
            new ResultItem(std::shared_ptr<const ScoredResult>(kept, &hit), ResultView::ranked));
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
    result_name_box->setText(name);
    result_path_box->setText(path);
    rebuilding_results_ = false;
    current_to_restore_ = current_path;
    restore_current_result();
}

void Tembrio::restore_current_result() {
    if (current_to_restore_.isEmpty()) return;
    if (result_tree_widget->currentItem() != nullptr) {
        current_to_restore_.clear();  // the user has chosen another hit meanwhile
        return;
    }
    QTreeWidgetItem* again = find_result_item(result_tree_widget, current_to_restore_);
    if (again == nullptr) {
        // Still to come while the fill runs; otherwise it is not among the results.
        if (!result_fill_->running()) current_to_restore_.clear();
        return;
    }
    current_to_restore_.clear();
    rebuilding_results_ = true;
    result_tree_widget->setCurrentItem(again);
    result_tree_widget->scrollToItem(again);
    rebuilding_results_ = false;
}

}  // namespace tembrio
