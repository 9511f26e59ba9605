// Prehear: the preview of the current hit plays while "试听" is on.
#include "app/tembrio_window.h"

#include "app/result_tree_widget.h"
#include "index/instrument_files.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tembrio {

void Tembrio::set_prehear(bool on) {
    if (prehear_button->isChecked() != on) {
        prehear_button->setChecked(on);  // comes back here through its toggled signal
        return;
    }
    save_layout();
    if (on) {
        on_current_result_changed(result_tree_widget->currentItem());
    } else {
        stop_preview();
    }
}

void Tembrio::on_current_result_changed(QTreeWidgetItem* current) {
    if (!prehear_button->isChecked() || rebuilding_results_) return;
    stop_preview();
    const QString path = result_item_path(current);
    if (path.isEmpty()) return;  // a header, or no current item: silence

    const QString preview = find_preview(path);
    if (preview.isEmpty()) {
        status_label->setText(no_preview_text());
        return;
    }
    try {
        preview_player_->play(preview);
    } catch (const PreviewError& error) {
        report_failure(preview_failed_prefix(), error);
        return;
    }
    status_label->setText(previewing_text(result_item_name(current)));
}

void Tembrio::stop_preview() {
    if (preview_player_) preview_player_->stop();
}

}  // namespace tembrio
