// The context menu of a hit in the result tree. Its actions go through the same handlers as
// the buttons.
#include "app/tembrio_window.h"

#include "app/result_tree_widget.h"
#include "common/path_style.h"
#include "index/instrument_files.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tembrio {

QMenu* Tembrio::make_result_menu(QTreeWidgetItem* item) {
    const QString path = result_item_path(item);
    if (path.isEmpty()) return nullptr;  // headers have no menu
    auto* menu = new QMenu(this);
    // An action finds its hit again by its path when it is chosen: the tree may have been
    // rebuilt while the menu was open, and then a hit that is gone does nothing.
    const auto on_hit = [this, path](auto handler) {
        return [this, path, handler] {
            if (QTreeWidgetItem* hit = find_result_item(result_tree_widget, path)) handler(hit);
        };
    };
    menu->addAction(QStringLiteral("加载到 Kontakt"), this,
                    on_hit([this](QTreeWidgetItem* hit) { double_load(hit); }));
    menu->addAction(QStringLiteral("复制名称"), this, on_hit([this](QTreeWidgetItem* hit) {
                        update_result_info(hit, 0);
                        copy_result_name();
                    }));
    menu->addAction(QStringLiteral("复制路径"), this, on_hit([this](QTreeWidgetItem* hit) {
                        update_result_info(hit, 0);
                        copy_result_path();
                    }));
    menu->addAction(QStringLiteral("打开所在文件夹"), this,
                    on_hit([this](QTreeWidgetItem* hit) { open_result_folder(hit); }));
    return menu;
}

void Tembrio::show_result_context_menu(const QPoint& position) {
    QTreeWidgetItem* item = result_tree_widget->itemAt(position);
    QMenu* menu = make_result_menu(item);
    if (menu == nullptr) return;
    result_tree_widget->setCurrentItem(item);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(result_tree_widget->viewport()->mapToGlobal(position));
}

void Tembrio::open_result_folder(QTreeWidgetItem* item) {
    const QString path = result_item_path(item);
    if (path.isEmpty()) return;
    update_result_info(item, 0);
    const QString folder = containing_folder(path, host_path_style());
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        status_label->setText(QStringLiteral("所在文件夹不存在，可能路径已失效，请重新扫描"));
        return;
    }
    if (!folder_opener_->open_folder(path, folder)) {
        status_label->setText(QStringLiteral("打开所在文件夹失败"));
        return;
    }
    status_label->setText(QStringLiteral("已打开所在文件夹：") + folder);
}

}  // namespace tembrio
