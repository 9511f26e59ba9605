#include "listening/similar_sounds.h"

#include <QDir>
#include <QHash>
#include <algorithm>

#include "index/path_rules.h"
#include "listening/sound_space_store.h"
#include "listening/sound_store.h"

namespace tembrio {

namespace {

QString text_of(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace

std::size_t find_instrument(const SoundSpace& space, const QString& path, const QString& cwd,
                            PathStyle style) {
    const QByteArray key = path.toUtf8();
    const std::size_t exact =
        space.find(std::string_view(key.constData(), std::size_t(key.size())));
    if (exact != space.size()) return exact;
    // Stored paths are absolute and normalised already, so only those as long as the wanted
    // key can have it (a quick test before the key of each).
    const QString wanted = found_path_key(path, cwd, style);
    const std::size_t wanted_length = std::size_t(wanted.toUtf8().size());
    for (std::size_t i = 0; i < space.size(); ++i) {
        const std::string_view stored = space.path(i);
        if (stored.size() != wanted_length) continue;
        if (found_path_key(text_of(stored), cwd, style) == wanted) return i;
    }
    return space.size();
}

std::size_t find_instrument(const SoundSpace& space, const QString& path) {
    return find_instrument(space, path, QDir::currentPath(), host_path_style());
}

std::optional<StoredSound> read_sound_for_instrument(const QString& db_path, const QString& path,
                                                     int busy_timeout_ms) {
    if (auto exact = read_sound_for_path(db_path, path, busy_timeout_ms)) return exact;
    const std::shared_ptr<const SoundSpace> held =
        shared_sound_space_store(db_path).current(busy_timeout_ms);
    const SoundSpace& space = *held;
    const std::size_t index = find_instrument(space, path);
    if (index == space.size()) return std::nullopt;
    return read_sound_for_path(db_path, text_of(space.path(index)), busy_timeout_ms);
}

SimilarSounds find_similar_sounds(const QString& db_path, const QString& path, std::size_t limit,
                                  int busy_timeout_ms) {
    SimilarSounds out;
    out.of = path;
    const std::shared_ptr<const SoundSpace> held =
        shared_sound_space_store(db_path).current(busy_timeout_ms);
    const SoundSpace& space = *held;
    // The path as given or as stored (another separator or letter case on Windows): the rows
    // are read by the stored one.
    const std::size_t index = find_instrument(space, path);
    const QString stored_path = index == space.size() ? path : text_of(space.path(index));
    const std::vector<SoundEntry> own =
        read_sounds_with_paths(db_path, {stored_path}, busy_timeout_ms);
    if (!own.empty()) out.entry = own.front();
    if (index == space.size()) return out;
    out.descriptors = space.descriptors(index);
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
