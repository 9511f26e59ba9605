#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "index/found_sounds.h"
#include "index/index_failure.h"
#include "index/sound_entry.h"

namespace tembrio {

// What kind of failure a DatabaseError is.
//  - damaged: the file at the index's place is no index this program can use, and no retry will
//    make it one: the engine reports it corrupt (SQLITE_CORRUPT, a truncated file included) or
//    not a database (SQLITE_NOTADB, random bytes), `sounds` is not a table with the columns id,
//    name, path and library in this order (a view, another table's shape), the table refuses the
//    rows of a scan by a constraint of its own (a CHECK, NOT NULL or UNIQUE, a trigger that
//    aborts: replace_sounds reports it so), or the path names
//    something other than a regular file (a folder, a device; a link to a regular file is
//    fine). A scan moves such a file aside and builds a new index.
//  - busy: another connection holds a lock (SQLITE_BUSY, SQLITE_LOCKED). Transient.
//  - other: everything else: no access, read-only file system, full disk, I/O error, a missing
//    table, out of memory. Transient as far as the file is concerned: never moved aside.
enum class DatabaseFailure { other, busy, damaged };

// Any failure of the index database (open, statement, lock, missing table, damaged file).
// It carries what failed (what_failed(), a kind with its values: messages/ makes the user's
// text) and how a caller should treat it (failure()).
class DatabaseError : public FailureError {
public:
    explicit DatabaseError(Failure what, DatabaseFailure failure = DatabaseFailure::other)
        : FailureError(std::move(what)), failure_(failure) {}
    DatabaseFailure failure() const { return failure_; }
    bool damaged() const { return failure_ == DatabaseFailure::damaged; }

private:
    DatabaseFailure failure_;
};

// The kind of failure an SQLite result code (primary or extended) stands for.
DatabaseFailure classify_sqlite_failure(int result_code);
// The cause of a failure as the user can act on it, for the codes that have one (a lock held by
// another program: try again; a full disk; a read-only disk; no permission); none for the others.
SqliteCause sqlite_cause_of(int result_code);

// How long a connection waits for a lock held by another connection before a statement fails.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// Every operation opens its own connection to `db_path` (creating the file if missing, readable
// and writable by the owner only; the engine gives its journal the same mode), waits up to
// `busy_timeout_ms` for locks, and closes the connection before it returns. Each one first checks
// that the file is an index (see DatabaseFailure::damaged) and throws a damaged DatabaseError
// when it is not.

// Creates table `sounds` and its three indexes if missing. Each of the four statements commits
// on its own; all are "IF NOT EXISTS", so a start after a partial failure completes the schema.
void ensure_database(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The replacement of a scan: replace_sounds, but when the index is damaged the damaged file (with
// its -journal, -wal and -shm files) is first moved aside as "<db>.damaged-<date-time>", never
// deleted, and a new index is made in its place. Gives the path the damaged file now has, or an
// empty text when nothing was moved. Throws DatabaseError as replace_sounds does.
QString replace_sounds_rebuilding_damaged(const QString& db_path,
                                          const std::vector<SoundEntry>& entries,
                                          int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The same for a scan that can be stopped: `cancel` as for replace_sounds below. A damaged
// file is moved aside before the new index is written, so `moved_damaged` can be set when the
// replacement was then cancelled.
// Which rows table `sounds` holds, as a replacement left it: their number and the id of the
// last one. Ids only grow, so a later replacement leaves another mark even with as many rows.
struct SoundsMark {
    qsizetype count = 0;
    std::int64_t last_id = 0;
    friend bool operator==(const SoundsMark&, const SoundsMark&) = default;
};
// The mark of the rows the table holds now. Throws DatabaseError like every read.
SoundsMark sounds_mark(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);

struct RebuildOutcome {
    bool written = false;   // false when cancelled
    QString moved_damaged;  // where the damaged file went; empty when nothing was moved
    SoundsMark mark;        // what the table holds once written
};
RebuildOutcome replace_sounds_rebuilding_damaged(const QString& db_path,
                                                 const std::vector<SoundEntry>& entries,
                                                 const std::atomic<bool>& cancel,
                                                 int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The same over the rows of a scan; `cancel` may be null.
RebuildOutcome replace_sounds_rebuilding_damaged(const QString& db_path, const FoundSounds& entries,
                                                 const std::atomic<bool>* cancel,
                                                 int busy_timeout_ms = BUSY_TIMEOUT_MS);

// Moves a damaged index aside as described above; throws DatabaseError when it cannot be moved.
QString move_damaged_index_aside(const QString& db_path);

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

// replace_sounds fed while the rows are still being found (a scan's walk hands over what each
// folder held): a thread of its own opens the index at once, begins the transaction, clears the
// table and inserts the rows in the order given as they come; finish() builds the indexes and
// commits. The same single transaction and the same promises as replace_sounds: readers see the
// old rows until the commit; a failure, a cancel or an abandoned replacement keeps them.
// The rows wait in a bounded queue: add() waits while it is full.
class StreamedReplacement {
public:
    // `cancel` (may be null) is looked at between batches of rows, as by replace_sounds.
    explicit StreamedReplacement(const QString& db_path, const std::atomic<bool>* cancel = nullptr,
                                 int busy_timeout_ms = BUSY_TIMEOUT_MS);
    // Abandons the replacement unless it was finished.
    ~StreamedReplacement();
    StreamedReplacement(const StreamedReplacement&) = delete;
    StreamedReplacement& operator=(const StreamedReplacement&) = delete;

    // The next rows, after those given before. Once the replacement has failed or was
    // cancelled, rows are dropped at once.
    void add(FoundSounds rows);
    void add(const std::vector<SoundEntry>& rows) { add(FoundSounds(rows)); }
    // Every row given: builds the indexes and commits. True once committed, false when
    // cancelled; throws the DatabaseError the replacement met (damaged when the file at the
    // index's place is no index). Called once.
    bool finish();
    // What the table holds once finish() committed.
    SoundsMark mark() const;
    // Stops and rolls back: the previous rows stay. Returns when the thread has ended.
    void abandon();

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// Reads every row in insertion order. A NULL library gives a null QString; a NULL name or path
// gives an empty text.
std::vector<SoundEntry> read_sounds(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The rows whose path is one of `paths`, exactly as stored: for each path in the given order its
// rows in insertion order, a path given twice read twice. Found through the index on the path
// column, without reading the other rows. Throws DatabaseError.
std::vector<SoundEntry> read_sounds_with_paths(const QString& db_path, const QStringList& paths,
                                               int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The rows whose name is one of `names`, exactly as stored, in the same order and through the
// index on the name column: the rows a path stored in any separator form may be, since the
// scan names a row by its file. Throws DatabaseError.
std::vector<SoundEntry> read_sounds_with_names(const QString& db_path, const QStringList& names,
                                               int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The number of rows of `sounds`, counted by the engine without reading them. Throws
// DatabaseError (damaged, busy after `busy_timeout_ms`, or other) like every read.
qsizetype count_sounds(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);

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
