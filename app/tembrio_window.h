#pragma once

#include "app/dialogs.h"
#include "app/folder_opener.h"
#include "app/prehear.h"
#include "app/window_layout.h"
#include "search/scoring.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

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

// The main window. It owns its widgets; every handler reads widgets, calls the core and writes
// widgets. Construction throws when the data folder, the index database or the scan folder file
// cannot be made.
class Tembrio : public QWidget {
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
    // Gives the path an unreadable scan folder file was kept at, if the save kept one.
    std::optional<QString> save_paths();
    void add_path();
    void remove_selected_path();
    void scan_library();

    // Search, result tree and details.
    void search_sound(std::optional<QString> query_override = std::nullopt);
    void show_results(const std::vector<ScoredResult>& precise,
                      const std::vector<ScoredResult>& broad);
    void add_grouped_results_to_parent(QTreeWidgetItem* parent_item,
                                       const std::vector<ScoredResult>& results);
    void update_result_info(QTreeWidgetItem* item, int column);
    void copy_result_name();
    void copy_result_path();

    // Ranked view: each bucket lists its hits in ranked order, "name · library", without
    // library items. Switching rebuilds the tree from the shown results.
    void add_ranked_results_to_parent(QTreeWidgetItem* parent_item,
                                      const std::vector<ScoredResult>& results);
    void set_ranked_view(bool on);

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

protected:
    // Saves the layout as the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void _connect_signals();
    void ensure_database_at_start();
    // Ends a handler after a core failure: the reason goes to standard error and, after
    // `prefix` (for example "写入索引失败："), to the status line.
    void report_failure(const QString& prefix, const std::exception& error);

    // Clears the tree and the details and fills both buckets from the shown results, grouped
    // or ranked.
    void fill_result_tree();
    void fill_bucket(QTreeWidgetItem* bucket_item, const std::vector<ScoredResult>& results);

    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<PreviewPlayer> preview_player_;
    std::unique_ptr<FolderOpener> folder_opener_;
    // The lists the result tree shows (none before the first search), so the view can be
    // switched without searching again.
    std::shared_ptr<const SearchOutcome> shown_outcome_;
    // True while the tree is rebuilt in place: the current hit is put back without replaying.
    bool rebuilding_results_ = false;
};

// The window's style sheet, rules in order.
QString window_style_sheet();

}  // namespace tembrio
