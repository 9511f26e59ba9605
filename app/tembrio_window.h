#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/dialogs.h"
#include "app/folder_opener.h"
#include "app/launch_guard.h"
#include "app/prehear.h"
#include "app/window_layout.h"
#include "search/custom_dictionary.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "settings/scan_folder_file.h"

class QHBoxLayout;
class QLabel;
class QCloseEvent;
class QLineEdit;
class QListWidget;
class QMenu;
class QPoint;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace tembrio {

struct ScanProgress;
struct ScanJobResult;
struct SearchJobResult;
class ScanRunner;
class SearchRunner;
class ResultFill;

// The main window. It owns its widgets; every handler reads widgets, calls the core and writes
// widgets. Construction throws when the data folder, the index database or the scan folder file
// cannot be made.
class Tembrio : public QWidget {
    Q_OBJECT

public:
    Tembrio();
    ~Tembrio() override;

    // Replaces the modal-box and file-dialog seam (tests install a fake).
    void set_dialogs(std::unique_ptr<Dialogs> dialogs);
    Dialogs& dialogs() { return *dialogs_; }
    // Replaces the preview player and the file-manager seam (tests install fakes).
    void set_preview_player(std::unique_ptr<PreviewPlayer> player);
    void set_folder_opener(std::unique_ptr<FolderOpener> opener);

    // Scan folders and library scan.
    void load_paths();
    // Applies `change` to the list file under its lock (edit_scan_folders) and shows the list
    // the file then holds. Throws SettingsError; the list shown is then unchanged.
    ScanFolderEdit save_paths(const std::function<bool(QStringList&)>& change);
    void add_path();
    void remove_selected_path();
    void scan_library();

    // Search, result tree and details.
    void search_sound(std::optional<QString> query_override = std::nullopt);
    void show_results(const std::vector<ScoredResult>& precise,
                      const std::vector<ScoredResult>& broad);
    void add_grouped_results_to_parent(QTreeWidgetItem* parent_item,
                                       const std::vector<ScoredResult>& results);
    // Shows a ranked outcome the way show_results does, keeping the lists alive while shown.
    void show_outcome(std::shared_ptr<const SearchOutcome> outcome);
    // The same for an outcome grouped already (off the GUI thread).
    void show_grouped(GroupedOutcome grouped);
    void update_result_info(QTreeWidgetItem* item, int column);
    void copy_result_name();
    void copy_result_path();

    // Ranked view: each bucket lists its hits in ranked order, "name · library", without
    // library items. Switching rebuilds the tree from the shown results.
    void add_ranked_results_to_parent(QTreeWidgetItem* parent_item,
                                      const std::vector<ScoredResult>& results);
    void set_ranked_view(bool on);
    // Makes the item of current_to_restore_ current once it is in the tree, unless the user
    // has made another current meanwhile.
    void restore_current_result();

    // Prehear: while on, the current hit's preview plays.
    void set_prehear(bool on);
    void on_current_result_changed(QTreeWidgetItem* current);
    void stop_preview();

    // Context menu of a hit.
    QMenu* make_result_menu(QTreeWidgetItem* item);
    void show_result_context_menu(const QPoint& position);
    void open_result_folder(QTreeWidgetItem* item);

    // Remembered layout (window_layout.json in the data folder).
    WindowLayout current_layout() const;
    void apply_layout(const WindowLayout& layout);
    void save_layout();

    // Navigation presets.
    void build_navigation_tree();
    void on_nav_item_clicked(QTreeWidgetItem* item, int column);

    // Kontakt hand-off.
    void set_kontakt_executable();
    void open_kontakt();
    void double_load(QTreeWidgetItem* item);
    void _launch_kontakt_with_path(const QString& path, const QString& source_text);

    // Keyboard: Enter on the current result item loads it (a header opens or closes); Down in
    // the search box moves into the result tree; Ctrl+F goes to the search box.
    void activate_current_result();
    void enter_result_tree();
    void focus_search_box();

    // Background work, for tests and the close path.
    ScanRunner& scan_runner() { return *scan_runner_; }
    SearchRunner& search_runner() { return *search_runner_; }
    LaunchGuard& launch_guard() { return launch_guard_; }
    bool scan_running() const;
    // A search still running or its results still being put into the tree.
    bool search_running() const;

    // The user's own terms: opens custom_terms.json (made as {} first) in the system's editor.
    void edit_custom_terms();

    // Widgets, by the names the handlers use.
    QVBoxLayout* layout = nullptr;
    QLineEdit* search_box = nullptr;
    QPushButton* search_button = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* top_widget = nullptr;
    QHBoxLayout* top_layout = nullptr;
    QSplitter* top_splitter = nullptr;
    QTreeWidget* nav_tree_widget = nullptr;
    QTreeWidget* result_tree_widget = nullptr;  // a ResultTreeWidget
    QWidget* path_container = nullptr;
    QVBoxLayout* path_layout = nullptr;
    QListWidget* path_list = nullptr;
    QHBoxLayout* path_button_row = nullptr;
    QPushButton* add_path_button = nullptr;
    QPushButton* remove_path_button = nullptr;
    QPushButton* scan_button = nullptr;
    QLabel* scan_status_label = nullptr;
    QHBoxLayout* action_row = nullptr;
    QPushButton* open_button = nullptr;
    QPushButton* set_kontakt_button = nullptr;
    QPushButton* custom_terms_button = nullptr;
    QPushButton* expand_all_button = nullptr;
    QPushButton* collapse_all_button = nullptr;
    QPushButton* ranked_view_button = nullptr;
    QPushButton* prehear_button = nullptr;
    QHBoxLayout* name_row = nullptr;
    QLineEdit* result_name_box = nullptr;
    QPushButton* copy_name_button = nullptr;
    QHBoxLayout* path_row = nullptr;
    QLineEdit* result_path_box = nullptr;
    QPushButton* copy_path_button = nullptr;
    QLabel* status_label = nullptr;

Q_SIGNALS:
    // Emitted when a scan has ended and both labels show its outcome (after any box).
    void scan_finished();
    // Emitted when a scan's progress has reached the labels.
    void scan_progressed();
    // Emitted when the latest search has ended and the window shows its outcome.
    void search_finished();

protected:
    // Saves the layout as the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void _connect_signals();
    void ensure_database_at_start();
    void _set_tab_order();
    void _set_up_keyboard();
    void _set_up_background_work();
    void set_scan_running(bool running);
    void show_scan_progress(const ScanProgress& progress);
    void show_scan_writing(qsizetype count);
    void apply_scan_result(const ScanJobResult& result);
    void apply_search_result(const SearchJobResult& result);
    // Ends a handler after a core failure: the reason goes to standard error and, after
    // `prefix` (for example "写入索引失败："), to the status line.
    void report_failure(const QString& prefix, const std::exception& error);

    // Clears the tree and the details and fills both buckets from the shown results, grouped
    // or ranked.
    void fill_result_tree();
    // The fill is done: a search's status line and search_finished.
    void result_tree_filled();

    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<PreviewPlayer> preview_player_;
    std::unique_ptr<FolderOpener> folder_opener_;
    // The lists the result tree shows (none before the first search), so the view can be
    // switched without searching again; with their library groups, made off the GUI thread.
    std::shared_ptr<const SearchOutcome> shown_outcome_;
    GroupedOutcome shown_groups_;
    // True while the tree is rebuilt in place: the current hit is put back without replaying.
    bool rebuilding_results_ = false;
    // The hit that was current when the view was switched, until it is current again (a long
    // list is filled in slices, so its item may come later); empty when there is none.
    QString current_to_restore_;
    ScanRunner* scan_runner_ = nullptr;
    SearchRunner* search_runner_ = nullptr;
    ResultFill* result_fill_ = nullptr;
    // Set when a search's results are being put into the tree: its status line and
    // search_finished follow when the fill is done (a switch of view reports nothing).
    bool report_when_filled_ = false;
    LaunchGuard launch_guard_;
    QString scan_status_before_scan_;  // restored when a scan fails or finds nothing
    QString status_before_scan_;
    // The dictionary of the searches, read again (on the search worker) when the user's file
    // changes.
    std::shared_ptr<SearchDictionaryCache> search_dictionary_ =
        std::make_shared<SearchDictionaryCache>();
    // The status line's addition shown when the tree being filled is complete (for a search: a
    // malformed file of the user's terms).
    QString filled_status_suffix_;
};

// The window's style sheet, rules in order.
QString window_style_sheet();

}  // namespace tembrio
