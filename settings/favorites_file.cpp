#include "settings/favorites_file.h"

#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "common/utf8.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

const char* const FAVORITES_KEY = "favorites";
const char* const RECENT_KEY = "recent";

QStringList read_list(const nlohmann::json& value, const char* key) {
    QStringList list;
    if (!value.is_object()) return list;
    const auto member = value.find(key);
    if (member == value.end() || !member->is_array()) return list;
    for (const nlohmann::json& element : *member) {
        if (element.is_string()) list.append(text_from_utf8(element.get_ref<const std::string&>()));
    }
    return list;
}

PersonalLists from_json(const nlohmann::json& value) {
    PersonalLists lists{read_list(value, FAVORITES_KEY), read_list(value, RECENT_KEY)};
    // A file edited by hand may hold a path twice or too many recent entries.
    // One key a path and one lookup in a set of keys: linear in the list's length.
    auto unique = [](const QStringList& list, qsizetype limit) {
        QStringList kept;
        QSet<QString> keys;
        keys.reserve(std::min(limit, list.size()));
        for (const QString& path : list) {
            if (kept.size() >= limit) break;
            const qsizetype before = keys.size();
            keys.insert(personal_path_key(path));
            if (keys.size() != before) kept.append(path);
        }
        return kept;
    };
    lists.favorites = unique(lists.favorites, lists.favorites.size());
    lists.recent = unique(lists.recent, RECENT_LIMIT);
    return lists;
}

nlohmann::json to_json(const PersonalLists& lists) {
    auto array = [](const QStringList& list) {
        nlohmann::json out = nlohmann::json::array();
        for (const QString& path : list) out.push_back(path.toStdString());
        return out;
    };
    return nlohmann::json{{FAVORITES_KEY, array(lists.favorites)},
                          {RECENT_KEY, array(lists.recent)}};
}

qsizetype index_of(const QStringList& list, const QString& path) {
    const QString key = personal_path_key(path);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (personal_path_key(list[i]) == key) return i;
    }
    return -1;
}

// Reads the file under its lock, lets `change` edit the lists and writes them when it says so.
template <typename Change>
bool change_lists(const QString& file, Change change) {
    const SettingsFileLock lock(file);
    PersonalLists lists = read_personal_lists(file);
    if (!change(lists)) return false;
    safe_save_json(lock, to_json(lists));
    return true;
}

}  // namespace

QString personal_path_key(const QString& path, PathStyle style) {
    if (style == PathStyle::posix) return path;
    QString key = path;
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return key.toLower();
}

bool contains_personal_path(const QStringList& list, const QString& path, PathStyle style) {
    const QString key = personal_path_key(path, style);
    for (const QString& entry : list) {
        if (personal_path_key(entry, style) == key) return true;
    }
    return false;
}

PersonalLists read_personal_lists(const QString& file) {
    return from_json(safe_load_json(file, nlohmann::json::object()));
}

bool add_favorite(const QString& file, const QString& path) {
    return change_lists(file, [&](PersonalLists& lists) {
        if (index_of(lists.favorites, path) >= 0) return false;
        lists.favorites.append(path);
        return true;
    });
}

bool remove_favorite(const QString& file, const QString& path) {
    return change_lists(file, [&](PersonalLists& lists) {
        const qsizetype at = index_of(lists.favorites, path);
        if (at < 0) return false;
        lists.favorites.removeAt(at);
        return true;
    });
}

void record_recent(const QString& file, const QString& path) {
    change_lists(file, [&](PersonalLists& lists) {
        const qsizetype at = index_of(lists.recent, path);
        if (at >= 0) lists.recent.removeAt(at);
        lists.recent.prepend(path);
        while (lists.recent.size() > RECENT_LIMIT) lists.recent.removeLast();
        return true;
    });
}

}  // namespace tembrio
