#pragma once

#include "app/dialogs.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace tembrio {

struct ScoredResult;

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
    QTreeWidget* nav_tree_widget = nullptr;
    QTreeWidget* result_tree_widget = nullptr;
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
    QHBoxLayout* name_row = nullptr;
    QLineEdit* result_name_box = nullptr;
    QPushButton* copy_name_button = nullptr;
    QHBoxLayout* path_row = nullptr;
    QLineEdit* result_path_box = nullptr;
    QPushButton* copy_path_button = nullptr;
    QLabel* status_label = nullptr;

private:
    void _build_ui();
    void _connect_signals();
    void ensure_database_at_start();
    // Ends a handler after a core failure: the reason goes to standard error and, after
    // `prefix` (for example "写入索引失败："), to the status line.
    void report_failure(const QString& prefix, const std::exception& error);

    std::unique_ptr<Dialogs> dialogs_;
};

// The window's style sheet, rules in order.
QString window_style_sheet();

}  // namespace tembrio
