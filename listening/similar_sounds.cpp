#include "listening/similar_sounds.h"

#include <QHash>
#include <algorithm>

#include "index/path_rules.h"
#include "listening/sound_space.h"
#include "listening/sound_store.h"

namespace tembrio {

namespace {

// The index of the instrument `path` names in `space`: its stored path as given, else the one
// with the same found-path key (only paths of its length can have it).
std::size_t find_instrument(const SoundSpace& space, const QString& path) {
    const QByteArray key = path.toUtf8();
    const std::size_t exact =
        space.find(std::string_view(key.constData(), std::size_t(key.size())));
    if (exact != space.size()) return exact;
    const QString wanted = found_path_key(path);
    const QByteArray wanted_utf8 = wanted.toUtf8();
    for (std::size_t i = 0; i < space.size(); ++i) {
        const std::string_view stored = space.path(i);
        if (stored.size() != std::size_t(wanted_utf8.size())) continue;
        if (found_path_key(QString::fromUtf8(stored.data(), qsizetype(stored.size()))) == wanted) {
            return i;
        }
    }
    return space.size();
}

QString text_of(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace

std::optional<StoredSound> read_sound_for_instrument(const QString& db_path, const QString& path,
                                                     int busy_timeout_ms) {
    if (auto exact = read_sound_for_path(db_path, path, busy_timeout_ms)) return exact;
    const SoundSpace space = load_sound_space(db_path, busy_timeout_ms);
    const std::size_t index = find_instrument(space, path);
    if (index == space.size()) return std::nullopt;
    return read_sound_for_path(db_path, text_of(space.path(index)), busy_timeout_ms);
}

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
