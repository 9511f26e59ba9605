#include "listening/similar_sounds.h"

#include <QHash>
#include <algorithm>

#include "listening/sound_space.h"
#include "listening/sound_store.h"

namespace tembrio {

SimilarSounds find_similar_sounds(const QString& db_path, const QString& path, std::size_t limit,
                                  int busy_timeout_ms) {
    SimilarSounds out;
    out.of = path;
    const std::vector<SoundEntry> own = read_sounds_with_paths(db_path, {path}, busy_timeout_ms);
    if (!own.empty()) out.entry = own.front();
    const SoundSpace space = load_sound_space(db_path, busy_timeout_ms);
    const QByteArray key = path.toUtf8();
    const std::size_t index =
        space.find(std::string_view(key.constData(), std::size_t(key.size())));
    if (index == space.size()) return out;
    if (const auto stored = read_sound_for_path(db_path, path, busy_timeout_ms)) {
        out.descriptors = stored->descriptors;
    }
    out.kind = SimilarSounds::Kind::found;

    // A few more than asked for, in case rows of instruments no longer indexed remain (the
    // phase removes them at the next scan).
    const std::vector<SoundSpace::Neighbour> nearest =
        space.nearest(index, limit == SIZE_MAX ? space.size() : limit + 8);
    QStringList paths;
    paths.reserve(qsizetype(nearest.size()));
    for (const SoundSpace::Neighbour& n : nearest) {
        paths.append(
            QString::fromUtf8(space.path(n.index).data(), qsizetype(space.path(n.index).size())));
    }
    QHash<QString, SoundEntry> rows;
    for (SoundEntry& row : read_sounds_with_paths(db_path, paths, busy_timeout_ms)) {
        rows.insert(row.path, std::move(row));
    }
    for (qsizetype i = 0; i < paths.size() && out.similar.size() < limit; ++i) {
        const auto row = rows.constFind(paths[i]);
        if (row == rows.constEnd()) continue;
        out.similar.push_back({*row, nearest[std::size_t(i)].distance});
    }
    return out;
}

}  // namespace tembrio
