// Keyboard paths of the main window: Enter in the result tree, Down from the search box into
// the tree, Ctrl+F to the search box, and the current item shown in the detail boxes.
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <utility>

#include "app/tembrio_window.h"

namespace tembrio {

namespace {

// Hands the key presses of one widget to a function; those it takes go no further.
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QObject* watched, std::function<bool(const QKeyEvent&)> on_key)
        : QObject(watched), on_key_(std::move(on_key)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return event->type() == QEvent::KeyPress && on_key_(*static_cast<QKeyEvent*>(event));
    }

private:
    std::function<bool(const QKeyEvent&)> on_key_;
};

bool is_plain(const QKeyEvent& key) {
    return (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

void Tembrio::_set_up_keyboard() {
    new KeyPressFilter(result_tree_widget, [this](const QKeyEvent& key) {
        if (!is_plain(key) || (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)) {
            return false;
        }
        activate_current_result();
        return true;
    });
    new KeyPressFilter(search_box, [this](const QKeyEvent& key) {
        if (!is_plain(key) || key.key() != Qt::Key_Down) return false;
        enter_result_tree();
        return true;
    });
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { focus_search_box(); });

    // The current item, moved by mouse or keys, is the one the detail boxes show.
    connect(result_tree_widget, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { update_result_info(current, 0); });
}

void Tembrio::activate_current_result() {
    QTreeWidgetItem* item = result_tree_widget->currentItem();
    if (item == nullptr) return;
    if (item->data(0, Qt::UserRole).toString().isEmpty()) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    double_load(item);
}

void Tembrio::enter_result_tree() {
    // Taken before the focus moves: a tree that gets the focus makes its first row current.
    const bool had_current = result_tree_widget->currentItem() != nullptr;
    result_tree_widget->setFocus(Qt::OtherFocusReason);
    if (had_current) return;
    // The first hit, so that Enter loads it; the first header when there is none.
    QTreeWidgetItem* first = result_tree_widget->topLevelItem(0);
    for (QTreeWidgetItemIterator it(result_tree_widget); *it != nullptr; ++it) {
        if (!(*it)->data(0, Qt::UserRole).toString().isEmpty()) {
            first = *it;
            break;
        }
    }
    if (first != nullptr) result_tree_widget->setCurrentItem(first);
}

void Tembrio::focus_search_box() {
    search_box->setFocus(Qt::ShortcutFocusReason);
    search_box->selectAll();
}

}  // namespace tembrio
