#include "index/metadata_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

constexpr const char* CREATE_INSTRUMENTS =
    "CREATE TABLE IF NOT EXISTS instrument_metadata (\n"
    "    path TEXT PRIMARY KEY NOT NULL,\n"
    "    file_size INTEGER NOT NULL,\n"
    "    modified INTEGER NOT NULL,\n"
    "    source INTEGER NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    author TEXT NOT NULL,\n"
    "    vendor TEXT NOT NULL,\n"
    "    comment TEXT NOT NULL,\n"
    "    bank_chain TEXT NOT NULL,\n"
    "    attributes TEXT NOT NULL,\n"
    "    library_folder TEXT\n"
    ") WITHOUT ROWID";
constexpr const char* CREATE_PRODUCTS =
    "CREATE TABLE IF NOT EXISTS library_products (\n"
    "    folder TEXT PRIMARY KEY NOT NULL,\n"
    "    file TEXT NOT NULL,\n"
    "    file_size INTEGER NOT NULL,\n"
    "    modified INTEGER NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    company TEXT NOT NULL\n"
    ") WITHOUT ROWID";
constexpr const char* SELECT_ROWS =
    "SELECT m.path, m.name, m.author, m.vendor, m.comment, m.bank_chain, m.attributes,\n"
    "       coalesce(p.name, ''), coalesce(p.company, '')\n"
    "FROM instrument_metadata AS m LEFT JOIN library_products AS p ON p.folder = m.library_folder\n"
    "WHERE m.source <> 0 OR p.name <> '' OR p.company <> ''";
constexpr const char* SELECT_ANY_ROW =
    "SELECT 1\n"
    "FROM instrument_metadata AS m LEFT JOIN library_products AS p ON p.folder = m.library_folder\n"
    "WHERE m.source <> 0 OR p.name <> '' OR p.company <> '' LIMIT 1";
constexpr const char* SELECT_ONE_ROW =
    "SELECT m.path, m.name, m.author, m.vendor, m.comment, m.bank_chain, m.attributes,\n"
    "       coalesce(p.name, ''), coalesce(p.company, '')\n"
    "FROM instrument_metadata AS m LEFT JOIN library_products AS p ON p.folder = m.library_folder\n"
    "WHERE m.path = ? AND (m.source <> 0 OR p.name <> '' OR p.company <> '')";


int bind_view(sqlite3_stmt* statement, int index, std::string_view text) {
    return sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}


int bind_folder(sqlite3_stmt* statement, int index, const std::optional<std::string>& folder) {
    return folder ? bind_view(statement, index, *folder) : sqlite3_bind_null(statement, index);
}

// List entries one a line; a line break inside an entry becomes a space.
QString joined(const QStringList& entries) {
    QStringList lines;
    lines.reserve(entries.size());
    for (QString entry : entries) {
        entry.replace(u'\r', u' ').replace(u'\n', u' ');
        lines.append(entry);
    }
    return lines.join(u'\n');
}

QStringList split_lines(std::string_view text) {
    if (text.empty()) return {};
    return text_from_utf8(text).split(u'\n');
}

void run(sqlite3* db, sqlite3_stmt* statement, MetadataStep step) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) fail(db, step);
}

// The columns of SELECT_ROWS and SELECT_ONE_ROW, in their order, for the row `s` stands on.
MetadataRowView row_at(sqlite3_stmt* s) {
    MetadataRowView row;
    row.path = column_text(s, 0);
    row.name = column_text(s, 1);
    row.author = column_text(s, 2);
    row.vendor = column_text(s, 3);
    row.comment = column_text(s, 4);
    row.bank_chain = column_text(s, 5);
    row.attributes = column_text(s, 6);
    row.product = column_text(s, 7);
    row.company = column_text(s, 8);
    return row;
}

}  // namespace

void visit_metadata_rows(const QString& db_path,
                         const std::function<void(const MetadataRowView&)>& visit,
                         int busy_timeout_ms) {
    const Connection db = open_existing(db_path, busy_timeout_ms);
    if (!has_table(db.get(), "instrument_metadata") || !has_table(db.get(), "library_products")) {
        return;
    }
    const Statement select = prepare(db.get(), SELECT_ROWS, MetadataStep::read_instruments);
    sqlite3_stmt* const s = select.get();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        visit(row_at(s));
    }
    if (rc != SQLITE_DONE) fail(db.get(), MetadataStep::read_instruments);
}

void visit_metadata_search_rows(const QString& db_path,
                                const std::function<void(const MetadataRowView&)>& visit,
                                int busy_timeout_ms) {
    const Connection db = open_existing(db_path, busy_timeout_ms);
    if (!has_table(db.get(), "instrument_metadata") || !has_table(db.get(), "library_products")) {
        return;
    }
    struct Product {
        std::string name, company;
    };
    std::unordered_map<std::string, Product> products;
    {
        const Statement select = prepare(db.get(),
                                         "SELECT folder, name, company FROM library_products",
                                         MetadataStep::read_products);
        sqlite3_stmt* const s = select.get();
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            products.emplace(std::string(column_text(s, 0)),
                             Product{std::string(column_text(s, 1)), std::string(column_text(s, 2))});
        }
        if (rc != SQLITE_DONE) fail(db.get(), MetadataStep::read_products);
    }
    const Statement select = prepare(
        db.get(),
        "SELECT path, source, name, author, vendor, bank_chain, attributes, library_folder "
        "FROM instrument_metadata",
        MetadataStep::read_instruments);
    sqlite3_stmt* const s = select.get();
    // Rows come by path, so the rows of one library follow one another: its product is looked
    // up when the folder changes.
    std::string last_folder;
    bool last_null = true;
    const Product* product = nullptr;
    MetadataRowView row;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const bool folder_null = sqlite3_column_type(s, 7) == SQLITE_NULL;
        const std::string_view folder = column_text(s, 7);
        if (folder_null != last_null || (!folder_null && folder != last_folder)) {
            last_null = folder_null;
            last_folder.assign(folder);
            product = nullptr;
            if (!folder_null) {
                const auto found = products.find(last_folder);
                if (found != products.end()) product = &found->second;
            }
        }
        const bool has_product =
            product != nullptr && (!product->name.empty() || !product->company.empty());
        if (sqlite3_column_int64(s, 1) == 0 && !has_product) continue;
        row.path = column_text(s, 0);
        row.name = column_text(s, 2);
        row.author = column_text(s, 3);
        row.vendor = column_text(s, 4);
        row.bank_chain = column_text(s, 5);
        row.attributes = column_text(s, 6);
        row.product = product != nullptr ? std::string_view(product->name) : std::string_view();
        row.company = product != nullptr ? std::string_view(product->company) : std::string_view();
        visit(row);
    }
    if (rc != SQLITE_DONE) fail(db.get(), MetadataStep::read_instruments);
}

StoredMetadata stored_metadata_from(const MetadataRowView& row) {
    return {text_from_utf8(row.path),     text_from_utf8(row.name),
            text_from_utf8(row.author),   text_from_utf8(row.vendor),
            text_from_utf8(row.comment),  split_lines(row.bank_chain),
            split_lines(row.attributes),  text_from_utf8(row.product),
            text_from_utf8(row.company)};
}

std::vector<StoredMetadata> read_metadata_rows(const QString& db_path, int busy_timeout_ms) {
    std::vector<StoredMetadata> rows;
    visit_metadata_rows(
        db_path, [&rows](const MetadataRowView& row) { rows.push_back(stored_metadata_from(row)); },
        busy_timeout_ms);
    return rows;
}

std::optional<StoredMetadata> read_metadata_for_path(const QString& db_path, const QString& path,
                                                     int busy_timeout_ms) {
    const Connection db = open_existing(db_path, busy_timeout_ms);
    if (!has_table(db.get(), "instrument_metadata") || !has_table(db.get(), "library_products")) {
        return std::nullopt;
    }
    const Statement select = prepare(db.get(), SELECT_ONE_ROW, MetadataStep::read_instruments);
    sqlite3_stmt* const s = select.get();
    if (bind_text(s, 1, path) != SQLITE_OK) fail(db.get(), MetadataStep::read_instruments);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(db.get(), MetadataStep::read_instruments);
    return stored_metadata_from(row_at(s));
}

struct MetadataLookup::Impl {
    Connection db;
    Statement select;  // null when the tables are missing
    bool empty = true;
};

MetadataLookup::MetadataLookup(const QString& db_path, int busy_timeout_ms)
    : impl_(std::make_unique<Impl>()) {
    impl_->db = open_existing(db_path, busy_timeout_ms);
    sqlite3* const db = impl_->db.get();
    if (!has_table(db, "instrument_metadata") || !has_table(db, "library_products")) return;
    impl_->select = prepare(db, SELECT_ONE_ROW, MetadataStep::read_instruments);
    const Statement any = prepare(db, SELECT_ANY_ROW, MetadataStep::read_instruments);
    const int rc = sqlite3_step(any.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db, MetadataStep::read_instruments);
    impl_->empty = rc == SQLITE_DONE;
}

MetadataLookup::~MetadataLookup() = default;

bool MetadataLookup::empty() const { return impl_->empty; }

std::optional<StoredMetadata> MetadataLookup::find(std::string_view path) const {
    if (impl_->empty) return std::nullopt;
    sqlite3_stmt* const s = impl_->select.get();
    sqlite3_reset(s);
    if (bind_view(s, 1, path) != SQLITE_OK) fail(impl_->db.get(), MetadataStep::read_instruments);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(impl_->db.get(), MetadataStep::read_instruments);
    StoredMetadata out = stored_metadata_from(row_at(s));
    sqlite3_reset(s);
    return out;
}

QString metadata_search_text(const StoredMetadata& m) {
    QStringList parts;
    for (const QString* text : {&m.name, &m.vendor, &m.author}) {
        if (!text->isEmpty()) parts.append(*text);
    }
    for (const QStringList* list : {&m.bank_chain, &m.attributes}) {
        for (const QString& entry : *list) {
            if (!entry.isEmpty()) parts.append(entry);
        }
    }
    for (const QString* text : {&m.product, &m.company}) {
        if (!text->isEmpty()) parts.append(*text);
    }
    return parts.join(u'\n');
}

struct MetadataWriter::Impl {
    Connection db;
    Statement put_instrument;
    Statement set_folder;
    Statement remove_instrument;
    Statement put_product;
    Statement remove_product;
};

MetadataWriter::MetadataWriter(const QString& db_path, int busy_timeout_ms)
    : impl_(std::make_unique<Impl>()) {
    impl_->db = open_existing(db_path, busy_timeout_ms);
    sqlite3* const db = impl_->db.get();
    execute(db, CREATE_INSTRUMENTS, MetadataStep::create_instruments_table);
    execute(db, CREATE_PRODUCTS, MetadataStep::create_products_table);
    impl_->put_instrument = prepare(
        db,
        "INSERT OR REPLACE INTO instrument_metadata (path, file_size, modified, source, name, "
        "author, vendor, comment, bank_chain, attributes, library_folder) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        MetadataStep::prepare_write_instruments);
    impl_->set_folder = prepare(
        db, "UPDATE instrument_metadata SET library_folder = ? WHERE path = ?",
        MetadataStep::prepare_write_instruments);
    impl_->remove_instrument = prepare(db, "DELETE FROM instrument_metadata WHERE path = ?",
                                       MetadataStep::prepare_remove_instruments);
    impl_->put_product = prepare(
        db,
        "INSERT OR REPLACE INTO library_products (folder, file, file_size, modified, name, "
        "company) VALUES (?, ?, ?, ?, ?, ?)",
        MetadataStep::prepare_write_products);
    impl_->remove_product = prepare(db, "DELETE FROM library_products WHERE folder = ?",
                                    MetadataStep::prepare_remove_products);
}

MetadataWriter::~MetadataWriter() {
    if (impl_ && impl_->db && !sqlite3_get_autocommit(impl_->db.get())) {
        // An open batch at an exception is dropped; committed batches stay.
        sqlite3_exec(impl_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void MetadataWriter::visit_file_states(
    const std::function<void(std::string_view, std::int64_t, std::int64_t,
                             const std::string_view*)>& visit) {
    sqlite3* const db = impl_->db.get();
    const Statement s = prepare(
        db, "SELECT path, file_size, modified, library_folder FROM instrument_metadata",
        MetadataStep::read_instruments);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        std::string_view folder;
        const bool has_folder = sqlite3_column_type(s.get(), 3) != SQLITE_NULL;
        if (has_folder) folder = column_text(s.get(), 3);
        visit(column_text(s.get(), 0), sqlite3_column_int64(s.get(), 1),
              sqlite3_column_int64(s.get(), 2), has_folder ? &folder : nullptr);
    }
    if (rc != SQLITE_DONE) fail(db, MetadataStep::read_instruments);
}

std::unordered_map<std::string, StoredProductState> MetadataWriter::read_product_states() {
    std::unordered_map<std::string, StoredProductState> states;
    sqlite3* const db = impl_->db.get();
    const Statement s =
        prepare(db, "SELECT folder, file, file_size, modified FROM library_products",
                MetadataStep::read_products);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        states.emplace(std::string(column_text(s.get(), 0)),
                       StoredProductState{std::string(column_text(s.get(), 1)),
                                          sqlite3_column_int64(s.get(), 2),
                                          sqlite3_column_int64(s.get(), 3)});
    }
    if (rc != SQLITE_DONE) fail(db, MetadataStep::read_products);
    return states;
}

void MetadataWriter::begin() { execute(impl_->db.get(), "BEGIN", MetadataStep::begin_write); }

void MetadataWriter::commit() {
    if (in_transaction()) execute(impl_->db.get(), "COMMIT", MetadataStep::commit);
}

bool MetadataWriter::in_transaction() const { return !sqlite3_get_autocommit(impl_->db.get()); }

void MetadataWriter::put_instrument(std::string_view path, std::int64_t size,
                                    std::int64_t modified, const MetadataReading& reading,
                                    const std::optional<std::string>& library_folder) {
    sqlite3_stmt* const s = impl_->put_instrument.get();
    const InstrumentMetadata& m = reading.instrument;
    int source = 0;
    if (reading.status == ReadStatus::read) {
        source = reading.source == MetadataSource::kontakt2_xml ? 2 : 1;
    }
    bind_view(s, 1, path);
    sqlite3_bind_int64(s, 2, size);
    sqlite3_bind_int64(s, 3, modified);
    sqlite3_bind_int(s, 4, source);
    bind_text(s, 5, m.name);
    bind_text(s, 6, m.author);
    bind_text(s, 7, m.vendor);
    bind_text(s, 8, m.comment);
    bind_text(s, 9, joined(m.bank_chain));
    bind_text(s, 10, joined(m.attributes));
    bind_folder(s, 11, library_folder);
    run(impl_->db.get(), s, MetadataStep::write_instruments);
}

void MetadataWriter::set_library_folder(std::string_view path,
                                        const std::optional<std::string>& library_folder) {
    sqlite3_stmt* const s = impl_->set_folder.get();
    bind_folder(s, 1, library_folder);
    bind_view(s, 2, path);
    run(impl_->db.get(), s, MetadataStep::write_instruments);
}

void MetadataWriter::remove_instrument(std::string_view path) {
    sqlite3_stmt* const s = impl_->remove_instrument.get();
    bind_view(s, 1, path);
    run(impl_->db.get(), s, MetadataStep::remove_instruments);
}

void MetadataWriter::put_product(std::string_view folder, std::string_view file,
                                 std::int64_t size, std::int64_t modified,
                                 const ProductHints& hints) {
    sqlite3_stmt* const s = impl_->put_product.get();
    bind_view(s, 1, folder);
    bind_view(s, 2, file);
    sqlite3_bind_int64(s, 3, size);
    sqlite3_bind_int64(s, 4, modified);
    bind_text(s, 5, hints.name);
    bind_text(s, 6, hints.company);
    run(impl_->db.get(), s, MetadataStep::write_products);
}

void MetadataWriter::remove_product(std::string_view folder) {
    sqlite3_stmt* const s = impl_->remove_product.get();
    bind_view(s, 1, folder);
    run(impl_->db.get(), s, MetadataStep::remove_products);
}

}  // namespace tembrio
