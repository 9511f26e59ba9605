/*
 * Keeps one loaded space per database in memory and reloads it when the database's state differs
 * from the one it was loaded under. Callers get shared pointers, so a space in use outlives its
 * replacement. The path index is built on first request.
 */
#include "listening/sound_space_store.h"

#include <QDir>
#include <QFileInfo>
#include <map>
#include <utility>

#include "search/memory_index.h"

namespace tembrio {

SoundSpaceStore::SoundSpaceStore(QString db_path) : db_path_(std::move(db_path)) {}

// The caller holds mutex_. The state is taken before loading, so a write during the load makes the
// next call load again.
std::shared_ptr<const SoundSpace> SoundSpaceStore::current_locked(int busy_timeout_ms) {
    QByteArray now = MemoryIndexStore::database_state(db_path_);
    if (space_ && now == loaded_state_) return space_;
    // The old space goes before the new one is read (callers still using it keep theirs).
    space_.reset();
    // The path index owns the space too and would keep the old one alive.
    paths_.reset();
    space_ = std::make_shared<const SoundSpace>(load_sound_space(db_path_, busy_timeout_ms));
    loaded_state_ = std::move(now);
    ++loads_;
    return space_;
}

std::shared_ptr<const SoundSpace> SoundSpaceStore::current(int busy_timeout_ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return current_locked(busy_timeout_ms);
}

std::shared_ptr<const SoundPathIndex> SoundSpaceStore::current_paths(int busy_timeout_ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<const SoundSpace> space = current_locked(busy_timeout_ms);
    if (!paths_) paths_ = std::make_shared<const SoundPathIndex>(std::move(space));
    return paths_;
}

void SoundSpaceStore::drop() {
    // Declared before the lock, so the memory is released after the mutex.
    std::shared_ptr<const SoundSpace> space;
    std::shared_ptr<const SoundPathIndex> paths;
    const std::lock_guard<std::mutex> lock(mutex_);
    space.swap(space_);
    paths.swap(paths_);
}

std::size_t SoundSpaceStore::load_count() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return loads_;
}

SoundSpaceStore& shared_sound_space_store(const QString& db_path) {
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<SoundSpaceStore>> stores;
    // Different spellings of one path lead to the same store.
    const QString key = QDir::cleanPath(QFileInfo(db_path).absoluteFilePath());
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<SoundSpaceStore>& store = stores[key];
    if (!store) store = std::make_unique<SoundSpaceStore>(key);
    return *store;
}

}  // namespace tembrio
