#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/pane_context.h"
#include "common/mapped_file.h"
#include "settings/scan_folder_file.h"

class QLabel;
class QListWidget;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tembrio {

// The data role of a scan-folder list item that holds the folder's text as stored (the item
// shows it with the system's separators).
inline constexpr int SCAN_FOLDER_ROLE = Qt::UserRole;

class ScanRunner;
struct ScanRun;
using ScanJobResult = ScanRun;
struct ScanProgress;
struct MetadataRun;
struct MetadataProgress;
struct ListeningProgress;

// The scan-folder pane: the list of scan folders (kept in scan_paths.json), its two buttons,
// the scan button and the scan status. The scan runs in the background, and after it the
// metadata phase over the rows written; while either runs the scan button cancels and the list
// cannot change. The frame places path_container.
class ScanFolderPane : public QObject {
    Q_OBJECT

public:
    // Reads the scan folder file, made first when missing; throws when it cannot be made.
    ScanFolderPane(const PaneContext& context, QObject* parent);
    ~ScanFolderPane() override;

    void load_paths();
    // At start: the scan status names how many instruments the index holds; an empty index, or
    // one that cannot be counted now (damaged, locked), leaves "状态：未扫描".
    void show_indexed_count();
    // The index was read later (a lock at start has gone): while the scan status still says
    // "状态：未扫描" and no scan runs, it names the count as at start.
    void index_became_readable();
    // Shows the list the file holds after an edit.
    void show_listed(const ScanFolderEdit& edit);
    void add_path();
    void remove_selected_path();
    // Starts a scan of the listed folders, or cancels the running one.
    void scan_library();

    ScanRunner& scan_runner() { return *scan_runner_; }
    bool scan_running() const;

    QWidget* path_container() const { return path_container_; }
    QVBoxLayout* path_layout() const { return path_layout_; }
    QListWidget* path_list() const { return path_list_; }
    QHBoxLayout* path_button_row() const { return path_button_row_; }
    QPushButton* add_path_button() const { return add_path_button_; }
    QPushButton* remove_path_button() const { return remove_path_button_; }
    QPushButton* scan_button() const { return scan_button_; }
    QLabel* scan_status_label() const { return scan_status_label_; }
    // Shown while a scan runs: the count of its phase where the total is known, busy otherwise.
    QProgressBar* scan_progress_bar() const { return scan_progress_bar_; }
    // Shown while the last scan of this run left files it could not read; opens their list.
    QPushButton* skipped_files_button() const { return skipped_files_button_; }

Q_SIGNALS:
    // A scan (with its metadata phase) has ended and both labels show its outcome (after any
    // box).
    void scan_finished();
    // A scan's progress has reached the labels.
    void scan_progressed();
    // The new rows are in the index and both labels say so; the metadata phase begins.
    void index_replaced();
    // The metadata phase's progress has reached the status line.
    void metadata_progressed();
    // A phase's first line (writing the index, reading sound info, analysing previews, writing
    // the search index file) is shown in both labels.
    void phase_shown();

private:
    QStringList read_listed();
    void follow_list_file();
    void set_scan_running(bool running);
    void show_scan_progress(const ScanProgress& progress);
    void show_scan_writing(qsizetype count);
    void show_index_replaced(const ScanJobResult& result);
    void show_metadata_progress(const MetadataProgress& progress);
    void show_listening_progress(const ListeningProgress& progress);
    // Shows `line` in both labels and the bar's count (busy while `total` is not known).
    void show_phase(const QString& line, qsizetype done = 0, qsizetype total = 0);
    void apply_scan_result(const ScanJobResult& result, const MetadataRun& metadata);
    void show_skipped_files();

    PaneContext context_;
    QWidget* path_container_ = nullptr;
    QVBoxLayout* path_layout_ = nullptr;
    QListWidget* path_list_ = nullptr;
    QHBoxLayout* path_button_row_ = nullptr;
    QPushButton* add_path_button_ = nullptr;
    QPushButton* remove_path_button_ = nullptr;
    QPushButton* scan_button_ = nullptr;
    QLabel* scan_status_label_ = nullptr;
    QProgressBar* scan_progress_bar_ = nullptr;
    QPushButton* skipped_files_button_ = nullptr;
    QStringList skipped_files_;  // of the last scan that read sound info
    ScanRunner* scan_runner_ = nullptr;
    QTimer list_watch_;
    std::optional<FileStatus> list_file_status_;  // of the list file when last read
    QString scan_status_before_scan_;             // restored when a scan fails or finds nothing
    QString status_before_scan_;
};

}  // namespace tembrio
