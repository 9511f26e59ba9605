#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "index/index_database.h"
#include "index/path_rules.h"
#include "index/sound_entry.h"
#include "listening/sound_features.h"
#include "listening/sound_space.h"
#include "listening/sound_store.h"

namespace tembrio {

struct SimilarSound {
    SoundEntry entry;
    float distance = 0;
};

// What "which instruments sound like this one" found for the instrument at `of` (its stored
// path).
struct SimilarSounds {
    enum class Kind {
        found,         // `similar` holds the nearest, nearest first (possibly none)
        not_analysed,  // the instrument has no analysed preview in the index
    };
    Kind kind = Kind::not_analysed;
    QString of;
    std::optional<SoundEntry> entry;  // the instrument's own row, when indexed
    SoundDescriptors descriptors;     // its own, when analysed
    std::vector<SimilarSound> similar;
};

// The index in `space` of the instrument `path` names: its stored path as given, else the one
// with the same found-path key for `cwd` and `style` (on Windows "Z:/Lib\X.nki" and
// "z:\lib\x.nki" name one file); space.size() when none. The second form takes the host's.
std::size_t find_instrument(const SoundSpace& space, const QString& path, const QString& cwd,
                            PathStyle style);
std::size_t find_instrument(const SoundSpace& space, const QString& path);

// The `limit` instruments whose previews sound nearest to that of `path`, nearest first, never
// the instrument itself; only instruments still in `sounds`. `path` is the stored path, or
// another spelling of it (relative, other separators, on Windows other letter case), found
// through its found-path key. Throws DatabaseError.
SimilarSounds find_similar_sounds(const QString& db_path, const QString& path, std::size_t limit,
                                  int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The analysed row of the instrument at `path`, found as find_similar_sounds finds it. Throws
// DatabaseError.
std::optional<StoredSound> read_sound_for_instrument(const QString& db_path, const QString& path,
                                                     int busy_timeout_ms = BUSY_TIMEOUT_MS);

}  // namespace tembrio
