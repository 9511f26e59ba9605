#pragma once

#include <QString>
#include <QStringList>
#include <set>
#include <vector>

namespace tembrio {

// Removes leading and trailing Unicode white space (the ideographic space U+3000 included).
QString trim_text(const QString& text);

// Unicode lower-case mapping of every character (not ASCII-only, not case folding).
QString lower_text(const QString& text);

// The full-width letters and digits (U+FF10..U+FF19, U+FF21..U+FF3A, U+FF41..U+FF5A), which a
// Chinese input method types in its full-width mode, as their ASCII forms. Everything else,
// full-width punctuation included, stays as it is.
QString narrow_alphanumerics(const QString& text);

// Three-way comparison of two texts by Unicode code point. QString's own operator< compares
// UTF-16 code units, which orders characters above U+FFFF before U+E000..U+FFFF.
int compare_code_points(const QString& a, const QString& b);

struct CodePointLess {
    bool operator()(const QString& a, const QString& b) const {
        return compare_code_points(a, b) < 0;
    }
};

// A set of texts kept in code point order; iterating it gives the sorted list.
using TextSet = std::set<QString, CodePointLess>;

// Sorts texts in ascending code point order (stable).
void sort_by_code_point(QStringList& texts);
void sort_by_code_point(std::vector<QString>& texts);

QStringList to_list(const TextSet& set);

}  // namespace tembrio
