#include "app/scan_folder_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <stdexcept>

#include "app/elided_label.h"
#include "app/scan_runner.h"
#include "app/skipped_files_dialog.h"
#include "common/mapped_file.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "messages/failure_texts.h"
#include "messages/listening_messages.h"
#include "messages/messages.h"
#include "messages/metadata_messages.h"
#include "messages/settings_messages.h"
#include "messages/window_texts.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "usecases/scan_folders.h"
#include "usecases/scan_report.h"

namespace tembrio {

namespace {

// How often the list file's status is looked at for another program's change.
constexpr int LIST_FILE_LOOK_MS = 1000;

// A list item shows its folder as the system writes it; the text kept in the scan folder file
// (and scanned) is the item's SCAN_FOLDER_ROLE, unchanged.
QString stored_folder(const QListWidgetItem* item) {
    const QVariant stored = item->data(SCAN_FOLDER_ROLE);
    return stored.isValid() ? stored.toString() : item->text();
}

void add_folder_item(QListWidget* list, const QString& folder) {
    auto* item = new QListWidgetItem(native_path(folder), list);
    item->setData(SCAN_FOLDER_ROLE, folder);
}

QStringList listed_folders(const QListWidget* list) {
    QStringList texts;
    texts.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) texts.append(stored_folder(list->item(row)));
    return texts;
}

}  // namespace

ScanFolderPane::ScanFolderPane(const PaneContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    path_container_ = new QWidget;
    path_container_->setObjectName(QStringLiteral("path_container"));
    path_layout_ = new QVBoxLayout(path_container_);
    path_layout_->setObjectName(QStringLiteral("path_layout"));
    // The pane stands below the trees, flush with them; on a low screen (1024 x 600) the list
    // gives up its height first, so that the result tree keeps its rows.
    path_layout_->setContentsMargins(0, 2, 0, 0);
    path_layout_->setSpacing(4);
    path_layout_->addWidget(new QLabel(SCAN_FOLDERS_LABEL));
    path_list_ = new QListWidget;
    path_list_->setObjectName(QStringLiteral("path_list"));
    path_list_->setMinimumHeight(34);
    path_layout_->addWidget(path_list_);
    path_button_row_ = new QHBoxLayout;
    path_button_row_->setObjectName(QStringLiteral("path_button_row"));
    add_path_button_ = new QPushButton(ADD_PATH_BUTTON_TEXT);
    add_path_button_->setObjectName(QStringLiteral("add_path_button"));
    remove_path_button_ = new QPushButton(REMOVE_PATH_BUTTON_TEXT);
    remove_path_button_->setObjectName(QStringLiteral("remove_path_button"));
    path_button_row_->addWidget(add_path_button_);
    path_button_row_->addWidget(remove_path_button_);
    path_layout_->addLayout(path_button_row_);
    scan_button_ = new QPushButton(SCAN_BUTTON_TEXT);
    scan_button_->setObjectName(QStringLiteral("scan_button"));
    path_layout_->addWidget(scan_button_);
    scan_status_label_ = new ElidedLabel(SCAN_STATUS_NOT_SCANNED);
    scan_status_label_->setObjectName(QStringLiteral("scan_status_label"));
    scan_status_label_->setTextFormat(Qt::PlainText);
    path_layout_->addWidget(scan_status_label_);
    scan_progress_bar_ = new QProgressBar;
    scan_progress_bar_->setObjectName(QStringLiteral("scan_progress_bar"));
    scan_progress_bar_->setTextVisible(false);
    scan_progress_bar_->setMaximumHeight(8);
    // Its room is kept while hidden: a scan's start and end leave the window's size alone.
    QSizePolicy bar_policy = scan_progress_bar_->sizePolicy();
    bar_policy.setRetainSizeWhenHidden(true);
    scan_progress_bar_->setSizePolicy(bar_policy);
    scan_progress_bar_->hide();
    path_layout_->addWidget(scan_progress_bar_);
    skipped_files_button_ = new QPushButton(SKIPPED_FILES_BUTTON);
    skipped_files_button_->setObjectName(QStringLiteral("skipped_files_button"));
    skipped_files_button_->hide();
    path_layout_->addWidget(skipped_files_button_);

    scan_runner_ = new ScanRunner(this);
    scan_runner_->cancel_when_closed(context_.window());
    connect(scan_runner_, &ScanRunner::progressed, this,
            [this](const ScanProgress& progress) { show_scan_progress(progress); });
    connect(scan_runner_, &ScanRunner::writing, this,
            [this](qsizetype count) { show_scan_writing(count); });
    connect(scan_runner_, &ScanRunner::replaced, this,
            [this](const ScanJobResult& result) { show_index_replaced(result); });
    connect(scan_runner_, &ScanRunner::metadata_progressed, this,
            [this](const MetadataProgress& progress) { show_metadata_progress(progress); });
    connect(scan_runner_, &ScanRunner::listening_progressed, this,
            [this](const ListeningProgress& progress) { show_listening_progress(progress); });
    connect(scan_runner_, &ScanRunner::phase_started, this, [this](ScanPhase phase) {
        if (!scan_runner_->running()) return;
        show_phase(phase == ScanPhase::listening ? LISTENING_PHASE_LINE : SEARCH_FILE_PHASE_LINE);
        Q_EMIT phase_shown();
    });
    connect(scan_runner_, &ScanRunner::finished, this,
            [this](const ScanJobResult& result, const MetadataRun& metadata) {
                apply_scan_result(result, metadata);
            });

    list_watch_.setInterval(LIST_FILE_LOOK_MS);
    connect(&list_watch_, &QTimer::timeout, this, [this] { follow_list_file(); });
    connect(add_path_button_, &QPushButton::clicked, this, [this] { add_path(); });
    connect(skipped_files_button_, &QPushButton::clicked, this, [this] { show_skipped_files(); });
    connect(remove_path_button_, &QPushButton::clicked, this, [this] { remove_selected_path(); });
    connect(scan_button_, &QPushButton::clicked, this, [this] { scan_library(); });
}

// The runner cancels a running scan and waits for its worker, so a scan stopped here writes
// nothing.
ScanFolderPane::~ScanFolderPane() { delete scan_runner_; }

bool ScanFolderPane::scan_running() const { return scan_runner_->running(); }

// Runs during construction of the window: a scan folder file that is missing and cannot be
// written ends start-up (the exception leaves the constructor).
void ScanFolderPane::load_paths() {
    ensure_scan_folder_file(PATH_FILE);
    list_file_status_ = file_status(PATH_FILE);
    const QStringList folders = read_scan_folders(PATH_FILE);
    path_list_->clear();
    for (const QString& folder : folders) add_folder_item(path_list_, folder);
    if (!list_watch_.isActive()) list_watch_.start();
}

void ScanFolderPane::show_indexed_count() {
    qsizetype count = 0;
    try {
        count = count_sounds(DB, /*busy_timeout_ms=*/0);  // a lock is not waited for
    } catch (const DatabaseError& e) {
        qWarning("Tembrio: index not counted at start-up: %s", qUtf8Printable(failure_text(e)));
        return;
    }
    if (count > 0) scan_status_label_->setText(indexed_count_scan_status(count));
}

void ScanFolderPane::index_became_readable() {
    if (scan_running() || scan_status_label_->text() != SCAN_STATUS_NOT_SCANNED) return;
    show_indexed_count();
}

void ScanFolderPane::show_listed(const ScanFolderEdit& edit) {
    // The file, not the list shown, is what was changed: a folder added meanwhile by another
    // copy of the program or the command line stays.
    list_file_status_ = file_status(PATH_FILE);
    const int row = path_list_->currentRow();
    path_list_->clear();
    for (const QString& folder : edit.folders) add_folder_item(path_list_, folder);
    path_list_->setCurrentRow(std::min(row, path_list_->count() - 1));
}

// The list as the file holds it now, read under its lock as an edit reads it; the list shown
// becomes that list, its current folder kept current where it is still listed. A file that
// cannot be read under its lock now leaves the list shown as it is, and that list is given.
QStringList ScanFolderPane::read_listed() {
    list_file_status_ = file_status(PATH_FILE);
    QStringList folders;
    try {
        folders = edit_scan_folders(PATH_FILE, [](QStringList&) { return false; }).folders;
    } catch (const std::exception& e) {
        qWarning("Tembrio: scan folder list not read again: %s", qUtf8Printable(failure_text(e)));
        return listed_folders(path_list_);
    }
    if (folders == listed_folders(path_list_)) return folders;
    const QListWidgetItem* current = path_list_->currentItem();
    const QString current_folder = current ? stored_folder(current) : QString();
    path_list_->clear();
    for (const QString& folder : folders) add_folder_item(path_list_, folder);
    const qsizetype row = current ? folders.indexOf(current_folder) : -1;
    if (row >= 0) path_list_->setCurrentRow(int(row));
    return folders;
}

// Another program (a second copy, tembrio-cli add-path) changed the list file: shown within a
// second. One look at the file's status a second; the file is read only when that changed.
void ScanFolderPane::follow_list_file() {
    if (file_status(PATH_FILE) != list_file_status_) read_listed();
}

void ScanFolderPane::add_path() {
    if (scan_running()) return;  // the scan folders stay as the running scan took them
    const QString folder = context_.dialogs().get_existing_directory(
        context_.window(), FOLDER_CHOOSER_CAPTION, QString());
    if (folder.isEmpty()) return;
    const FolderEditReport report = add_folder(PATH_FILE, folder, /*must_exist=*/false);
    if (report.kind == FolderEditReport::Kind::failed) {
        // The item stays listed for this run; the file keeps the previous list.
        QStringList shown = listed_folders(path_list_);
        if (add_scan_folder(shown, folder) == ListChange::changed) {
            add_folder_item(path_list_, folder);
        }
    } else {
        show_listed(report.edit);
    }
    context_.show_report(report.status, report.exit_class);
}

void ScanFolderPane::remove_selected_path() {
    if (scan_running()) return;
    const int row = path_list_->currentRow();
    if (row < 0) {
        context_.show_status(MSG_SELECT_PATH_FIRST);
        return;
    }
    const QString removed = stored_folder(path_list_->item(row));
    // Gone already from the file: the file's list is shown.
    const FolderEditReport report = remove_folder(PATH_FILE, removed, {}, /*gone_is_removed=*/true);
    if (report.kind == FolderEditReport::Kind::failed) {
        delete path_list_->takeItem(row);
    } else {
        show_listed(report.edit);
    }
    context_.show_report(report.status, report.exit_class);
}

void ScanFolderPane::scan_library() {
    // While a scan runs, the same button cancels it.
    if (scan_running()) {
        scan_runner_->cancel();
        return;
    }
    // The folders as the file lists them now, whoever changed it last.
    const QStringList folders = read_listed();
    if (folders.isEmpty()) {
        const ScanReport report = no_folders_report();
        context_.show_report(report.status, report.exit_class);
        return;
    }
    scan_status_before_scan_ = scan_status_label_->text();
    status_before_scan_ = context_.status_text();
    set_scan_running(true);
    context_.show_status(MSG_SCAN_RUNNING);
    scan_status_label_->setText(scan_progress_scan_status({}));
    // The walk and the replacement run in the background; apply_scan_result reports.
    scan_runner_->start(folders, DB);
}

// While a scan runs, its button cancels, and nothing may change the scan folders.
void ScanFolderPane::set_scan_running(bool running) {
    scan_button_->setText(running ? SCAN_CANCEL_BUTTON_TEXT : SCAN_BUTTON_TEXT);
    add_path_button_->setEnabled(!running);
    remove_path_button_->setEnabled(!running);
    scan_progress_bar_->setRange(0, 0);
    scan_progress_bar_->setVisible(running);
}

void ScanFolderPane::show_phase(const QString& line, qsizetype done, qsizetype total) {
    scan_status_label_->setText(scan_phase_status(line));
    context_.show_status(line);
    // A count beyond an int's range is shown in thousands.
    const qsizetype scale = total > qsizetype(INT_MAX) ? 1000 : 1;
    scan_progress_bar_->setRange(0, int(total / scale));
    scan_progress_bar_->setValue(int(done / scale));
}

void ScanFolderPane::show_scan_progress(const ScanProgress& progress) {
    if (!scan_runner_->running()) return;
    scan_status_label_->setText(scan_progress_scan_status(progress));
    context_.show_status(scan_progress_message(progress));
    scan_progress_bar_->setRange(0, 0);  // the walk's total is not known
    Q_EMIT scan_progressed();
}

void ScanFolderPane::show_scan_writing(qsizetype count) {
    if (!scan_runner_->running()) return;
    scan_status_label_->setText(scan_writing_scan_status(count));
    context_.show_status(scan_writing_message(count));
    scan_progress_bar_->setRange(0, 0);  // one transaction: no count to show
    Q_EMIT scan_progressed();
    Q_EMIT phase_shown();
}

// The rows can be searched from now on; the metadata phase begins (even one with no file to
// read shows its line). What was written is said when every phase has ended.
void ScanFolderPane::show_index_replaced(const ScanJobResult& /*result*/) {
    if (!scan_runner_->running()) return;
    show_phase(METADATA_PHASE_LINE);
    Q_EMIT phase_shown();
    Q_EMIT index_replaced();
}

void ScanFolderPane::show_metadata_progress(const MetadataProgress& progress) {
    if (!scan_runner_->running()) return;
    show_phase(metadata_progress_message(progress.done, progress.total), progress.done,
               progress.total);
    Q_EMIT metadata_progressed();
}

void ScanFolderPane::show_listening_progress(const ListeningProgress& progress) {
    if (!scan_runner_->running()) return;
    show_phase(listening_progress_message(progress.done, progress.total), progress.done,
               progress.total);
}

void ScanFolderPane::apply_scan_result(const ScanJobResult& result, const MetadataRun& metadata) {
    set_scan_running(false);
    const ScanReport report = scan_report(result, metadata);
    if (!report.box_title.isEmpty()) {
        // The labels show what they showed before the scan while the box is open.
        scan_status_label_->setText(scan_status_before_scan_);
        context_.show_status(status_before_scan_);
        context_.dialogs().warning(context_.window(), report.box_title, report.box_text);
    }
    // A failed replacement leaves the previous rows: the scan status keeps the text it had.
    scan_status_label_->setText(report.scan_status.isEmpty() ? scan_status_before_scan_
                                                             : report.scan_status);
    context_.show_report(report.status, report.exit_class);
    // A phase that ran to its end names every file it could not read; one cut short keeps the
    // list of the last whole phase.
    if (metadata.kind == MetadataRun::Kind::done) {
        skipped_files_ = metadata.outcome.skipped_files;
        skipped_files_button_->setVisible(!skipped_files_.isEmpty());
    }
    Q_EMIT scan_finished();
}

void ScanFolderPane::show_skipped_files() {
    SkippedFilesDialog dialog(skipped_files_, context_.window());
    context_.dialogs().run_dialog(&dialog);
}

}  // namespace tembrio
