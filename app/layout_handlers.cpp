// The remembered window layout: read once when the window is built, written when a choice
// changes and when the window closes.
#include "app/tembrio_window.h"

#include "settings/settings.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>

#include <exception>

namespace tembrio {

WindowLayout Tembrio::current_layout() const {
    WindowLayout layout;
    layout.geometry = saveGeometry();
    layout.splitter_sizes = splitter->sizes();
    layout.top_splitter_sizes = top_splitter->sizes();
    layout.ranked_view = ranked_view_button->isChecked();
    layout.prehear = prehear_supported() && prehear_button->isChecked();
    return layout;
}

void Tembrio::apply_layout(const WindowLayout& layout) {
    // A geometry that does not restore (another Qt's, or for no screen) leaves the built size.
    if (!layout.geometry.isEmpty()) restoreGeometry(layout.geometry);
    if (layout.splitter_sizes.size() == splitter->count())
        splitter->setSizes(layout.splitter_sizes);
    if (layout.top_splitter_sizes.size() == top_splitter->count()) {
        top_splitter->setSizes(layout.top_splitter_sizes);
    }
    // Nothing is shown or playing yet, and what was just read need not be written back.
    const QSignalBlocker block_ranked(ranked_view_button);
    const QSignalBlocker block_prehear(prehear_button);
    ranked_view_button->setChecked(layout.ranked_view);
    prehear_button->setChecked(prehear_supported() && layout.prehear);
}

void Tembrio::save_layout() {
    try {
        save_window_layout(window_layout_file(), current_layout());
    } catch (const std::exception& error) {
        // The window keeps working with the layout it has; the next save tries again.
        report_failure(QStringLiteral("保存窗口布局失败："), error);
    }
}

}  // namespace tembrio
