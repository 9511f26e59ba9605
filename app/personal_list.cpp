#include "app/personal_list.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <exception>

#include "index/index_database.h"
#include "index/library_scan.h"
#include "search/score_rules.h"
#include "settings/favorites_file.h"

namespace tembrio {

PersonalHits personal_hits(PersonalList list, const QStringList& paths, const QString& db_path) {
    PersonalHits result;
    result.list = list;
    // Each path as kept, and in the other separator form (a path kept with "/" names a row the
    // scan stored with "\\" on Windows); matched by personal_path_key.
    QHash<QString, qsizetype> wanted;  // path key → place in the list
    QStringList asked;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        ScoredResult hit;
        hit.path = paths[i];
        hit.name = sound_name_from_path(paths[i]);
        hit.library = shown_library(QFileInfo(QFileInfo(paths[i]).absolutePath()).fileName());
        result.hits.push_back(hit);
        result.missing.push_back(!QFileInfo(paths[i]).isFile());
        wanted.insert(personal_path_key(paths[i]), i);
        for (const QString& form :
             {paths[i], QDir::toNativeSeparators(paths[i]), QDir::fromNativeSeparators(paths[i])}) {
            if (!asked.contains(form)) asked.append(form);
        }
    }
    if (wanted.isEmpty() || !QFileInfo(db_path).isFile()) return result;
    try {
        for (const SoundEntry& row : read_sounds_with_paths(db_path, asked)) {
            const auto found = wanted.constFind(personal_path_key(row.path));
            if (found == wanted.cend()) continue;
            ScoredResult& hit = result.hits[std::size_t(*found)];
            if (!row.name.isEmpty()) hit.name = row.name;
            hit.library = shown_library(row.library);
        }
    } catch (const std::exception&) {
        // The names from the files stand.
    }
    return result;
}

}  // namespace tembrio
