#include "settings/custom_terms_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>
#include <string_view>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "common/text_rules.h"
#include "common/utf8.h"
#include "settings/settings.h"
#include "settings/text_position.h"

namespace tembrio {

namespace {

QString from_utf8(const std::string& text) { return text_from_utf8(text); }

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

CustomTerms malformed(const QString& problem) {
    CustomTerms terms;
    terms.present = true;
    terms.problem = problem;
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

// Where the file stops being JSON, "；出错处：第 … 行第 … 列", or nothing when the parser
// finds no fault (a byte-order mark, a file that cannot be read, or one too long to read again).
QString json_fault_note(const QString& path) {
    constexpr qint64 LONGEST_FILE_READ_AGAIN = 10 * 1024 * 1024;
    QFile file(path);
    if (file.size() > LONGEST_FILE_READ_AGAIN || !file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const std::optional<TextPosition> position =
        json_error_position(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!position) return {};
    return QStringLiteral("；出错处：") + text_position_text(*position);
}

}  // namespace

QString custom_term_form(const QString& text) {
    return lower_text(narrow_alphanumerics(trim_text(text)));
}

CustomTerms read_custom_terms(const QString& path) {
    CustomTerms result;
    // A dangling link counts as nothing there, as for the other settings files.
    if (!QFileInfo::exists(path)) return result;
    // The members as written, a key given twice each time: the object keeps only the last.
    std::vector<std::pair<std::string, nlohmann::json>> members;
    bool object_read = false;
    std::string key_read;
    const auto each_member = [&](int depth, nlohmann::json::parse_event_t event,
                                 nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (depth == 0 && event == Event::object_start) object_read = true;
        if (depth != 1 || !object_read) return true;
        if (event == Event::key) {
            key_read = parsed.get<std::string>();
        } else if (event == Event::value || event == Event::array_end ||
                   event == Event::object_end) {
            members.emplace_back(key_read, parsed);  // a member's whole value
        }
        return true;
    };
    const nlohmann::json value =
        safe_load_json(path, nlohmann::json(nlohmann::json::value_t::discarded), each_member);
    if (value.is_discarded()) {
        return malformed(
            QStringLiteral("无法读取，或不是有效的 JSON：须为 UTF-8 编码，不带字节顺序标记") +
            json_fault_note(path));
    }
    if (!value.is_object()) {
        return malformed(QStringLiteral("应为一个对象：键 → 词条数组"));
    }
    result.present = true;
    // Rows are gathered unordered with an index of their keys and of the terms each holds, and
    // sorted once at the end: a file of many keys is read in time linear in its size.
    QHash<QString, std::size_t> row_of_key;
    std::vector<QSet<QString>> terms_of_row;
    // In the object's order of keys (code point order of the keys as written), a key written
    // twice in the file's order: its terms come first as the first time, then those added.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [raw_key, raw_terms] : members) {
        const QString key = custom_term_form(from_utf8(raw_key));
        if (key.isEmpty()) return malformed(QStringLiteral("有一个键是空的"));
        if (!raw_terms.is_array()) {
            return malformed(
                QStringLiteral("键%1的值不是词条数组").arg(quoted(from_utf8(raw_key))));
        }
        QStringList terms;
        for (const nlohmann::json& raw_term : raw_terms) {
            if (!raw_term.is_string()) {
                return malformed(
                    QStringLiteral("键%1的词条不全是文本").arg(quoted(from_utf8(raw_key))));
            }
            const QString term =
                custom_term_form(from_utf8(raw_term.get_ref<const std::string&>()));
            if (term.isEmpty()) {
                return malformed(QStringLiteral("键%1有空词条").arg(quoted(from_utf8(raw_key))));
            }
            terms.append(term);
        }
        if (terms.isEmpty()) continue;  // no row for a key without terms
        auto found = row_of_key.constFind(key);
        if (found == row_of_key.cend()) {
            found = row_of_key.insert(key, result.rows.size());
            result.rows.push_back({key, {}});
            terms_of_row.emplace_back();
        }
        CustomTermRow& row = result.rows[*found];
        QSet<QString>& held = terms_of_row[*found];
        for (const QString& term : terms) {
            if (held.contains(term)) continue;
            held.insert(term);
            row.terms.append(term);
        }
    }
    sort_rows(result.rows);
    return result;
}

void write_custom_terms(const QString& path, const std::vector<CustomTermRow>& rows) {
    safe_save_json(path, rows_to_json(rows));
}

void write_custom_terms(const SettingsFileLock& held, const std::vector<CustomTermRow>& rows) {
    safe_save_json(held, rows_to_json(rows));
}

void ensure_custom_terms_file(const QString& path) {
    if (!QFileInfo::exists(path)) safe_save_json(path, nlohmann::json::object());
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
