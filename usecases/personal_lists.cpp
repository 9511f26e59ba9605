#include "usecases/personal_lists.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <exception>

#include "index/index_database.h"
#include "index/library_scan.h"
#include "messages/failure_texts.h"
#include "index/path_rules.h"
#include "messages/personal_messages.h"
#include "messages/personal_texts.h"
#include "search/score_rules.h"
#include "settings/favorites_file.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

// The found-path key of a kept path: the host's rule, or (for another style, in tests) the same
// rule against a root of that style, as kept paths are absolute.
QString kept_path_key(const QString& path, PathStyle style) {
    if (style == host_path_style()) return found_path_key(path);
    return found_path_key(path, style == PathStyle::windows ? QStringLiteral("C:\\")
                                                            : QStringLiteral("/"),
                          style);
}

// The file's name as the scan names its row: the last component in `style`, without ".nki".
QString row_name_of(const QString& path, PathStyle style) {
    QString file = path;
    if (style == PathStyle::windows) file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return sound_name_from_path(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1));
}

}  // namespace

PersonalHits personal_hits(PersonalList list, const QStringList& paths, const QString& db_path,
                           PathStyle style) {
    PersonalHits result;
    result.list = list;
    // Rows are found by their found-path key, the rule the scan and the scan folder list use: a
    // path kept with "/" names the row the scan stored as "D:/Libraries\Pack\…" on Windows,
    // whatever the letter case. They are looked up by the file's name (the scan's name of the
    // row, an indexed column) and by the kept text itself.
    QHash<QString, qsizetype> wanted;  // path key → place in the list
    QStringList asked_paths;
    QStringList asked_names;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        ScoredResult hit;
        hit.path = paths[i];
        hit.name = sound_name_from_path(paths[i]);
        hit.library = shown_library(QFileInfo(QFileInfo(paths[i]).absolutePath()).fileName());
        result.hits.push_back(hit);
        result.missing.push_back(!QFileInfo(paths[i]).isFile());
        wanted.insert(kept_path_key(paths[i], style), i);
        if (!asked_paths.contains(paths[i])) asked_paths.append(paths[i]);
        const QString name = row_name_of(paths[i], style);
        if (!asked_names.contains(name)) asked_names.append(name);
    }
    if (wanted.isEmpty() || !QFileInfo(db_path).isFile()) return result;
    try {
        std::vector<SoundEntry> rows = read_sounds_with_paths(db_path, asked_paths);
        std::vector<SoundEntry> named = read_sounds_with_names(db_path, asked_names);
        rows.insert(rows.end(), named.begin(), named.end());
        QSet<qsizetype> matched;
        for (const SoundEntry& row : rows) {
            const auto found = wanted.constFind(kept_path_key(row.path, style));
            if (found == wanted.cend() || matched.contains(*found)) continue;
            matched.insert(*found);
            ScoredResult& hit = result.hits[std::size_t(*found)];
            if (!row.name.isEmpty()) hit.name = row.name;
            hit.library = shown_library(row.library);
        }
    } catch (const std::exception&) {
        // The names from the files stand.
    }
    return result;
}

QString personal_list_name(PersonalList list) {
    return list == PersonalList::favorites ? FAVORITES_TEXT : RECENT_TEXT;
}

PersonalListReport personal_list_report(PersonalList list, const QString& favorites_file,
                                        const QString& db_path) {
    PersonalListReport report;
    const PersonalLists lists = read_personal_lists(favorites_file);
    report.favorites = lists.favorites;
    report.hits = personal_hits(
        list, list == PersonalList::favorites ? lists.favorites : lists.recent, db_path);
    const qsizetype count = qsizetype(report.hits.hits.size());
    report.header = personal_header_text(personal_list_name(list), count);
    report.status = personal_list_status(personal_list_name(list), count);
    return report;
}

// A path as the personal lists keep it: absolute and clean, so that it names the same file from
// any working folder.
QString personal_kept_path(const QString& path) {
    QString kept = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Cleaning keeps ".." right after the root ("/../etc"): the root's parent is the root.
    const qsizetype root = kept.indexOf(u'/') + 1;  // after "/" or "C:/"
    if (root <= 0) return kept;
    while (kept.mid(root) == QLatin1String("..") ||
           kept.mid(root).startsWith(QLatin1String("../"))) {
        kept.remove(root, std::min<qsizetype>(3, kept.size() - root));
    }
    return kept;
}

namespace {

QString kept_path(const QString& path) { return personal_kept_path(path); }

FavoriteReport favorite_report(FavoriteReport::Kind kind, const QString& status,
                               ExitClass exit_class) {
    FavoriteReport report;
    report.kind = kind;
    report.status = status;
    report.exit_class = exit_class;
    return report;
}

// Runs one change of the favourites file; a failure becomes the report.
template <typename Change>
FavoriteReport change_favorites(Change change) {
    try {
        ensure_app_dir();
        return change();
    } catch (const std::exception& e) {
        return favorite_report(FavoriteReport::Kind::failed,
                               FAVORITES_SAVE_FAILED + failure_text(e),
                               ExitClass::failure);
    }
}

}  // namespace

FavoriteReport star_instrument(const QString& path, const QString& shown) {
    const QString kept = kept_path(path);
    if (!QFileInfo(kept).isFile()) {
        return favorite_report(FavoriteReport::Kind::file_missing,
                               INSTRUMENT_NOT_FOUND_STATUS + shown, ExitClass::user);
    }
    if (!is_nki_file_name(QFileInfo(kept).fileName())) {
        return favorite_report(FavoriteReport::Kind::not_an_instrument,
                               NOT_AN_INSTRUMENT_STATUS + shown, ExitClass::user);
    }
    return change_favorites([&] {
        if (!add_favorite(FAVORITES_FILE, kept)) {
            return favorite_report(FavoriteReport::Kind::already_starred,
                                   ALREADY_FAVORITE_STATUS + shown, ExitClass::user);
        }
        return favorite_report(FavoriteReport::Kind::starred, FAVORITE_ADDED_STATUS + shown,
                               ExitClass::ok);
    });
}

FavoriteReport unstar_instrument(const QString& path, const QString& shown) {
    return change_favorites([&] {
        if (!remove_favorite(FAVORITES_FILE, kept_path(path))) {
            return favorite_report(FavoriteReport::Kind::not_starred, NOT_FAVORITE_STATUS + shown,
                                   ExitClass::user);
        }
        return favorite_report(FavoriteReport::Kind::unstarred, FAVORITE_REMOVED_STATUS + shown,
                               ExitClass::ok);
    });
}

FavoriteReport toggle_favorite(const QString& path, const QString& shown) {
    return change_favorites([&] {
        if (contains_personal_path(read_personal_lists(FAVORITES_FILE).favorites, path)) {
            remove_favorite(FAVORITES_FILE, path);
            return favorite_report(FavoriteReport::Kind::unstarred, FAVORITE_REMOVED_STATUS + shown,
                                   ExitClass::ok);
        }
        add_favorite(FAVORITES_FILE, kept_path(path));
        return favorite_report(FavoriteReport::Kind::starred, FAVORITE_ADDED_STATUS + shown,
                               ExitClass::ok);
    });
}

}  // namespace tembrio
