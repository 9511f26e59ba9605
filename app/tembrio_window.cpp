#include "app/tembrio_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtGlobal>
#include <exception>

#include "app/elided_label.h"
#include "app/result_pane.h"
#include "app/result_rows_room.h"
#include "app/scan_folder_pane.h"
#include "app/search_pane.h"
#include "app/setup_pane.h"
#include "index/index_database.h"
#include "messages/failure_texts.h"
#include "messages/messages.h"
#include "messages/window_texts.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

// Messages name folders and files: a name such as "<b>" must show as typed, not as HTML, and a
// long one is shortened in the middle instead of widening the window.
QLabel* make_status_label(QWidget* window) {
    auto* label = new ElidedLabel(READY_STATUS, window);
    label->setObjectName(QStringLiteral("status_label"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

template <typename T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

}  // namespace

QString window_style_sheet() {
    return QStringLiteral(
        "QWidget {\n"
        "    background-color: #2f3338;\n"
        "    color: #e6e8eb;\n"
        "    font-size: 13px;\n"
        "}\n"
        "QLineEdit, QListWidget, QTreeWidget, QMessageBox {\n"
        "    background-color: #3a3f45;\n"
        "    color: #eef1f4;\n"
        "    border: 1px solid #555b63;\n"
        "    border-radius: 8px;\n"
        "    padding: 6px 8px;\n"
        "}\n"
        "QPushButton {\n"
        "    background-color: #4a5058;\n"
        "    color: #f3f4f6;\n"
        "    border: 1px solid #606770;\n"
        "    border-radius: 8px;\n"
        "    padding: 8px 12px;\n"
        "}\n"
        "QPushButton:hover {\n"
        "    background-color: #565d66;\n"
        "}\n"
        "QPushButton:pressed {\n"
        "    background-color: #434951;\n"
        "}\n"
        "QTreeWidget::item:selected, QListWidget::item:selected {\n"
        "    background-color: #616873;\n"
        "    color: #ffffff;\n"
        "}\n"
        "QLabel {\n"
        "    color: #d9dde2;\n"
        "}\n"
        "QSplitter::handle {\n"
        "    background-color: #50565e;\n"
        "}\n"
        // A switch that is on ("按相关度排列", "试听") must look different from one that is off.
        "QPushButton:checked {\n"
        "    background-color: #2f6f8f;\n"
        "    border: 1px solid #5fa8cc;\n"
        "    color: #ffffff;\n"
        "}\n"
        // What the rules above leave to the platform's light style: the terms editor's table
        // and its headers, menus and tooltips, a control that is disabled or has the focus.
        "QTableWidget {\n"
        "    background-color: #3a3f45;\n"
        "    alternate-background-color: #353a40;\n"
        "    color: #eef1f4;\n"
        "    gridline-color: #555b63;\n"
        "    border: 1px solid #555b63;\n"
        "}\n"
        "QTableWidget::item:selected {\n"
        "    background-color: #616873;\n"
        "    color: #ffffff;\n"
        "}\n"
        "QHeaderView, QHeaderView::section, QTableCornerButton::section {\n"
        "    background-color: #444a52;\n"
        "    color: #e6e8eb;\n"
        "}\n"
        "QHeaderView::section {\n"
        "    border: none;\n"
        "    border-right: 1px solid #555b63;\n"
        "    border-bottom: 1px solid #555b63;\n"
        "    padding: 4px 6px;\n"
        "}\n"
        "QMenu {\n"
        "    background-color: #3a3f45;\n"
        "    color: #eef1f4;\n"
        "    border: 1px solid #555b63;\n"
        "}\n"
        "QMenu::item:selected {\n"
        "    background-color: #616873;\n"
        "    color: #ffffff;\n"
        "}\n"
        "QToolTip {\n"
        "    background-color: #3a3f45;\n"
        "    color: #eef1f4;\n"
        "    border: 1px solid #555b63;\n"
        "}\n"
        "QPushButton:disabled {\n"
        "    background-color: #363a40;\n"
        "    color: #7c828a;\n"
        "    border: 1px solid #464b52;\n"
        "}\n"
        "QLineEdit:disabled, QListWidget:disabled, QTreeWidget:disabled, QTableWidget:disabled,"
        " QLabel:disabled, QMenu::item:disabled {\n"
        "    color: #7c828a;\n"
        "}\n"
        // The control the keys act on, read-only fields and trees included.
        "QLineEdit:focus, QListWidget:focus, QTreeWidget:focus, QTableWidget:focus,"
        " QPushButton:focus {\n"
        "    border: 1px solid #5fa8cc;\n"
        "}\n");
}

Tembrio::Tembrio()
    : QWidget(nullptr),
      dialogs_(std::make_unique<QtDialogs>()),
      status_label(make_status_label(this)),
      context_(this, status_label, dialogs_) {
    ensure_app_dir();
    setWindowTitle(APP_NAME);
    setWindowIcon(QIcon(QStringLiteral(":/tembrio/tembrio.png")));
    resize(1360, 920);
    setStyleSheet(window_style_sheet());
    _build_ui();
    apply_layout(load_window_layout(window_layout_file()));
    ensure_database_at_start();
    scan_folder_pane_->load_paths();
    scan_folder_pane_->show_indexed_count();
    search_pane_->build_navigation_tree();
    search_pane_->load_index_in_background();
}

Tembrio::~Tembrio() {
    // Pending result items go first; then each runner stops its workers and waits for them, so
    // no worker outlives the window and a scan stopped here writes nothing.
    delete result_pane_;
    delete search_pane_;
    delete scan_folder_pane_;
}

// Start-up needs no index: a damaged one is reported and left for a scan to rebuild, and a lock
// held by another program is not waited for (a search or scan meets it later and reports it).
// Any other failure (no access, no space) ends start-up.
void Tembrio::ensure_database_at_start() {
    try {
        ensure_database(DB, /*busy_timeout_ms=*/0);
    } catch (const DatabaseError& e) {
        if (e.failure() == DatabaseFailure::other) throw;
        qWarning("Tembrio: index not ready at start-up: %s", qUtf8Printable(failure_text(e)));
        if (e.damaged()) context_.show_status(MSG_INDEX_DAMAGED);
    }
}

void Tembrio::set_dialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }

void Tembrio::set_preview_player(std::unique_ptr<PreviewPlayer> player) {
    result_pane_->set_preview_player(std::move(player));
}

void Tembrio::set_folder_opener(std::unique_ptr<FolderOpener> opener) {
    result_pane_->set_folder_opener(std::move(opener));
}

ScanRunner& Tembrio::scan_runner() { return scan_folder_pane_->scan_runner(); }

SearchRunner& Tembrio::search_runner() { return search_pane_->search_runner(); }

LaunchGuard& Tembrio::launch_guard() { return result_pane_->launch_guard(); }

bool Tembrio::scan_running() const { return scan_folder_pane_->scan_running(); }

bool Tembrio::search_running() const { return search_pane_->busy() || result_pane_->filling(); }

void Tembrio::closeEvent(QCloseEvent* event) {
    result_pane_->stop_preview();
    save_layout();
    QWidget::closeEvent(event);
}

void Tembrio::_build_ui() {
    search_pane_ = new SearchPane(context_, this);
    result_pane_ = new ResultPane(context_, this);
    scan_folder_pane_ = new ScanFolderPane(context_, this);
    setup_pane_ = new SetupPane(context_, this);

    layout = named(new QVBoxLayout, "layout");
    // The rows sit a little closer than the style's default (4 px apart, 6 px from the top and
    // bottom edges), so that a 1024 x 600 screen still shows ten result rows with the taller
    // line height of Windows' Chinese fonts.
    layout->setSpacing(4);
    {
        const int side = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
        layout->setContentsMargins(side, 6, side, 6);
    }
    layout->addWidget(search_pane_->search_box());
    layout->addWidget(search_pane_->search_button());

    splitter = named(new QSplitter(Qt::Vertical), "splitter");

    top_widget = named(new QWidget, "top_widget");
    top_layout = named(new QHBoxLayout(top_widget), "top_layout");
    top_layout->setContentsMargins(0, 0, 0, 0);
    // The two trees share the width 1 : 3; the user may move the line between them.
    top_splitter = named(new QSplitter(Qt::Horizontal), "top_splitter");
    top_splitter->setChildrenCollapsible(false);
    top_splitter->addWidget(search_pane_->nav_tree_widget());
    top_splitter->addWidget(result_pane_->result_tree_widget());
    top_splitter->setStretchFactor(0, 1);
    top_splitter->setStretchFactor(1, 3);
    top_splitter->setSizes({1000, 3000});
    top_layout->addWidget(top_splitter);
    splitter->addWidget(top_widget);

    splitter->addWidget(scan_folder_pane_->path_container());
    // Neither pane can be dragged away: the scan folders' buttons stay within reach.
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({650, 230});
    // On a low screen the scan folders give up their height first.
    new ResultRowsRoom(splitter, result_pane_->result_tree_widget());
    layout->addWidget(splitter);

    action_row = named(new QHBoxLayout, "action_row");
    action_row->addWidget(result_pane_->open_button());
    action_row->addWidget(setup_pane_->set_kontakt_button());
    action_row->addWidget(setup_pane_->custom_terms_button());
    action_row->addWidget(result_pane_->expand_all_button());
    action_row->addWidget(result_pane_->collapse_all_button());
    action_row->addWidget(result_pane_->ranked_view_button());
    action_row->addWidget(result_pane_->prehear_button());
    action_row->addWidget(search_pane_->instant_search_button());
    action_row->addWidget(setup_pane_->about_button());
    layout->addLayout(action_row);

    layout->addLayout(result_pane_->name_row());
    layout->addLayout(result_pane_->path_row());
    layout->addWidget(result_pane_->result_metadata_label());
    layout->addWidget(status_label);

    setLayout(layout);
    _connect_panes();
    _set_tab_order();
}

// Tab goes through the controls in the order of the layout: top to bottom, left to right.
void Tembrio::_set_tab_order() {
    const SearchPane& search = *search_pane_;
    const ResultPane& results = *result_pane_;
    const ScanFolderPane& scan = *scan_folder_pane_;
    const QList<QWidget*> order = {search.search_box(),
                                   search.search_button(),
                                   search.nav_tree_widget(),
                                   results.result_tree_widget(),
                                   scan.path_list(),
                                   scan.add_path_button(),
                                   scan.remove_path_button(),
                                   scan.scan_button(),
                                   results.open_button(),
                                   setup_pane_->set_kontakt_button(),
                                   setup_pane_->custom_terms_button(),
                                   results.expand_all_button(),
                                   results.collapse_all_button(),
                                   results.ranked_view_button(),
                                   results.prehear_button(),
                                   search.instant_search_button(),
                                   setup_pane_->about_button(),
                                   results.result_name_box(),
                                   results.copy_name_button(),
                                   results.result_path_box(),
                                   results.copy_path_button()};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// The panes know nothing of one another; what one does that another must follow goes through
// here.
void Tembrio::_connect_panes() {
    SearchPane* search = search_pane_;
    ResultPane* results = result_pane_;
    connect(search, &SearchPane::search_started, results, &ResultPane::stop_preview);
    connect(search, &SearchPane::outcome_ready, results,
            [results](const GroupedOutcome& grouped, const QString& status) {
                results->show_grouped(grouped, status);
            });
    connect(search, &SearchPane::first_screen_ready, results, &ResultPane::show_first_screen);
    connect(search, &SearchPane::search_ended, this, &Tembrio::search_finished);
    connect(results, &ResultPane::search_shown, this, &Tembrio::search_finished);
    connect(results, &ResultPane::search_shown, search, &SearchPane::search_shown);
    connect(search, &SearchPane::results_cleared, results, &ResultPane::clear_results);
    connect(search, &SearchPane::instant_search_changed, this, &Tembrio::save_layout);
    // A scan has written the index: it is read into memory again before the next search.
    connect(scan_folder_pane_, &ScanFolderPane::scan_finished, search,
            &SearchPane::reload_index_in_background);
    connect(search, &SearchPane::leave_downwards, results, &ResultPane::enter_result_tree);
    // A start with the index locked says "状态：未扫描" until the index can be read.
    connect(search, &SearchPane::index_loaded, scan_folder_pane_,
            &ScanFolderPane::index_became_readable);
    connect(results, &ResultPane::choice_changed, this, &Tembrio::save_layout);
    connect(scan_folder_pane_, &ScanFolderPane::scan_finished, this, &Tembrio::scan_finished);
    // The metadata just read reaches the details of the hit shown.
    connect(scan_folder_pane_, &ScanFolderPane::scan_finished, results, [results] {
        results->update_result_info(results->result_tree_widget()->currentItem(), 0);
    });
    connect(scan_folder_pane_, &ScanFolderPane::scan_progressed, this, &Tembrio::scan_progressed);

    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, search, &SearchPane::focus_search_box);
    connect(search, &SearchPane::personal_list_requested, results,
            &ResultPane::show_personal_list);
    auto* favorite = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    favorite->setContext(Qt::WindowShortcut);
    connect(favorite, &QShortcut::activated, results, &ResultPane::toggle_current_favorite);
    auto* similar = new QShortcut(SIMILAR_SOUNDS_SHORTCUT, this);
    similar->setContext(Qt::WindowShortcut);
    connect(similar, &QShortcut::activated, results, &ResultPane::show_current_similar_sounds);
}

// --- Remembered layout -----------------------------------------------------------------------

WindowLayout Tembrio::current_layout() const {
    WindowLayout remembered;
    remembered.geometry = saveGeometry();
    remembered.splitter_sizes = splitter->sizes();
    remembered.top_splitter_sizes = top_splitter->sizes();
    remembered.ranked_view = result_pane_->ranked_view_button()->isChecked();
    remembered.prehear = prehear_supported() && result_pane_->prehear_button()->isChecked();
    remembered.instant_search = search_pane_->instant_search();
    return remembered;
}

void Tembrio::apply_layout(const WindowLayout& remembered) {
    // A geometry that does not restore (another Qt's, or for no screen) leaves the built size.
    if (!remembered.geometry.isEmpty()) restoreGeometry(remembered.geometry);
    // A remembered size that would hide a pane (or squeeze it below its minimum) is mended.
    const auto apply_sizes = [](QSplitter* panes, const QList<int>& sizes) {
        if (sizes.size() != panes->count()) return;
        QList<int> minimums;
        for (int i = 0; i < panes->count(); ++i) {
            QWidget* pane = panes->widget(i);
            pane->ensurePolished();
            const QSize least = pane->minimumSizeHint().expandedTo(pane->minimumSize());
            minimums.append(panes->orientation() == Qt::Vertical ? least.height() : least.width());
        }
        const QList<int> mended = mended_pane_sizes(sizes, minimums);
        if (!mended.isEmpty()) panes->setSizes(mended);
    };
    apply_sizes(splitter, remembered.splitter_sizes);
    apply_sizes(top_splitter, remembered.top_splitter_sizes);
    // Nothing is shown or playing yet, and what was just read need not be written back.
    result_pane_->set_switches(remembered.ranked_view, remembered.prehear);
    search_pane_->set_instant_search(remembered.instant_search);
}

void Tembrio::save_layout() {
    try {
        save_window_layout(window_layout_file(), current_layout());
    } catch (const std::exception& error) {
        // The window keeps working with the layout it has; the next save tries again.
        context_.report_failure(SAVE_LAYOUT_FAILED_PREFIX, error);
    }
}

}  // namespace tembrio
