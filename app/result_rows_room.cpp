#include "app/result_rows_room.h"

#include <QEvent>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>

#include "app/window_layout.h"

namespace tembrio {

ResultRowsRoom::ResultRowsRoom(QSplitter* splitter, QTreeWidget* result_tree)
    : QObject(splitter), splitter_(splitter), result_tree_(result_tree) {
    splitter_->installEventFilter(this);
}

int ResultRowsRoom::wanted_upper_height() const {
    // A row as drawn when the tree has one; otherwise the height the delegate gives a line of
    // text in the tree's font (the style sheet's padding is the tree's, not the rows').
    int row = 0;
    if (QTreeWidgetItem* first = result_tree_->topLevelItem(0)) {
        row = result_tree_->visualItemRect(first).height();
    }
    if (row <= 0) row = result_tree_->fontMetrics().height() + 2;
    const int tree_frame = result_tree_->height() - result_tree_->viewport()->height();
    QWidget* upper = splitter_->widget(0);
    const int around_tree = upper->height() - result_tree_->height();
    return RESULT_ROWS * row + tree_frame + qMax(0, around_tree);
}

void ResultRowsRoom::give_room() {
    queued_ = false;
    if (splitter_->count() != 2) return;
    QWidget* lower = splitter_->widget(1);
    const int lower_minimum = lower->minimumSizeHint().expandedTo(lower->minimumSize()).height();
    const QList<int> sizes = splitter_->sizes();
    const QList<int> given =
        sizes_giving_room_to_first(sizes, wanted_upper_height(), lower_minimum);
    if (given != sizes) splitter_->setSizes(given);
}

bool ResultRowsRoom::eventFilter(QObject* watched, QEvent* event) {
    // After the splitter has shared out its new height itself.
    if (watched == splitter_ && event->type() == QEvent::Resize && !queued_) {
        queued_ = true;
        QTimer::singleShot(0, this, [this] { give_room(); });
    }
    return false;
}

}  // namespace tembrio
