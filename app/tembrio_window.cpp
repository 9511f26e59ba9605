#include "app/tembrio_window.h"

#include "app/result_fill.h"
#include "app/result_tree_widget.h"
#include "app/scan_runner.h"
#include "app/search_runner.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "settings/settings.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtGlobal>

namespace tembrio {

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
        "}\n");
}

Tembrio::Tembrio()
    : QWidget(nullptr),
      dialogs_(std::make_unique<QtDialogs>()),
      preview_player_(make_preview_player()),
      folder_opener_(make_folder_opener()) {
    ensure_app_dir();
    setWindowTitle(APP_NAME);
    setWindowIcon(QIcon(QStringLiteral(":/tembrio/tembrio.png")));
    resize(1360, 920);
    setStyleSheet(window_style_sheet());
    _build_ui();
    _set_up_background_work();
    apply_layout(load_window_layout(window_layout_file()));
    ensure_database_at_start();
    load_paths();
    build_navigation_tree();
}

Tembrio::~Tembrio() {
    // Pending result items go first; then each runner stops its workers and waits for them, so
    // no worker outlives the window and a scan stopped here writes nothing.
    delete result_fill_;
    delete search_runner_;
    delete scan_runner_;
}

// Start-up needs no index: a damaged one is reported and left for a scan to rebuild, and a lock
// held by another program is not waited for (a search or scan meets it later and reports it).
// Any other failure (no access, no space) ends start-up.
void Tembrio::ensure_database_at_start() {
    try {
        ensure_database(DB, /*busy_timeout_ms=*/0);
    } catch (const DatabaseError& e) {
        if (e.failure() == DatabaseFailure::other) throw;
        qWarning("Tembrio: index not ready at start-up: %s", e.what());
        if (e.damaged()) status_label->setText(MSG_INDEX_DAMAGED);
    }
}

void Tembrio::set_dialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }

void Tembrio::set_preview_player(std::unique_ptr<PreviewPlayer> player) {
    if (preview_player_) preview_player_->stop();
    preview_player_ = std::move(player);
}

void Tembrio::set_folder_opener(std::unique_ptr<FolderOpener> opener) {
    folder_opener_ = std::move(opener);
}

void Tembrio::closeEvent(QCloseEvent* event) {
    stop_preview();
    save_layout();
    QWidget::closeEvent(event);
}

void Tembrio::report_failure(const QString& prefix, const std::exception& error) {
    const QString reason = QString::fromUtf8(error.what());
    qWarning("%s%s", qUtf8Printable(prefix), qUtf8Printable(reason));
    status_label->setText(prefix + reason);
}

void Tembrio::_build_ui() {
    layout = new QVBoxLayout;

    search_box = new QLineEdit;
    search_box->setPlaceholderText(QStringLiteral(
        "输入中文描述，例如：温暖的弦乐 / 女声 / 失真吉他 / 鼓组 / 太鼓 / 古筝"));
    layout->addWidget(search_box);

    search_button = new QPushButton(QStringLiteral("搜索"));
    layout->addWidget(search_button);

    splitter = new QSplitter(Qt::Vertical);

    top_widget = new QWidget;
    top_layout = new QHBoxLayout(top_widget);
    top_layout->setContentsMargins(0, 0, 0, 0);
    // The two trees share the width 1 : 3; the user may move the line between them.
    top_splitter = new QSplitter(Qt::Horizontal);
    top_splitter->setChildrenCollapsible(false);
    nav_tree_widget = new QTreeWidget;
    nav_tree_widget->setHeaderHidden(true);
    nav_tree_widget->setColumnCount(1);
    nav_tree_widget->setMinimumWidth(280);
    top_splitter->addWidget(nav_tree_widget);
    result_tree_widget = new ResultTreeWidget;
    result_tree_widget->setHeaderHidden(true);
    result_tree_widget->setColumnCount(1);
    result_tree_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    top_splitter->addWidget(result_tree_widget);
    top_splitter->setStretchFactor(0, 1);
    top_splitter->setStretchFactor(1, 3);
    top_splitter->setSizes({1000, 3000});
    top_layout->addWidget(top_splitter);
    splitter->addWidget(top_widget);

    path_container = new QWidget;
    path_layout = new QVBoxLayout(path_container);
    path_layout->addWidget(
        new QLabel(QStringLiteral("扫描路径（建议添加 Kontakt 音色总目录，程序会自动递归扫描）")));
    path_list = new QListWidget;
    path_layout->addWidget(path_list);
    path_button_row = new QHBoxLayout;
    add_path_button = new QPushButton(QStringLiteral("添加扫描路径"));
    remove_path_button = new QPushButton(QStringLiteral("删除选中路径"));
    path_button_row->addWidget(add_path_button);
    path_button_row->addWidget(remove_path_button);
    path_layout->addLayout(path_button_row);
    scan_button = new QPushButton(QStringLiteral("扫描音色"));
    path_layout->addWidget(scan_button);
    scan_status_label = new QLabel(QStringLiteral("状态：未扫描"));
    scan_status_label->setTextFormat(Qt::PlainText);
    path_layout->addWidget(scan_status_label);
    splitter->addWidget(path_container);
    splitter->setSizes({650, 230});
    layout->addWidget(splitter);

    action_row = new QHBoxLayout;
    open_button = new QPushButton(QStringLiteral("加载到 Kontakt"));
    set_kontakt_button = new QPushButton(QStringLiteral("设置 Kontakt 路径"));
    custom_terms_button = new QPushButton(QStringLiteral("自定义词条"));
    expand_all_button = new QPushButton(QStringLiteral("展开全部"));
    collapse_all_button = new QPushButton(QStringLiteral("收起全部"));
    action_row->addWidget(open_button);
    action_row->addWidget(set_kontakt_button);
    action_row->addWidget(custom_terms_button);
    action_row->addWidget(expand_all_button);
    action_row->addWidget(collapse_all_button);
    ranked_view_button = new QPushButton(QStringLiteral("按相关度排列"));
    ranked_view_button->setCheckable(true);
    action_row->addWidget(ranked_view_button);
    prehear_button = new QPushButton(QStringLiteral("试听"));
    prehear_button->setCheckable(true);
    if (!prehear_supported()) prehear_button->hide();
    action_row->addWidget(prehear_button);
    layout->addLayout(action_row);

    name_row = new QHBoxLayout;
    name_row->addWidget(new QLabel(QStringLiteral("结果名称")));
    result_name_box = new QLineEdit;
    result_name_box->setReadOnly(true);
    name_row->addWidget(result_name_box);
    copy_name_button = new QPushButton(QStringLiteral("复制名称"));
    name_row->addWidget(copy_name_button);
    layout->addLayout(name_row);

    path_row = new QHBoxLayout;
    path_row->addWidget(new QLabel(QStringLiteral("文件路径")));
    result_path_box = new QLineEdit;
    result_path_box->setReadOnly(true);
    path_row->addWidget(result_path_box);
    copy_path_button = new QPushButton(QStringLiteral("复制路径"));
    path_row->addWidget(copy_path_button);
    layout->addLayout(path_row);

    // Messages name folders and files: a name such as "<b>" must show as typed, not as HTML.
    status_label = new QLabel(QStringLiteral("准备就绪"));
    status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(status_label);

    setLayout(layout);
    _connect_signals();
    _set_tab_order();
    _set_up_keyboard();
}

// Tab goes through the controls in the order of the layout: top to bottom, left to right.
void Tembrio::_set_tab_order() {
    const QList<QWidget*> order = {
        search_box,          search_button,       nav_tree_widget,    result_tree_widget,
        path_list,           add_path_button,     remove_path_button, scan_button,
        open_button,         set_kontakt_button,  custom_terms_button, expand_all_button,
        collapse_all_button, ranked_view_button,  prehear_button,     result_name_box,
        copy_name_button,    result_path_box,     copy_path_button};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void Tembrio::_connect_signals() {
    // Handlers take no Qt signal arguments they do not need: the button's boolean check state
    // never reaches search_sound as a query.
    connect(search_button, &QPushButton::clicked, this, [this] { search_sound(); });
    connect(search_box, &QLineEdit::returnPressed, this, [this] { search_sound(); });
    connect(open_button, &QPushButton::clicked, this, [this] { open_kontakt(); });
    connect(set_kontakt_button, &QPushButton::clicked, this, [this] { set_kontakt_executable(); });
    connect(custom_terms_button, &QPushButton::clicked, this, [this] { edit_custom_terms(); });
    connect(result_tree_widget, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { double_load(item); });
    connect(result_tree_widget, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { update_result_info(item, column); });
    connect(nav_tree_widget, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { on_nav_item_clicked(item, column); });
    connect(add_path_button, &QPushButton::clicked, this, [this] { add_path(); });
    connect(remove_path_button, &QPushButton::clicked, this, [this] { remove_selected_path(); });
    connect(scan_button, &QPushButton::clicked, this, [this] { scan_library(); });
    connect(copy_name_button, &QPushButton::clicked, this, [this] { copy_result_name(); });
    connect(copy_path_button, &QPushButton::clicked, this, [this] { copy_result_path(); });
    connect(expand_all_button, &QPushButton::clicked, result_tree_widget, &QTreeWidget::expandAll);
    connect(collapse_all_button, &QPushButton::clicked, result_tree_widget,
            &QTreeWidget::collapseAll);
    connect(ranked_view_button, &QPushButton::toggled, this,
            [this](bool on) { set_ranked_view(on); });
    connect(prehear_button, &QPushButton::toggled, this, [this](bool on) { set_prehear(on); });
    connect(result_tree_widget, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                on_current_result_changed(current);
            });
    connect(result_tree_widget, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { show_result_context_menu(position); });
}

}  // namespace tembrio
