#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tembrio {

struct MappingRow {
    QString key;
    QStringList terms;  // in row order
};

// The term dictionary: a constant table from a key to its ordered English search terms.
class Mapping {
public:
    // All rows in table order.
    const std::vector<MappingRow>& rows() const;
    // The row's terms when `key` equals a key exactly, else nullptr.
    const QStringList* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
};

// The one table.
const Mapping& mapping();

}  // namespace tembrio
