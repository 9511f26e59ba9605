// The memory index of one database file, held for a program that searches it many times.
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <utility>

#include "common/mapped_file.h"
#include "search/index_search.h"
#include "search/memory_index.h"

namespace tembrio {

MemoryIndexStore::MemoryIndexStore(QString db_path) : db_path_(std::move(db_path)) {}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::held() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return index_;
}

QString MemoryIndexStore::index_file_path(const QString& db_path) {
    return QFileInfo(db_path).absolutePath() + QStringLiteral("/search-index.bin");
}

QString MemoryIndexStore::next_index_file_path(const QString& db_path) {
    return QFileInfo(db_path).absolutePath() + QStringLiteral("/search-index-next.bin");
}

QByteArray MemoryIndexStore::database_state(const QString& db_path) {
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (const QString& path : {db_path, QString(db_path + QStringLiteral("-journal")),
                                QString(db_path + QStringLiteral("-wal"))}) {
        const std::optional<FileStatus> stamp = file_status(path);
        out << qint64(stamp ? stamp->size : -1) << qint64(stamp ? stamp->changed : 0);
    }
    // The engine's header: its change counter, and for a database in write-ahead mode the
    // log's header (its checkpoint sequence and salts, which change as it is reset).
    QFile db(db_path);
    if (db.open(QIODevice::ReadOnly)) state.append(db.read(100));
    QFile wal(db_path + QStringLiteral("-wal"));
    if (wal.open(QIODevice::ReadOnly)) state.append(wal.read(32));
    return state;
}

MemoryIndex::FileSource MemoryIndexStore::file_source(const QString& db_path,
                                                      const QByteArray& state) {
    return {QDir::cleanPath(QFileInfo(db_path).absoluteFilePath()), state};
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::open_index_file(const QString& db_path,
                                                                     const QByteArray& state) {
    const MemoryIndex::FileSource source = file_source(db_path, state);
    // The file written beside the other one is the newer when both are there.
    for (const QString& path : {next_index_file_path(db_path), index_file_path(db_path)}) {
        if (auto index = MemoryIndex::open_file(path, source)) return index;
    }
    return nullptr;
}

bool MemoryIndexStore::write_index_file(const MemoryIndex& index, const QString& db_path,
                                        const QByteArray& state) {
    const MemoryIndex::FileSource source = file_source(db_path, state);
    const QString next = next_index_file_path(db_path);
    if (index.write_file(index_file_path(db_path), source)) {
        QFile::remove(next);  // older than the one just written
        return true;
    }
    // A file a program has mapped cannot be replaced on Windows: the new one goes beside it,
    // and the programs that open the index next take it from there.
    return index.write_file(next, source);
}

bool MemoryIndexStore::write_index_file_after_scan(const QString& db_path, const FoundSounds& rows,
                                                   const SoundsMark& mark) {
    const QByteArray state = database_state(db_path);
    if (mark.count != qsizetype(rows.size()) || sounds_mark(db_path) != mark) {
        // Not the rows this scan wrote: made from the database instead.
        MemoryIndexStore(db_path).current();
        return open_index_file(db_path, database_state(db_path)) != nullptr;
    }
    const MetadataTexts metadata = MetadataTexts::read(db_path);
    const std::shared_ptr<const MemoryIndex> index = MemoryIndex::from_found(rows, metadata);
    // Written only when nothing wrote the database while it was read.
    return database_state(db_path) == state && write_index_file(*index, db_path, state);
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::load_locked(bool keep_held) {
    if (keep_held) {
        if (auto index = held()) return index;  // loaded meanwhile
    }
    if (load_observer_) load_observer_(LoadStep::reading);
    QByteArray state = database_state(db_path_);
    std::shared_ptr<const MemoryIndex> index = open_index_file(db_path_, state);
    if (!index) {
        index = MemoryIndex::load(db_path_);
        // Written only when nothing wrote the database while it was read.
        if (writes_file_ && database_state(db_path_) == state &&
            write_index_file(*index, db_path_, state) && maps_written_file_) {
            // The built copy is freed here; a file that does not open keeps it.
            if (auto file = open_index_file(db_path_, state)) index = std::move(file);
        }
    }
    {
        std::shared_ptr<const MemoryIndex> old;  // freed after the lock, unless a search holds it
        const std::lock_guard<std::mutex> lock(mutex_);
        old = std::exchange(index_, index);
        loaded_state_ = std::move(state);
        ++loads_;
    }
    if (load_observer_) load_observer_(LoadStep::loaded);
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
    const QByteArray now = database_state(db_path_);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (index_ && now == loaded_state_) return index_;
        if (index_ && quiet_period_.count() > 0) {
            const bool settled = quiet_since_locked(now);
            if (!settled && !seen_lone_) return index_;  // still being written
        }
    }
    // The old index goes before the new one is read (searches still running keep theirs).
    if (quiet_period_.count() > 0) drop();
    return load_locked(false);
}

void MemoryIndexStore::set_quiet_period(std::chrono::milliseconds period) {
    const std::lock_guard<std::mutex> lock(mutex_);
    quiet_period_ = period;
}

bool MemoryIndexStore::quiet_since_locked(const QByteArray& now) {
    const auto time = std::chrono::steady_clock::now();
    if (now != seen_state_) {
        // A change that follows a quiet period is read at once; one that follows another
        // change closely waits until the writes stop.
        seen_lone_ = seen_since_ == std::chrono::steady_clock::time_point{} ||
                     time - seen_since_ >= quiet_period_;
        seen_state_ = now;
        seen_since_ = time;
    }
    return time - seen_since_ >= quiet_period_;
}

bool MemoryIndexStore::change_settled() {
    const QByteArray now = database_state(db_path_);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!index_ || now == loaded_state_) return false;
    return quiet_since_locked(now);
}

std::size_t MemoryIndexStore::load_count() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return loads_;
}

void MemoryIndexStore::drop() {
    std::shared_ptr<const MemoryIndex> old;
    const std::lock_guard<std::mutex> lock(mutex_);
    old.swap(index_);
}

}  // namespace tembrio
