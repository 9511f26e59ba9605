#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "settings/text_position.h"

namespace tembrio {

class SettingsFileLock;

// The user's own terms (CUSTOM_TERMS_FILE): a JSON object from a key to an array of terms,
// which extends the term dictionary.
struct CustomTermRow {
    QString key;
    QStringList terms;  // in the user's order
};

// Why a terms file cannot be used (terms_file_problem_text in messages/settings_messages.h
// gives the user's text).
enum class CustomTermsFault {
    none,
    too_large,        // over MAX_CUSTOM_TERMS_BYTES
    not_json,         // cannot be read, or is not one JSON value in strict UTF-8
    not_object,       // a JSON value other than an object
    empty_key,        // a key that is empty after trimming
    value_not_array,  // the value of `key` is no array
    empty_term,       // a term of `key` is empty after trimming
    term_not_text,    // an element of the array of `key` is no text
};

struct CustomTermsProblem {
    CustomTermsFault fault = CustomTermsFault::none;
    QString key;                           // the member's key as written, for a member's fault
    qint64 size = 0;                       // the file's size in bytes, for too_large
    std::optional<TextPosition> position;  // where the text stops being JSON, when found

    bool operator==(const CustomTermsProblem&) const = default;
};

struct CustomTerms {
    bool present = false;             // a file (or anything else) stands at the path
    CustomTermsProblem problem;       // why the file cannot be used; fault none when it can
    std::vector<CustomTermRow> rows;  // keys in code point order, none empty

    bool malformed() const { return problem.fault != CustomTermsFault::none; }
};

// The form keys and terms are kept in, as a query's: trimmed, full-width letters and digits as
// ASCII, lower-cased.
QString custom_term_form(const QString& text);

// The largest terms file read; a larger one is malformed, so that the search never holds a
// dictionary beyond what a person types.
inline constexpr qint64 MAX_CUSTOM_TERMS_BYTES = 10 * 1024 * 1024;

// Reads the file; never throws. No file gives no rows. Keys and terms are brought into
// custom_term_form; a term given twice for a key (or keys equal in that form) is kept once, at
// its first place; a key with an empty array has no row. Anything else makes the file
// malformed, with the reason: a file over MAX_CUSTOM_TERMS_BYTES, bytes that are not one JSON value
// in strict UTF-8, a value that is no object, a key or term that is empty after trimming, a value
// that is no array of texts.
CustomTerms read_custom_terms(const QString& path);

// Writes `rows` as the object (keys in code point order) with safe_save_json: atomic, owner
// only. Throws SettingsError.
void write_custom_terms(const QString& path, const std::vector<CustomTermRow>& rows);
// The same for the holder of the file's lock, at the end of an edit (read, change, write) that
// no other writer may come between.
void write_custom_terms(const SettingsFileLock& held, const std::vector<CustomTermRow>& rows);

// Writes an empty object when nothing is at the path. Throws SettingsError.
void ensure_custom_terms_file(const QString& path);

// Edits of the rows; keys and terms are taken in custom_term_form. Adding appends the terms the
// key's row does not hold yet (a new key gets a new row) and gives how many were added.
// Removing takes the given terms from the row, or the whole row when `terms` is empty, drops a
// row left empty, and gives how many terms were removed (0: the key or the terms were not
// there).
qsizetype add_custom_terms(std::vector<CustomTermRow>& rows, const QString& key,
                           const QStringList& terms);
qsizetype remove_custom_terms(std::vector<CustomTermRow>& rows, const QString& key,
                              const QStringList& terms);

}  // namespace tembrio
