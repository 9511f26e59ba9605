// The memory index of one database file, held for a program that searches it many times.
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "search/memory_index.h"

namespace tembrio {

MemoryIndexStore::MemoryIndexStore(QString db_path) : db_path_(std::move(db_path)) {}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::held() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return index_;
}

namespace {

MemoryIndexStore::FileState file_state(const QString& db_path) {
    MemoryIndexStore::FileState state;
    const QFileInfo db(db_path);
    if (db.exists()) {
        state.size = db.size();
        state.changed_ms = db.lastModified().toMSecsSinceEpoch();
    }
    const QFileInfo wal(db_path + QStringLiteral("-wal"));
    if (wal.exists()) {
        state.wal_size = wal.size();
        state.wal_changed_ms = wal.lastModified().toMSecsSinceEpoch();
    }
    QFile file(db_path);
    if (file.open(QIODevice::ReadOnly)) state.header = file.read(28);
    return state;
}

}  // namespace

std::shared_ptr<const MemoryIndex> MemoryIndexStore::load_locked(bool keep_held) {
    if (keep_held) {
        if (auto index = held()) return index;  // loaded meanwhile
    }
    FileState state = file_state(db_path_);
    std::shared_ptr<const MemoryIndex> index = MemoryIndex::load(db_path_);
    std::shared_ptr<const MemoryIndex> old;  // freed after the lock, unless a search holds it
    const std::lock_guard<std::mutex> lock(mutex_);
    old = std::exchange(index_, index);
    loaded_state_ = std::move(state);
    return index;
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::get() {
    if (auto index = held()) return index;
    const std::lock_guard<std::mutex> loading(load_mutex_);
    return load_locked(true);
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::reload() {
    const std::lock_guard<std::mutex> loading(load_mutex_);
    return load_locked(false);
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::current() {
    const std::lock_guard<std::mutex> loading(load_mutex_);
    const FileState now = file_state(db_path_);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (index_ && now == loaded_state_) return index_;
    }
    return load_locked(false);
}

void MemoryIndexStore::drop() {
    std::shared_ptr<const MemoryIndex> old;
    const std::lock_guard<std::mutex> lock(mutex_);
    old.swap(index_);
}

}  // namespace tembrio
