// The window's side of the work that runs in the background: it starts a scan or a search,
// shows progress, and applies the outcome when it arrives.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <stdexcept>

#include "app/result_fill.h"
#include "app/scan_runner.h"
#include "app/search_runner.h"
#include "app/tembrio_window.h"
#include "index/library_scan.h"
#include "search/result_grouping.h"
#include "settings/settings.h"

namespace tembrio {

void Tembrio::_set_up_background_work() {
    scan_runner_ = new ScanRunner(this);
    scan_runner_->cancel_when_closed(this);
    connect(scan_runner_, &ScanRunner::progressed, this,
            [this](const ScanProgress& progress) { show_scan_progress(progress); });
    connect(scan_runner_, &ScanRunner::writing, this,
            [this](qsizetype count) { show_scan_writing(count); });
    connect(scan_runner_, &ScanRunner::finished, this,
            [this](const ScanJobResult& result) { apply_scan_result(result); });

    search_runner_ = new SearchRunner(this);
    connect(search_runner_, &SearchRunner::finished, this,
            [this](const SearchJobResult& result) { apply_search_result(result); });

    result_fill_ = new ResultFill(this);
    connect(result_fill_, &ResultFill::done, this, [this] {
        result_tree_filled();
        restore_current_result();
    });
}

bool Tembrio::scan_running() const { return scan_runner_->running(); }

bool Tembrio::search_running() const { return search_runner_->busy() || result_fill_->running(); }

// While a scan runs, its button cancels, and nothing may change the scan folders.
void Tembrio::set_scan_running(bool running) {
    scan_button->setText(running ? SCAN_CANCEL_BUTTON_TEXT : SCAN_BUTTON_TEXT);
    add_path_button->setEnabled(!running);
    remove_path_button->setEnabled(!running);
}

void Tembrio::show_scan_progress(const ScanProgress& progress) {
    if (!scan_runner_->running()) return;
    scan_status_label->setText(scan_progress_scan_status(progress));
    status_label->setText(scan_progress_message(progress));
    Q_EMIT scan_progressed();
}

void Tembrio::show_scan_writing(qsizetype count) {
    if (!scan_runner_->running()) return;
    scan_status_label->setText(scan_writing_scan_status(count));
    Q_EMIT scan_progressed();
}

void Tembrio::apply_scan_result(const ScanJobResult& result) {
    set_scan_running(false);
    const QString note = unindexable_note(result.unindexable);
    switch (result.kind) {
        case ScanJobResult::Kind::nothing_found:
            // The labels show what they showed before the scan while the box is open.
            scan_status_label->setText(scan_status_before_scan_);
            status_label->setText(status_before_scan_);
            dialogs().warning(this, SCAN_RESULT_TITLE, SCAN_NOTHING_FOUND_BOX_TEXT);
            scan_status_label->setText(SCAN_STATUS_NOTHING_FOUND + note);
            status_label->setText(MSG_NOTHING_FOUND + note);
            break;
        case ScanJobResult::Kind::cancelled:
            scan_status_label->setText(SCAN_STATUS_CANCELLED);
            status_label->setText(MSG_SCAN_CANCELLED);
            break;
        case ScanJobResult::Kind::failed:
            // The previous rows remain; the scan status keeps the text it had.
            scan_status_label->setText(scan_status_before_scan_);
            report_failure(WRITE_INDEX_FAILED_PREFIX,
                           std::runtime_error(result.error.toStdString()));
            break;
        case ScanJobResult::Kind::written:
            scan_status_label->setText(scan_done_scan_status(result.count) + note +
                                       missing_folders_note(result.missing));
            status_label->setText(scan_done_message(result.count) + note +
                                  missing_folders_note(result.missing) +
                                  damaged_index_moved_note(result.moved_damaged));
            break;
    }
    Q_EMIT scan_finished();
}

void Tembrio::apply_search_result(const SearchJobResult& result) {
    switch (result.kind) {
        case SearchJobResult::Kind::analysis_failed:
            report_failure(ANALYSIS_FAILED_PREFIX, std::runtime_error(result.error.toStdString()));
            break;
        case SearchJobResult::Kind::read_failed:
            report_failure(READ_INDEX_FAILED_PREFIX,
                           std::runtime_error(result.error.toStdString()));
            break;
        case SearchJobResult::Kind::index_damaged:
            qWarning("%s", qUtf8Printable(result.error));
            status_label->setText(MSG_INDEX_DAMAGED);
            break;
        case SearchJobResult::Kind::index_empty:
            status_label->setText(MSG_NO_INDEX);
            break;
        case SearchJobResult::Kind::results:
            filled_status_suffix_ = result.dictionary_problem;
            show_grouped(result.grouped);  // search_finished follows when the tree is filled
            return;
    }
    Q_EMIT search_finished();
}

}  // namespace tembrio
