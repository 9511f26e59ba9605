#pragma once

#include <QString>
#include <QStringList>

#include "common/path_style.h"

namespace tembrio {

// The user's own lists of instruments, kept by path in FAVORITES_FILE (a JSON object with the
// arrays "favorites" and "recent"), apart from the index, so that no scan and no rebuild of a
// damaged index can touch them.

// How many recently loaded instruments are kept.
inline constexpr int RECENT_LIMIT = 50;

struct PersonalLists {
    QStringList favorites;  // in the order they were starred
    QStringList recent;     // newest first, each once, at most RECENT_LIMIT
};

// The text that decides whether two paths name the same instrument: on Windows "/" and "\" are
// one separator and letter case does not count; on POSIX the text as it is.
QString personal_path_key(const QString& path, PathStyle style = host_path_style());

// Whether `list` holds `path` by personal_path_key.
bool contains_personal_path(const QStringList& list, const QString& path,
                            PathStyle style = host_path_style());

// Reading never fails: a missing or unreadable file, or members of another type, give empty
// lists; elements that are not texts are left out.
PersonalLists read_personal_lists(const QString& file);

// Each change reads the file fresh and writes it back while holding its lock, so a change made
// meanwhile by another copy of the program is kept. A file that could not be read is kept beside
// the new one (see safe_save_json). Throw SettingsError when the file cannot be written.
// Adds `path` at the end of the favourites; false when it was there already (nothing written).
bool add_favorite(const QString& file, const QString& path);
// Removes `path` from the favourites; false when it was not there (nothing written).
bool remove_favorite(const QString& file, const QString& path);
// Puts `path` first in the recent list, removing an earlier entry of it and any beyond
// RECENT_LIMIT.
void record_recent(const QString& file, const QString& path);

}  // namespace tembrio
