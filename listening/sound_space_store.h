#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <mutex>

#include "index/index_database.h"
#include "listening/sound_space.h"

namespace tembrio {

// The sound space of one database file, held for a program that asks it many times (the
// window's "相似音色", the sound words of every search): loaded once (load_sound_space: from the
// space file, else from sound_features) and loaded anew only when the database file has changed
// since (its state as MemoryIndexStore::database_state reads it). Callers keep the space they
// were handed while a newer one replaces it.
class SoundSpaceStore {
public:
    explicit SoundSpaceStore(QString db_path);

    // The space as the database is now. Throws DatabaseError.
    std::shared_ptr<const SoundSpace> current(int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // The same space's paths in a hash table, made once for that space.
    std::shared_ptr<const SoundPathIndex> current_paths(int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // Lets go of what is held: the next call loads again.
    void drop();
    // How many times the space has been loaded.
    std::size_t load_count() const;

private:
    std::shared_ptr<const SoundSpace> current_locked(int busy_timeout_ms);

    const QString db_path_;
    mutable std::mutex mutex_;
    std::shared_ptr<const SoundSpace> space_;
    std::shared_ptr<const SoundPathIndex> paths_;  // of space_, once asked for
    QByteArray loaded_state_;                      // the database as it was before space_ was read
    std::size_t loads_ = 0;
};

// The store of the database at `db_path` that the whole program shares (one for each database
// file a program uses).
SoundSpaceStore& shared_sound_space_store(const QString& db_path);

}  // namespace tembrio
