#include "app/personal_list.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <exception>

#include "index/index_database.h"
#include "settings/favorites_file.h"

namespace tembrio {

namespace {

QString name_from_file(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QStringLiteral(".nki"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

}  // namespace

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
        hit.name = name_from_file(paths[i]);
        hit.library = QFileInfo(QFileInfo(paths[i]).absolutePath()).fileName();
        if (hit.library.isEmpty()) hit.library = QStringLiteral("Library");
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
            hit.library = row.library.isEmpty() ? QStringLiteral("Library") : row.library;
        }
    } catch (const std::exception&) {
        // The names from the files stand.
    }
    return result;
}

}  // namespace tembrio
