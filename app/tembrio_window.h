#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "app/dialogs.h"
#include "app/folder_opener.h"
#include "app/launch_guard.h"
#include "app/pane_context.h"
#include "app/prehear.h"
#include "app/window_layout.h"

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QSplitter;
class QVBoxLayout;

namespace tembrio {

class ResultPane;
class ScanFolderPane;
class ScanRunner;
class SearchPane;
class SearchRunner;
class SetupPane;

// The main window: a frame that builds its panes, places their widgets and wires them to one
// another. The panes own their widgets and their state:
//   search_pane()       the search box, its button and the navigation tree of presets;
//   result_pane()       the result tree, its switches, the detail rows, the context menu,
//                       prehear and the hand-off to Kontakt;
//   scan_folder_pane()  the scan folders, the scan and its status;
//   setup_pane()        the Kontakt executable and the user's own terms.
// The frame itself holds the dividers, the status line and the remembered layout. Every
// widget's objectName is the name it has in the code. Construction throws when the data
// folder, the index database or the scan folder file cannot be made.
class Tembrio : public QWidget {
    Q_OBJECT

public:
    Tembrio();
    ~Tembrio() override;

    SearchPane& search_pane() { return *search_pane_; }
    ResultPane& result_pane() { return *result_pane_; }
    ScanFolderPane& scan_folder_pane() { return *scan_folder_pane_; }
    SetupPane& setup_pane() { return *setup_pane_; }

    // Replaces the modal-box and file-dialog seam (tests install a fake).
    void set_dialogs(std::unique_ptr<Dialogs> dialogs);
    Dialogs& dialogs() { return *dialogs_; }
    // Replaces the preview player and the file-manager seam (tests install fakes).
    void set_preview_player(std::unique_ptr<PreviewPlayer> player);
    void set_folder_opener(std::unique_ptr<FolderOpener> opener);

    // Background work, for tests and the close path.
    ScanRunner& scan_runner();
    SearchRunner& search_runner();
    LaunchGuard& launch_guard();
    bool scan_running() const;
    // A search still running or its results still being put into the tree.
    bool search_running() const;

    // Remembered layout (window_layout.json in the data folder).
    WindowLayout current_layout() const;
    void apply_layout(const WindowLayout& layout);
    void save_layout();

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
    void _connect_panes();
    void _set_tab_order();
    void ensure_database_at_start();

    std::unique_ptr<Dialogs> dialogs_;
    QLabel* status_label = nullptr;
    PaneContext context_;
    SearchPane* search_pane_ = nullptr;
    ResultPane* result_pane_ = nullptr;
    ScanFolderPane* scan_folder_pane_ = nullptr;
    SetupPane* setup_pane_ = nullptr;

    // The frame's own layout: the search row above, the two trees beside each other over the
    // scan folders (two dividers), the action row, the detail rows and the status line.
    QVBoxLayout* layout = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* top_widget = nullptr;
    QHBoxLayout* top_layout = nullptr;
    QSplitter* top_splitter = nullptr;
    QHBoxLayout* action_row = nullptr;
};

// The window's style sheet, rules in order.
QString window_style_sheet();

}  // namespace tembrio
