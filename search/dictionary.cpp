#include "search/dictionary.h"

#include <QHash>

#include <cstddef>
#include <iterator>
#include <utility>

namespace tembrio {

namespace {

// The longest row ("失真") holds fifteen terms.
constexpr std::size_t MAX_TERMS = 15;

// One row as written in the source: the key and its terms, UTF-8; unused slots stay null.
struct RawRow {
    const char* key;
    const char* terms[MAX_TERMS];
};

constexpr RawRow RAW_ROWS[] = {
#include "search/dictionary_data.inc"
};

// The rows as QStrings and a hash from key to row, built once on first use. The table never
// changes afterwards, so concurrent readers need no lock.
class Table {
public:
    Table() {
        rows_.reserve(std::size(RAW_ROWS));
        for (const RawRow& raw : RAW_ROWS) {
            MappingRow row;
            row.key = QString::fromUtf8(raw.key);
            for (const char* term : raw.terms) {
                if (term == nullptr) break;
                row.terms.append(QString::fromUtf8(term));
            }
            rows_.push_back(std::move(row));
        }
        index_.reserve(qsizetype(rows_.size()));
        // Built after the vector is complete, so the stored pointers stay valid. Should a key
        // occur twice, the first row wins.
        for (const MappingRow& row : rows_) {
            if (!index_.contains(row.key)) index_.insert(row.key, &row.terms);
        }
    }

    const std::vector<MappingRow>& rows() const { return rows_; }

    const QStringList* find(const QString& key) const { return index_.value(key, nullptr); }

private:
    std::vector<MappingRow> rows_;
    QHash<QString, const QStringList*> index_;
};

const Table& table() {
    static const Table instance;  // thread-safe initialisation of a function-local static
    return instance;
}

}  // namespace

const std::vector<MappingRow>& Mapping::rows() const { return table().rows(); }

const QStringList* Mapping::find(const QString& key) const { return table().find(key); }

const Mapping& mapping() {
    static const Mapping instance;
    return instance;
}

}  // namespace tembrio
