#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

#include "segmenter/segmenter.h"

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

// The table as a search uses it: the built-in rows, extended by the user's own. A user key that
// is a key of the table gains the user's terms after its own, none twice; any other user key is
// a new row after the table's rows, in the order given. Keys and terms are used as given (the
// user's file brings them into the table's form). Immutable once made.
class TermDictionary {
public:
    // The built-in table alone.
    TermDictionary() = default;
    explicit TermDictionary(const std::vector<MappingRow>& user_rows);
    TermDictionary(const TermDictionary&) = delete;
    TermDictionary& operator=(const TermDictionary&) = delete;

    const std::vector<MappingRow>& rows() const;
    const QStringList* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }

    // The terms the user gave `key` that its built-in row does not hold (all of a new row's),
    // in row order; nullptr when there are none.
    const QStringList* user_terms(const QString& key) const;
    // The keys of the new rows, in row order.
    const QStringList& new_keys() const { return new_keys_; }
    // The segmenter's user words for the new keys (so that a Chinese key is cut as one word),
    // made on first use with the shared segmenter; throws SegmenterError as it does.
    const UserWords& user_words() const;

private:
    bool extended_ = false;
    std::vector<MappingRow> rows_;  // used when extended
    QHash<QString, qsizetype> index_;
    QHash<QString, QStringList> user_terms_;
    QStringList new_keys_;
    mutable std::once_flag words_made_;
    mutable UserWords words_;
};

// The built-in table as a TermDictionary.
const TermDictionary& builtin_dictionary();

}  // namespace tembrio
