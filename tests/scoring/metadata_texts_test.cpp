// The metadata texts a search joins to its rows: read without a join in the engine, they hold
// for every path exactly the bytes of metadata_search_text over the rows the store's own reader
// gives, whatever the tables hold (rows without a product, products naming nothing, rows of
// files that said nothing, line breaks, text that is no valid UTF-8).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "index/metadata_store.h"
#include "search/index_search.h"

namespace tembrio {
namespace {

// Texts of every kind the tables can hold.
const char* const PARTS[] = {"",          "Strings",       "Warm Pad",   "Warm\nPad",
                             "\n",        "a\n\nb\n",      "古筝",       "Détaché",
                             "İstanbul",  "\xC3\x28",      "\xFF",       "Mixwave Audio",
                             " spaced ",  "Kontakt\nKontaktInstrument", "\xE5\x8F"};

struct RawProduct {
    std::string folder, name, company;
};
struct RawInstrument {
    std::string path;
    int source;
    std::string fields[6];  // name, author, vendor, comment, bank_chain, attributes
    std::optional<std::string> folder;
};

class Raw {
public:
    explicit Raw(const QString& db_path) {
        MetadataWriter make_tables(db_path);  // the tables as the store makes them
        sqlite3_open(db_path.toUtf8().constData(), &db_);
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~Raw() {
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }

    void put(const RawProduct& p) {
        run("INSERT INTO library_products (folder, file, file_size, modified, name, company) "
            "VALUES (?, 'x.nicnt', 1, 1, ?, ?)",
            {p.folder, p.name, p.company});
    }
    void put(const RawInstrument& m) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_,
                                     "INSERT OR IGNORE INTO instrument_metadata (path, file_size, modified, "
                                     "source, name, author, vendor, comment, bank_chain, "
                                     "attributes, library_folder) VALUES (?, 1, 1, ?, ?, ?, ?, ?, "
                                     "?, ?, ?)",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        bind(s, 1, m.path);
        sqlite3_bind_int(s, 2, m.source);
        for (int i = 0; i < 6; ++i) bind(s, 3 + i, m.fields[i]);
        if (m.folder) {
            bind(s, 9, *m.folder);
        } else {
            sqlite3_bind_null(s, 9);
        }
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db_);
        sqlite3_finalize(s);
    }

private:
    static void bind(sqlite3_stmt* s, int i, const std::string& text) {
        sqlite3_bind_text(s, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    void run(const char* sql, const std::vector<std::string>& texts) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), SQLITE_OK);
        for (std::size_t i = 0; i < texts.size(); ++i) bind(s, int(i + 1), texts[i]);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db_);
        sqlite3_finalize(s);
    }
    sqlite3* db_ = nullptr;
};

std::string pick(std::mt19937& rng) { return PARTS[rng() % (sizeof(PARTS) / sizeof(PARTS[0]))]; }

struct Texts {
    std::map<std::string, std::string> by_path;  // path bytes -> metadata_search_text's bytes
};

// What the store's own reader gives, joined as the search text.
Texts reference(const QString& db_path) {
    Texts t;
    visit_metadata_rows(db_path, [&](const MetadataRowView& row) {
        const QByteArray text = metadata_search_text(stored_metadata_from(row)).toUtf8();
        if (!text.isEmpty()) t.by_path[std::string(row.path)] = text.toStdString();
    });
    return t;
}

class MetadataTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_path_ = dir_.filePath(QStringLiteral("sounds.db"));
        ensure_database(db_path_);
    }
    QTemporaryDir dir_;
    QString db_path_;
};

TEST_F(MetadataTextsTest, HoldForEveryPathTheTextTheStoresReaderGives) {
    std::size_t with_text = 0, through_products_only = 0, without = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        QFile::remove(db_path_);
        ensure_database(db_path_);
        std::mt19937 rng(seed);
        std::vector<std::string> folders;
        {
            Raw raw(db_path_);
            for (int f = 0; f < 6; ++f) {
                const std::string folder = "D:\\Lib " + std::to_string(f);
                folders.push_back(folder);
                if (f == 5) continue;  // a folder no product row names
                raw.put(RawProduct{folder, f == 4 ? "" : pick(rng), f == 4 ? "" : pick(rng)});
            }
            for (int i = 0; i < 80; ++i) {
                RawInstrument m;
                // Paths of several libraries in no order, some of them no valid UTF-8.
                m.path = "D:\\Lib " + std::to_string(rng() % 7) + "\\" +
                         std::to_string(rng() % 1000) + (rng() % 9 == 0 ? "\xFE" : "") + ".nki";
                m.source = int(rng() % 3);
                for (std::string& field : m.fields) field = rng() % 3 == 0 ? "" : pick(rng);
                if (rng() % 4 != 0) m.folder = folders[rng() % folders.size()];
                raw.put(m);  // a path given twice keeps its first row (the key refuses it)
            }
        }
        const Texts expected = reference(db_path_);
        const MetadataTexts texts = MetadataTexts::read(db_path_);
        EXPECT_EQ(texts.size(), expected.by_path.size());

        // Every stored path, and paths that only look like them.
        std::vector<std::string> paths;
        visit_metadata_search_rows(db_path_, [&](const MetadataRowView& row) {
            paths.emplace_back(row.path);
            EXPECT_TRUE(row.comment.empty());
        });
        for (int i = 0; i < 7; ++i) {
            paths.push_back("D:\\Lib " + std::to_string(i) + "\\1.nki\\");
            paths.push_back("d:\\Lib " + std::to_string(i) + "\\1.nki");
        }
        for (const std::string& path : paths) {
            const auto found = expected.by_path.find(path);
            const std::string_view text = texts.find(path);
            if (found == expected.by_path.end()) {
                EXPECT_TRUE(text.empty()) << path;
                ++without;
            } else {
                EXPECT_EQ(std::string(text), found->second) << path;
                ++with_text;
            }
        }

        // The same rows as the joined read, field for field but the comment.
        std::vector<StoredMetadata> joined = read_metadata_rows(db_path_);
        std::vector<StoredMetadata> searched;
        visit_metadata_search_rows(db_path_, [&](const MetadataRowView& row) {
            searched.push_back(stored_metadata_from(row));
        });
        for (StoredMetadata& m : joined) {
            m.comment.clear();
            if (!m.product.isEmpty() || !m.company.isEmpty()) {
                through_products_only += m.name.isEmpty() && m.vendor.isEmpty() ? 1 : 0;
            }
        }
        const auto by_path = [](const StoredMetadata& a, const StoredMetadata& b) {
            return a.path < b.path;
        };
        std::sort(joined.begin(), joined.end(), by_path);
        std::sort(searched.begin(), searched.end(), by_path);
        EXPECT_EQ(searched, joined);
    }
    // The cases the tables were filled for did occur.
    EXPECT_GT(with_text, 500u);
    EXPECT_GT(without, 200u);
    EXPECT_GT(through_products_only, 10u);
}

TEST_F(MetadataTextsTest, AreNoneWithoutTablesOrRows) {
    EXPECT_TRUE(MetadataTexts::read(db_path_).empty());
    { MetadataWriter make_tables(db_path_); }
    const MetadataTexts texts = MetadataTexts::read(db_path_);
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(texts.find("D:\\x.nki").empty());
}

// Many texts (more than one block of storage, a table that grows far) are all found.
TEST_F(MetadataTextsTest, FindEveryOneOfManyTexts) {
    {
        Raw raw(db_path_);
        for (int i = 0; i < 20000; ++i) {
            RawInstrument m;
            m.path = "E:\\Libraries\\Pack " + std::to_string(i % 37) + "\\Patch " +
                     std::to_string(i) + ".nki";
            m.source = 1;
            m.fields[0] = "Name " + std::to_string(i);
            m.fields[4] = i % 2 ? "Kontakt\nBank " + std::to_string(i) : "";
            raw.put(m);
        }
        RawInstrument long_one;
        long_one.path = "E:\\Long.nki";
        long_one.source = 1;
        long_one.fields[2] = std::string(600000, 'v');  // longer than a block
        raw.put(long_one);
    }
    const MetadataTexts texts = MetadataTexts::read(db_path_);
    ASSERT_EQ(texts.size(), 20001u);
    for (int i = 0; i < 20000; ++i) {
        const std::string path =
            "E:\\Libraries\\Pack " + std::to_string(i % 37) + "\\Patch " + std::to_string(i) + ".nki";
        const std::string want =
            "Name " + std::to_string(i) + (i % 2 ? "\nKontakt\nBank " + std::to_string(i) : "");
        ASSERT_EQ(std::string(texts.find(path)), want) << path;
    }
    EXPECT_EQ(texts.find("E:\\Long.nki"), std::string(600000, 'v'));
    EXPECT_TRUE(texts.find("E:\\Libraries\\Pack 0\\Patch 20000.nki").empty());
}

}  // namespace
}  // namespace tembrio
