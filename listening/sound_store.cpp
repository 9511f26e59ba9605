/*
 * Reads and writes the sound_features table through SQLite. A reader opens its own connection,
 * returns nothing when the stored version is not the current one, and decodes rows with read_row.
 * SoundWriter rebuilds tables of another version in its constructor, then keeps one connection and
 * two prepared statements that run() makes ready again after each write. Both sides must agree on
 * the column order of SELECT_COLUMNS and on the byte layout of the vector, so a change to either
 * goes with a new LISTENING_SCHEMA_VERSION.
 */
#include "listening/sound_store.h"

#include <sqlite3.h>

#include <QtEndian>
#include <cstring>

#include "common/utf8.h"
#include "index/sqlite_support.h"

namespace tembrio {

namespace {

using sqlite::bind_text;
using sqlite::column_text;
using sqlite::Connection;
using sqlite::execute;
using sqlite::fail;
using sqlite::has_table;
using sqlite::open_existing;
using sqlite::prepare;
using sqlite::Statement;

constexpr const char* CREATE_SOUNDS =
    "CREATE TABLE IF NOT EXISTS sound_features (\n"
    "    path TEXT PRIMARY KEY NOT NULL,\n"
    "    preview_size INTEGER NOT NULL,\n"
    "    preview_modified INTEGER NOT NULL,\n"
    "    status INTEGER NOT NULL,\n"
    "    reason TEXT NOT NULL,\n"
    "    vector BLOB,\n"
    "    decay REAL,\n"
    "    low_peak REAL,\n"
    "    centroid REAL,\n"
    "    flatness REAL\n"
    ")";
// read_row and step_sound fetch columns by position: path is 0, vector 1, the descriptors 2 to 5.
// Reordering this list means renumbering them there. The trailing space lets a WHERE clause be
// appended.
constexpr const char* SELECT_COLUMNS =
    "SELECT path, vector, decay, low_peak, centroid, flatness FROM sound_features ";

// Size of a whole vector blob: with the 61 entries of version 3, 61 * 4 = 244 bytes. read_row
// refuses a blob of another size.
constexpr int VECTOR_BYTES = FEATURE_COUNT * 4;

// The version the tables hold; 0 when there are none.
int stored_version(sqlite3* db) {
    if (!has_table(db, "listening_schema")) return 0;
    // max() yields one row even over an empty table, with NULL in it, which sqlite3_column_int
    // reads as 0. A version table without rows therefore counts as no version, and a step that
    // gives no row is an error.
    const Statement s =
        prepare(db, "SELECT max(version) FROM listening_schema", ListeningStep::read_sounds);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) fail(db, ListeningStep::read_sounds);
    return sqlite3_column_int(s.get(), 0);
}

// The second check keeps the readers from preparing a SELECT on a table that does not exist, which
// would throw instead of reading as empty.
bool current_tables(sqlite3* db) {
    return stored_version(db) == LISTENING_SCHEMA_VERSION && has_table(db, "sound_features");
}

// The row `s` stands on, columns as SELECT_COLUMNS; false when its vector is not whole.
bool read_row(sqlite3_stmt* s, SoundVector& vector, SoundDescriptors& descriptors) {
    // The blob is fetched before its size, the order SQLite advises, and its pointer holds only
    // until the statement is stepped or reset. On false neither output has been touched.
    const void* blob = sqlite3_column_blob(s, 1);
    if (blob == nullptr || sqlite3_column_bytes(s, 1) != VECTOR_BYTES) return false;
    const auto* bytes = static_cast<const uchar*>(blob);
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        // Entry i starts at byte 4 * i, so entry 2 is read from bytes 8 to 11. qFromLittleEndian
        // needs no alignment of the blob and swaps bytes on a big-endian machine.
        vector[std::size_t(i)] = qFromLittleEndian<float>(bytes + 4 * i);
    }
    descriptors.decay_db_per_s = float(sqlite3_column_double(s, 2));
    descriptors.low_peak_hz = float(sqlite3_column_double(s, 3));
    descriptors.centroid_hz = float(sqlite3_column_double(s, 4));
    descriptors.flatness_db = float(sqlite3_column_double(s, 5));
    return true;
}

// A string_view need not end in a zero byte, so its length is passed. SQLITE_TRANSIENT makes
// SQLite copy the text, so the view may end before the statement is stepped.
int bind_view(sqlite3_stmt* statement, int index, std::string_view text) {
    return sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// For statements that return no rows, so success is SQLITE_DONE. The statement is reset and its
// bindings cleared before a failure is thrown, which leaves it usable for the next write.
void run(sqlite3* db, sqlite3_stmt* statement, ListeningStep step) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) fail(db, step);
}

}  // namespace

namespace {

// The analysed row at the path bound to `s` (prepared from SELECT_BY_PATH), which is reset.
std::optional<StoredSound> step_sound(sqlite3* db, sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    std::optional<StoredSound> out;
    if (rc == SQLITE_ROW) {
        // The row is copied out before the reset below, which invalidates the column pointers. One
        // step is enough because path is the primary key.
        StoredSound sound;
        sound.path = text_from_utf8(column_text(s, 0));
        if (read_row(s, sound.vector, sound.descriptors)) out = std::move(sound);
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    // Checked only after the reset, so a failed step does not leave the statement in use.
    // SQLITE_DONE means no analysed row and gives nothing.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db, ListeningStep::read_sounds);
    return out;
}

Statement select_by_path(sqlite3* db) {
    return prepare(db, (std::string(SELECT_COLUMNS) + "WHERE path = ? AND status = 1").c_str(),
                   ListeningStep::read_sounds);
}

}  // namespace

std::optional<StoredSound> read_sound_for_path(const QString& db_path, const QString& path,
                                               int busy_timeout_ms) {
    // Declared before the statement and so destroyed after it: the connection outlives what was
    // prepared on it.
    const Connection db = open_existing(db_path, busy_timeout_ms);
    if (!current_tables(db.get())) return std::nullopt;
    const Statement select = select_by_path(db.get());
    if (bind_text(select.get(), 1, path) != SQLITE_OK) fail(db.get(), ListeningStep::read_sounds);
    return step_sound(db.get(), select.get());
}

std::vector<std::optional<StoredSound>> read_sounds_for_paths(
    const QString& db_path, const std::vector<std::string_view>& paths, int busy_timeout_ms) {
    // Starts with one empty entry for each path, so the result has full length even when the
    // tables are not current. out[i] answers paths[i], and a path given twice is looked up twice.
    std::vector<std::optional<StoredSound>> out(paths.size());
    const Connection db = open_existing(db_path, busy_timeout_ms);
    if (!current_tables(db.get())) return out;
    const Statement select = select_by_path(db.get());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (bind_view(select.get(), 1, paths[i]) != SQLITE_OK) {
            fail(db.get(), ListeningStep::read_sounds);
        }
        out[i] = step_sound(db.get(), select.get());
    }
    return out;
}

void visit_sound_vectors(
    const QString& db_path,
    const std::function<void(std::string_view, const SoundVector&, const SoundDescriptors&)>& visit,
    int busy_timeout_ms) {
    const Connection db = open_existing(db_path, busy_timeout_ms);
    if (!current_tables(db.get())) return;
    const Statement select =
        prepare(db.get(), (std::string(SELECT_COLUMNS) + "WHERE status = 1").c_str(),
                ListeningStep::read_sounds);
    sqlite3_stmt* const s = select.get();
    // One vector and one descriptor set are overwritten for each row, so a visitor must copy what
    // it wants to keep. Rows whose vector is not whole are passed over silently.
    SoundVector vector{};
    SoundDescriptors descriptors;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (read_row(s, vector, descriptors)) visit(column_text(s, 0), vector, descriptors);
    }
    // A read error shows only here, after earlier rows have already been visited: a caller that
    // collects rows must discard them when this throws.
    if (rc != SQLITE_DONE) fail(db.get(), ListeningStep::read_sounds);
}

// Members are destroyed in reverse order, so both statements go before the connection they belong
// to.
struct SoundWriter::Impl {
    Connection db;
    Statement put;
    Statement remove;
};

// A new database has version 0 and takes the same way as an outdated one. Dropping, recreating and
// storing the version form one transaction, so other connections see either the old tables or the
// finished new ones, never a version without its table.
SoundWriter::SoundWriter(const QString& db_path, int busy_timeout_ms)
    : impl_(std::make_unique<Impl>()) {
    impl_->db = open_existing(db_path, busy_timeout_ms);
    sqlite3* const db = impl_->db.get();
    if (stored_version(db) != LISTENING_SCHEMA_VERSION) {
        // Rows of another layout or analysis: analysed anew.
        execute(db, "BEGIN", ListeningStep::begin_write);
        execute(db, "DROP TABLE IF EXISTS sound_features", ListeningStep::create_tables);
        execute(db, "DROP TABLE IF EXISTS listening_schema", ListeningStep::create_tables);
        execute(db, "CREATE TABLE listening_schema (version INTEGER NOT NULL)",
                ListeningStep::create_tables);
        execute(db,
                ("INSERT INTO listening_schema (version) VALUES (" +
                 std::to_string(LISTENING_SCHEMA_VERSION) + ")")
                    .c_str(),
                ListeningStep::create_tables);
        execute(db, CREATE_SOUNDS, ListeningStep::create_tables);
        execute(db, "COMMIT", ListeningStep::commit);
    }
    // Covers a current version whose sound_features table is absent, and does nothing otherwise.
    // It must come before the statements below, since SQLite cannot prepare a statement on a
    // missing table.
    execute(db, CREATE_SOUNDS, ListeningStep::create_tables);
    // A row with the same path is replaced whole, so a preview that turns unreadable loses its old
    // vector and descriptors.
    impl_->put = prepare(db,
                         "INSERT OR REPLACE INTO sound_features (path, preview_size, "
                         "preview_modified, status, reason, vector, decay, low_peak, centroid, "
                         "flatness) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         ListeningStep::prepare_write);
    impl_->remove =
        prepare(db, "DELETE FROM sound_features WHERE path = ?", ListeningStep::prepare_write);
}

SoundWriter::~SoundWriter() {
    // Autocommit is off exactly while a transaction is open. sqlite3_exec reports failure by its
    // return value, ignored here, so the destructor does not throw.
    if (impl_ && impl_->db && !sqlite3_get_autocommit(impl_->db.get())) {
        // An open batch at an exception is dropped; committed batches stay.
        sqlite3_exec(impl_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

std::unordered_map<std::string, StoredSoundState> SoundWriter::read_states() {
    std::unordered_map<std::string, StoredSoundState> states;
    sqlite3* const db = impl_->db.get();
    const Statement s =
        prepare(db, "SELECT path, preview_size, preview_modified, status FROM sound_features",
                ListeningStep::read_sounds);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        StoredSoundState state;
        state.size = sqlite3_column_int64(s.get(), 1);
        state.modified = sqlite3_column_int64(s.get(), 2);
        // Any stored status other than 1 is taken as unreadable.
        state.status =
            sqlite3_column_int(s.get(), 3) == 1 ? SoundStatus::analysed : SoundStatus::unreadable;
        states.emplace(std::string(column_text(s.get(), 0)), state);
    }
    if (rc != SQLITE_DONE) fail(db, ListeningStep::read_sounds);
    return states;
}

// SQLite does not nest transactions: a second begin() before commit() fails.
void SoundWriter::begin() { execute(impl_->db.get(), "BEGIN", ListeningStep::begin_write); }

void SoundWriter::commit() {
    // COMMIT outside a transaction is an SQLite error, hence the check.
    if (in_transaction()) execute(impl_->db.get(), "COMMIT", ListeningStep::commit);
}

// Asks SQLite instead of keeping a flag, because some errors, such as a full disk, can make SQLite
// roll back by itself.
bool SoundWriter::in_transaction() const { return !sqlite3_get_autocommit(impl_->db.get()); }

void SoundWriter::put_analysed(std::string_view path, std::int64_t size, std::int64_t modified,
                               const SoundAnalysis& analysis) {
    sqlite3_stmt* const s = impl_->put.get();
    uchar bytes[VECTOR_BYTES];
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        // The mirror of read_row: the same offsets and byte order.
        qToLittleEndian<float>(analysis.vector[std::size_t(i)], bytes + 4 * i);
    }
    bind_view(s, 1, path);
    sqlite3_bind_int64(s, 2, size);
    sqlite3_bind_int64(s, 3, modified);
    sqlite3_bind_int(s, 4, int(SoundStatus::analysed));
    sqlite3_bind_text(s, 5, "", 0, SQLITE_STATIC);
    sqlite3_bind_blob(s, 6, bytes, VECTOR_BYTES, SQLITE_TRANSIENT);
    const SoundDescriptors& d = analysis.descriptors;
    sqlite3_bind_double(s, 7, d.decay_db_per_s);
    sqlite3_bind_double(s, 8, d.low_peak_hz);
    sqlite3_bind_double(s, 9, d.centroid_hz);
    sqlite3_bind_double(s, 10, d.flatness_db);
    run(impl_->db.get(), s, ListeningStep::write);
}

void SoundWriter::put_unreadable(std::string_view path, std::int64_t size, std::int64_t modified,
                                 std::string_view reason) {
    sqlite3_stmt* const s = impl_->put.get();
    bind_view(s, 1, path);
    sqlite3_bind_int64(s, 2, size);
    sqlite3_bind_int64(s, 3, modified);
    sqlite3_bind_int(s, 4, int(SoundStatus::unreadable));
    bind_view(s, 5, reason);
    // Parameters 6 to 10 are the vector and the four descriptors, which an unreadable preview
    // lacks. Its status keeps the row out of the readers' queries, while read_states still returns
    // it.
    for (int i = 6; i <= 10; ++i) sqlite3_bind_null(s, i);
    run(impl_->db.get(), s, ListeningStep::write);
}

// Deleting a path that has no row is not an error.
void SoundWriter::remove(std::string_view path) {
    sqlite3_stmt* const s = impl_->remove.get();
    bind_view(s, 1, path);
    run(impl_->db.get(), s, ListeningStep::remove);
}

}  // namespace tembrio
