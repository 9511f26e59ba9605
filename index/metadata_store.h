#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/index_database.h"
#include "index/instrument_metadata.h"

struct sqlite3;

namespace tembrio {

// What the files say about themselves, kept in two tables of their own in the index database
// beside `sounds` (which they never touch):
//
//   instrument_metadata: one row per indexed instrument file that the metadata phase looked at,
//     keyed by its stored path: the file's size and modification time when it was read (so an
//     unchanged file is never opened again), where its metadata came from (0 none, 1 Kontakt 5+
//     container, 2 Kontakt 2-4 XML), its own name, author, vendor, comment, bank chain and
//     attributes (list entries one a line), and the folder of the library file (.nicnt) that
//     names its product, NULL when none.
//   library_products: one row per library folder holding a .nicnt: that file's path, size and
//     modification time, and the product name and company it holds (empty when it names none).
//
// Every function opens its own connection as index_database.h describes and throws
// DatabaseError; the tables are made where missing by MetadataWriter and read as empty where
// missing by the readers.

// One instrument's stored metadata with its library's product, as the engine hands it out:
// UTF-8 bytes valid only during the callback. List fields hold one entry a line.
struct MetadataRowView {
    std::string_view path;
    std::string_view name;
    std::string_view author;
    std::string_view vendor;
    std::string_view comment;
    std::string_view bank_chain;
    std::string_view attributes;
    std::string_view product;  // the library's product name; empty when none
    std::string_view company;  // the library's company; empty when none
};

// Streams, in one statement, every instrument row that holds any text (its own or its
// library's); rows without any are left out. An exception thrown by `visit` ends the read and
// propagates.
void visit_metadata_rows(const QString& db_path,
                         const std::function<void(const MetadataRowView&)>& visit,
                         int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The rows visit_metadata_rows gives, with every field but the comment (left empty), read for a
// search: the library products first (one row per library), then the instrument rows in the
// table's own order with the product of each row's library attached in memory, so that no row
// costs the engine a look-up in another table. Throws as visit_metadata_rows does.
void visit_metadata_search_rows(const QString& db_path,
                                const std::function<void(const MetadataRowView&)>& visit,
                                int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The same rows as texts.
struct StoredMetadata {
    QString path;
    QString name;
    QString author;
    QString vendor;
    QString comment;
    QStringList bank_chain;
    QStringList attributes;
    QString product;
    QString company;

    friend bool operator==(const StoredMetadata&, const StoredMetadata&) = default;
};
StoredMetadata stored_metadata_from(const MetadataRowView& row);
std::vector<StoredMetadata> read_metadata_rows(const QString& db_path,
                                               int busy_timeout_ms = BUSY_TIMEOUT_MS);
// The row of one instrument, by its stored path (one lookup by the table's key), when it holds
// any text; nothing when it has none, has no row, or the tables are missing.
std::optional<StoredMetadata> read_metadata_for_path(const QString& db_path, const QString& path,
                                                     int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The rows of single instruments looked up on one connection, for many look-ups in a row (the
// hits a search writes). Throws DatabaseError.
class MetadataLookup {
public:
    explicit MetadataLookup(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    ~MetadataLookup();
    MetadataLookup(const MetadataLookup&) = delete;
    MetadataLookup& operator=(const MetadataLookup&) = delete;

    // Whether no instrument has a row with any text (or the tables are missing).
    bool empty() const;
    // The row of the instrument with this stored path (its bytes), as read_metadata_for_path
    // gives it.
    std::optional<StoredMetadata> find(std::string_view path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The texts of an entry that a search looks at (its own name, vendor, author, bank chain,
// attributes, and the library's product name and company), in this order, one a line; empty
// parts left out. The comment is not among them.
QString metadata_search_text(const StoredMetadata& metadata);

struct StoredProductState {
    std::string file;  // UTF-8
    std::int64_t size = -1;
    std::int64_t modified = -1;
};

// The writing side of the metadata phase: one connection for the phase's whole run, writes in
// transactions the caller opens and commits (rows committed stay whatever comes after).
class MetadataWriter {
public:
    explicit MetadataWriter(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    ~MetadataWriter();
    MetadataWriter(const MetadataWriter&) = delete;
    MetadataWriter& operator=(const MetadataWriter&) = delete;

    // The stored state of every instrument row, one row at a time, none of them held: the path
    // (UTF-8), size, time (milliseconds since the epoch) and library folder (null when none)
    // as views valid during the call.
    void visit_file_states(const std::function<void(std::string_view path, std::int64_t size,
                                                    std::int64_t modified,
                                                    const std::string_view* library_folder)>&
                               visit);
    // Keyed by library folder (UTF-8).
    std::unordered_map<std::string, StoredProductState> read_product_states();

    void begin();
    void commit();  // also when nothing was written
    bool in_transaction() const;

    // `reading` of an instrument file that was read (status read or no_metadata).
    void put_instrument(std::string_view path, std::int64_t size, std::int64_t modified,
                        const MetadataReading& reading,
                        const std::optional<std::string>& library_folder);
    void set_library_folder(std::string_view path,
                            const std::optional<std::string>& library_folder);
    void remove_instrument(std::string_view path);
    void put_product(std::string_view folder, std::string_view file, std::int64_t size,
                     std::int64_t modified, const ProductHints& hints);
    void remove_product(std::string_view folder);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tembrio
