#include "app/personal_list.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <exception>

#include "common/utf8.h"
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
    QHash<QString, qsizetype> wanted;  // path key → place in the list
    // The UTF-8 lengths of the paths: most rows of a large index are passed over by their length
    // alone, without making a text of them.
    QSet<std::size_t> wanted_sizes;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        ScoredResult hit;
        hit.path = paths[i];
        hit.name = name_from_file(paths[i]);
        hit.library = QFileInfo(QFileInfo(paths[i]).absolutePath()).fileName();
        if (hit.library.isEmpty()) hit.library = QStringLiteral("Library");
        result.hits.push_back(hit);
        result.missing.push_back(!QFileInfo(paths[i]).isFile());
        wanted.insert(personal_path_key(paths[i]), i);
        wanted_sizes.insert(std::size_t(paths[i].toUtf8().size()));
    }
    if (wanted.isEmpty() || !QFileInfo(db_path).isFile()) return result;
    try {
        visit_sound_rows(db_path, [&](const SoundRowView& row) {
            if (!wanted_sizes.contains(row.path.size())) return;
            const auto found = wanted.constFind(personal_path_key(text_from_utf8(row.path)));
            if (found == wanted.cend()) return;
            ScoredResult& hit = result.hits[std::size_t(*found)];
            const QString name = text_from_utf8(row.name);
            if (!name.isEmpty()) hit.name = name;
            const QString library = text_from_utf8(row.library);
            hit.library = library.isEmpty() ? QStringLiteral("Library") : library;
        });
    } catch (const std::exception&) {
        // The names from the files stand.
    }
    return result;
}

}  // namespace tembrio
