#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "index/sound_entry.h"

namespace tembrio {

// Any failure of the index database (open, statement, lock, missing table).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long a connection waits for a lock held by another connection before a statement fails.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// Every operation opens its own connection to `db_path` (creating the file if missing), waits up
// to `busy_timeout_ms` for locks, and closes the connection before it returns.

// Creates table `sounds` and its three indexes if missing. Each of the four statements commits
// on its own; all are "IF NOT EXISTS", so a start after a partial failure completes the schema.
void ensure_database(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);

// Replaces the whole table by `entries` in one transaction with one prepared insert. On any
// failure the transaction is rolled back, the previous rows stay, and DatabaseError is thrown.
// A null `library` is stored as NULL.
void replace_sounds(const QString& db_path, const std::vector<SoundEntry>& entries,
                    int busy_timeout_ms = BUSY_TIMEOUT_MS);

// replace_sounds that stops when `cancel` is set (looked at between batches of rows): the
// transaction is then rolled back, the previous rows stay, and the result is false. True once
// the new rows are committed.
bool replace_sounds(const QString& db_path, const std::vector<SoundEntry>& entries,
                    const std::atomic<bool>& cancel, int busy_timeout_ms = BUSY_TIMEOUT_MS);

// Reads every row in insertion order. A NULL library gives a null QString; a NULL name or path
// gives an empty text.
std::vector<SoundEntry> read_sounds(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);

// One row as the engine hands it out: the stored text bytes (UTF-8 for every row this program
// writes), valid only during the callback. NULL name or path gives an empty view.
struct SoundRowView {
    std::string_view name;
    std::string_view path;
    std::string_view library;
    bool library_is_null = false;
};

// Streams every row in insertion order without building QStrings; the connection is closed
// when the call returns. Throws DatabaseError; rows already visited stay visited.
// An exception thrown by `visit` ends the read and propagates.
void visit_sound_rows(const QString& db_path, const std::function<void(const SoundRowView&)>& visit,
                      int busy_timeout_ms = BUSY_TIMEOUT_MS);

}  // namespace tembrio
