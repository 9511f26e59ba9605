#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QVariant>
#include <vector>

namespace tembrio::test {

enum class MarkClosed { no, yes };

// One line per item, indented by level: "text" for headers, "text => path" for items carrying a
// path; with MarkClosed::yes a collapsed item with children ends in " (closed)". Shows the whole
// structure and payload in one comparable list.
inline QStringList tree_lines(const QTreeWidget* tree, MarkClosed mark_closed = MarkClosed::no) {
    QStringList lines;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        int level = 0;
        for (const QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) ++level;
        QString line = QString(level * 2, QLatin1Char(' ')) + item->text(0);
        const QVariant data = item->data(0, Qt::UserRole);
        if (data.isValid()) line += QStringLiteral(" => ") + data.toString();
        if (mark_closed == MarkClosed::yes && !item->isExpanded() && item->childCount() > 0) {
            line += QStringLiteral(" (closed)");
        }
        lines << line;
    }
    return lines;
}

// Items of every level, depth first.
inline std::vector<QTreeWidgetItem*> all_items(const QTreeWidget* tree) {
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        items.push_back(*it);
    }
    return items;
}

}  // namespace tembrio::test
