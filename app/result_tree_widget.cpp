#include "app/result_tree_widget.h"

#include <QMimeData>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVariant>

#include "common/path_style.h"

namespace tembrio {

QString result_item_path(const QTreeWidgetItem* item) {
    if (item == nullptr) return {};
    return item->data(0, Qt::UserRole).toString();
}

QString result_item_name(const QTreeWidgetItem* item) {
    if (item == nullptr) return {};
    const QVariant name = item->data(0, RESULT_NAME_ROLE);
    return name.isValid() ? name.toString() : item->text(0);
}

QTreeWidgetItem* find_result_item(const QTreeWidget* tree, const QString& path) {
    if (path.isEmpty()) return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        if (result_item_path(*it) == path) return *it;
    }
    return nullptr;
}

QTreeWidgetItem* make_header_item(const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(item->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
    return item;
}

ResultTreeWidget::ResultTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // Every row is one line of text in the same font: the view need not measure each row,
    // which matters when it lays out hundreds of thousands of them.
    setUniformRowHeights(true);
}

QStringList ResultTreeWidget::mimeTypes() const {
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

QMimeData* ResultTreeWidget::mimeData(const QList<QTreeWidgetItem*>& items) const {
    QList<QUrl> urls;
    QStringList paths;
    for (const QTreeWidgetItem* item : items) {
        const QString path = result_item_path(item);
        if (path.isEmpty()) continue;
        urls.append(QUrl::fromLocalFile(path));
        paths.append(native_path(path));
    }
    if (urls.isEmpty()) return nullptr;
    // The URLs name the files; the text is the paths as the system writes them.
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

Qt::DropActions ResultTreeWidget::supportedDropActions() const { return Qt::CopyAction; }

}  // namespace tembrio
