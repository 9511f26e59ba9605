#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class QMimeData;
class QTreeWidgetItem;

namespace tembrio {

// Item data of a result item that holds the hit's name where the item's text shows more (the
// ranked view writes "name · library").
inline constexpr int RESULT_NAME_ROLE = Qt::UserRole + 1;

// The instrument path a result item carries (item data in column 0 under Qt::UserRole); the
// empty text for a bucket or library header, and for no item.
QString result_item_path(const QTreeWidgetItem* item);

// The hit's name of a result item: its name data where set, else its text in column 0.
QString result_item_name(const QTreeWidgetItem* item);

// The first result item of `tree` that carries `path`, or nullptr.
QTreeWidgetItem* find_result_item(const QTreeWidget* tree, const QString& path);

// A bucket or library header: its text, and not draggable.
QTreeWidgetItem* make_header_item(const QString& text);

// The result tree. Hits can be dragged out as files (to Kontakt, a DAW or the file manager):
// a drag carries the file's URL and its path as text, and is only ever a copy, so a drop never
// moves the instrument file. Headers are not draggable.
class ResultTreeWidget : public QTreeWidget {
public:
    explicit ResultTreeWidget(QWidget* parent = nullptr);

    QStringList mimeTypes() const override;
    // The hits among `items` as local file URLs (text/uri-list) and their paths as text, one a
    // line; nullptr when none of them is a hit, which starts no drag.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
};

}  // namespace tembrio
