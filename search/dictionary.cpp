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

TermDictionary::TermDictionary(const std::vector<MappingRow>& user_rows) {
    if (user_rows.empty()) return;
    extended_ = true;
    rows_ = mapping().rows();
    for (qsizetype i = 0; i < qsizetype(rows_.size()); ++i) {
        if (!index_.contains(rows_[i].key)) index_.insert(rows_[i].key, i);
    }
    for (const MappingRow& user : user_rows) {
        auto found = index_.constFind(user.key);
        if (found == index_.constEnd()) {
            if (user.terms.isEmpty()) continue;  // no row is empty
            index_.insert(user.key, qsizetype(rows_.size()));
            new_keys_.append(user.key);
            // A new row's terms are all the user's: the row and the user's terms share one
            // list (copied only when a later row of the same key adds to it).
            QStringList terms = user.terms;
            terms.removeDuplicates();
            rows_.push_back({user.key, terms});
            user_terms_.insert(user.key, terms);
            continue;
        }
        QStringList& terms = rows_[std::size_t(found.value())].terms;
        for (const QString& term : user.terms) {
            if (terms.contains(term)) continue;
            terms.append(term);
            user_terms_[user.key].append(term);
        }
    }
}

const QStringList* TermDictionary::user_terms(const QString& key) const {
    const auto found = user_terms_.constFind(key);
    return found == user_terms_.constEnd() ? nullptr : &found.value();
}

const std::vector<MappingRow>& TermDictionary::rows() const {
    return extended_ ? rows_ : mapping().rows();
}

const QStringList* TermDictionary::find(const QString& key) const {
    if (!extended_) return mapping().find(key);
    const auto found = index_.constFind(key);
    return found == index_.constEnd() ? nullptr : &rows_[std::size_t(found.value())].terms;
}

const UserWords& TermDictionary::user_words() const {
    // A throwing call leaves the flag unset, so the next call tries again.
    std::call_once(words_made_, [this] {
        if (!new_keys_.isEmpty()) words_ = Segmenter::shared().user_words(new_keys_);
    });
    return words_;
}

const TermDictionary& builtin_dictionary() {
    static const TermDictionary instance;
    return instance;
}

}  // namespace tembrio
