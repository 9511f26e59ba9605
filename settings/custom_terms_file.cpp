#include "settings/custom_terms_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/text_rules.h"
#include "common/utf8.h"
#include "settings/settings.h"
#include "settings/text_position.h"

namespace tembrio {

namespace {

QString from_utf8(const std::string& text) { return text_from_utf8(text); }

CustomTerms malformed(CustomTermsFault fault, const QString& key = {}) {
    CustomTerms terms;
    terms.present = true;
    terms.problem.fault = fault;
    terms.problem.key = key;
    return terms;
}

std::vector<CustomTermRow>::iterator find_row(std::vector<CustomTermRow>& rows,
                                              const QString& key) {
    return std::find_if(rows.begin(), rows.end(),
                        [&](const CustomTermRow& row) { return row.key == key; });
}

void sort_rows(std::vector<CustomTermRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const CustomTermRow& a, const CustomTermRow& b) {
        return compare_code_points(a.key, b.key) < 0;
    });
}

nlohmann::json rows_to_json(const std::vector<CustomTermRow>& rows) {
    nlohmann::json object = nlohmann::json::object();
    for (const CustomTermRow& row : rows) {
        nlohmann::json terms = nlohmann::json::array();
        for (const QString& term : row.terms) terms.push_back(term.toStdString());
        object[row.key.toStdString()] = std::move(terms);
    }
    return object;
}

// Where the file stops being JSON, or nothing when the parser finds no fault (a file that cannot
// be read, or one too long to read again). A leading byte-order mark takes no place.
std::optional<TextPosition> json_fault_position(const QString& path) {
    constexpr qint64 LONGEST_FILE_READ_AGAIN = 10 * 1024 * 1024;
    QFile file(path);
    if (file.size() > LONGEST_FILE_READ_AGAIN || !file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = without_byte_order_mark(file.readAll());
    return json_error_position(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace

QString custom_term_form(const QString& text) {
    return lower_text(narrow_alphanumerics(trim_text(text)));
}

namespace {

// One member of the file's object as written: its key, and its terms when its value is an array
// (up to the first element that is not a text).
struct RawMember {
    std::string key;
    bool array = false;
    std::vector<std::string> terms;
    bool non_text = false;  // the array holds an element that is not a text, after `terms`
};

// Gathers the members of the top-level object straight from the parser's events, without
// building the JSON value: a key written twice is seen each time, and the memory taken is that
// of the texts. Neither the parser nor this reader recurses.
class MemberReader {
public:
    using json = nlohmann::json;

    bool top_is_object = false;
    std::vector<RawMember> members;

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(json::number_integer_t) { return scalar(); }
    bool number_unsigned(json::number_unsigned_t) { return scalar(); }
    bool number_float(json::number_float_t, const json::string_t&) { return scalar(); }
    bool binary(json::binary_t&) { return scalar(); }
    bool string(json::string_t& text) {
        if (in_terms()) {
            if (!members.back().non_text) members.back().terms.push_back(std::move(text));
            return true;
        }
        return scalar();
    }
    bool start_object(std::size_t) {
        if (depth_ == 0) {
            top_is_object = true;
        } else {
            scalar();
        }
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) {
        if (depth_ == 1 && top_is_object) {
            members.back().array = true;
            in_member_array_ = true;
        } else {
            scalar();
        }
        ++depth_;
        return true;
    }
    bool key(json::string_t& text) {
        if (depth_ == 1 && top_is_object) members.push_back({std::move(text), false, {}, false});
        return true;
    }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    bool in_terms() const { return depth_ == 2 && in_member_array_; }
    // A value that is no term: at the top it makes the file no object; as an element of a
    // member's array it is no text.
    bool scalar() {
        if (in_terms()) members.back().non_text = true;
        return true;
    }
    bool end() {
        if (--depth_ == 1) in_member_array_ = false;
        return true;
    }

    int depth_ = 0;
    bool in_member_array_ = false;
};

}  // namespace

CustomTerms read_custom_terms(const QString& path) {
    CustomTerms result;
    // A dangling link counts as nothing there, as for the other settings files.
    if (!QFileInfo::exists(path)) return result;
    const QFileInfo info(path);
    if (info.isFile() && info.size() > MAX_CUSTOM_TERMS_BYTES) {
        CustomTerms refused = malformed(CustomTermsFault::too_large);
        refused.problem.size = info.size();
        return refused;
    }
    std::optional<QByteArray> bytes = read_json_text(path, ByteOrderMark::accepted);
    MemberReader reader;
    bool parsed = false;
    if (bytes) {
        parsed = nlohmann::json::sax_parse(bytes->cbegin(), bytes->cend(), &reader,
                                           nlohmann::json::input_format_t::json,
                                           /*strict=*/true, /*ignore_comments=*/false);
        bytes.reset();  // the members hold what is needed
    }
    if (!parsed) {
        CustomTerms refused = malformed(CustomTermsFault::not_json);
        refused.problem.position = json_fault_position(path);
        return refused;
    }
    if (!reader.top_is_object) return malformed(CustomTermsFault::not_object);
    std::vector<RawMember>& members = reader.members;
    result.present = true;
    // Rows are gathered unordered with an index of their keys, and sorted once at the end: a
    // file of many keys is read in time linear in its size. A row's terms are looked through
    // for a term given twice while they are few; a row that grows long gets a set of its terms
    // (a set for every row would take many times the file's size).
    constexpr qsizetype FEW_TERMS = 32;
    QHash<QString, std::size_t> row_of_key;
    std::vector<std::unique_ptr<QSet<QString>>> terms_of_row;
    // In the object's order of keys (code point order of the keys as written), a key written
    // twice in the file's order: its terms come first as the first time, then those added.
    std::stable_sort(members.begin(), members.end(),
                     [](const RawMember& a, const RawMember& b) { return a.key < b.key; });
    for (RawMember& member : members) {
        const std::string& raw_key = member.key;
        const QString key = custom_term_form(from_utf8(raw_key));
        if (key.isEmpty()) return malformed(CustomTermsFault::empty_key);
        if (!member.array) return malformed(CustomTermsFault::value_not_array, from_utf8(raw_key));
        QStringList terms;
        for (const std::string& raw_term : member.terms) {
            const QString term = custom_term_form(from_utf8(raw_term));
            if (term.isEmpty()) return malformed(CustomTermsFault::empty_term, from_utf8(raw_key));
            terms.append(term);
        }
        if (member.non_text) return malformed(CustomTermsFault::term_not_text, from_utf8(raw_key));
        // The texts of the file are not needed again.
        std::vector<std::string>().swap(member.terms);
        std::string().swap(member.key);
        if (terms.isEmpty()) continue;  // no row for a key without terms
        auto found = row_of_key.constFind(key);
        if (found == row_of_key.cend()) {
            row_of_key.insert(key, result.rows.size());
            terms.removeDuplicates();
            result.rows.push_back({key, std::move(terms)});
            terms_of_row.emplace_back();
            continue;
        }
        CustomTermRow& row = result.rows[*found];
        std::unique_ptr<QSet<QString>>& held = terms_of_row[*found];
        for (const QString& term : terms) {
            if (!held && row.terms.size() >= FEW_TERMS) {
                held = std::make_unique<QSet<QString>>(row.terms.cbegin(), row.terms.cend());
            }
            if (held ? held->contains(term) : row.terms.contains(term)) continue;
            if (held) held->insert(term);
            row.terms.append(term);
        }
    }
    sort_rows(result.rows);
    return result;
}

void write_custom_terms(const QString& path, const std::vector<CustomTermRow>& rows) {
    const SettingsFileLock lock(path);
    write_custom_terms(lock, rows);
}

void write_custom_terms(const SettingsFileLock& held, const std::vector<CustomTermRow>& rows) {
    safe_save_json(held, rows_to_json(rows), ByteOrderMark::accepted);
}

void ensure_custom_terms_file(const QString& path) {
    if (QFileInfo::exists(path)) return;
    // Looked at again under the lock: terms another writer saved meanwhile stay.
    const SettingsFileLock lock(path);
    if (!QFileInfo::exists(path)) safe_save_json(lock, nlohmann::json::object());
}

qsizetype add_custom_terms(std::vector<CustomTermRow>& rows, const QString& key,
                           const QStringList& terms) {
    const QString k = custom_term_form(key);
    auto row = find_row(rows, k);
    qsizetype added = 0;
    for (const QString& given : terms) {
        const QString term = custom_term_form(given);
        if (term.isEmpty()) continue;
        if (row == rows.end()) {
            rows.push_back({k, {}});
            sort_rows(rows);
            row = find_row(rows, k);
        }
        if (row->terms.contains(term)) continue;
        row->terms.append(term);
        ++added;
    }
    return added;
}

qsizetype remove_custom_terms(std::vector<CustomTermRow>& rows, const QString& key,
                              const QStringList& terms) {
    const auto row = find_row(rows, custom_term_form(key));
    if (row == rows.end()) return 0;
    qsizetype removed = 0;
    if (terms.isEmpty()) {
        removed = row->terms.size();
    } else {
        for (const QString& term : terms) removed += row->terms.removeAll(custom_term_form(term));
    }
    if (terms.isEmpty() || row->terms.isEmpty()) rows.erase(row);
    return removed;
}

}  // namespace tembrio
