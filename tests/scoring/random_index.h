#pragma once

// Index rows written straight with SQLite, and randomised rows and analyses that hold the
// fast search paths to the plain one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "search/query_analysis.h"

namespace tembrio {
namespace {

// A row as raw bytes; nullopt library is NULL.
struct RawRow {
    std::string name;
    std::string path;
    std::optional<std::string> library;
};

// Writes rows with SQLite directly, so that NULL libraries and arbitrary bytes reach the table.
void write_rows(const QString& db_path, const std::vector<RawRow>& rows) {
    ensure_database(db_path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM sounds", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO sounds (name, path, library) VALUES (?, ?, ?)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (const RawRow& row : rows) {
        sqlite3_bind_text(insert, 1, row.name.data(), int(row.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, row.path.data(), int(row.path.size()), SQLITE_TRANSIENT);
        if (row.library) {
            sqlite3_bind_text(insert, 3, row.library->data(), int(row.library->size()),
                              SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(insert, 3);
        }
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Randomised rows and analyses: mixed case, upper-case letters outside ASCII whose lower case
// differs in length (İ) or is ASCII (the Kelvin sign), Chinese, characters above U+FFFF,
// invalid UTF-8 and NUL bytes, NULL and empty libraries, words joined with and without spaces
// (camel case, letters meeting digits); terms cut from the rows' own search texts, so many lie
// across the separating spaces, at the edges of the fields, or start inside a word.
class RandomIndex {
public:
    explicit RandomIndex(unsigned seed) : rng_(seed) {}

    std::vector<RawRow> rows(std::size_t count) {
        std::vector<RawRow> out;
        for (std::size_t i = 0; i < count; ++i) {
            RawRow row;
            row.name = words(1 + pick(3));
            if (pick(40) == 0) row.name += std::string("\xff\xfe", 2);  // invalid UTF-8
            if (pick(80) == 0) row.name += std::string("a\0b", 3);
            const std::string library = pick(8) == 0 ? std::string("Library") : words(1 + pick(2));
            row.path = (pick(2) ? std::string("D:\\") : std::string("/home/u/")) + library + "\\" +
                       words(pick(2)) + "\\" + row.name + (pick(2) ? ".nki" : ".NKI");
            switch (pick(10)) {
                case 0:
                    row.library = std::nullopt;
                    break;
                case 1:
                    row.library = std::string();
                    break;
                case 2:
                    row.library = words(1);
                    break;
                default:
                    row.library = library;
            }
            out.push_back(std::move(row));
        }
        return out;
    }

    QueryAnalysis analysis(const std::vector<RawRow>& rows) {
        QueryAnalysis a;
        auto term = [&]() -> QString {
            switch (pick(6)) {
                case 0:
                    return QString::fromUtf8(word()).toLower();
                case 1:
                    return QString::fromUtf8(word());  // may hold upper case: never matches
                default:
                    return cut(rows[pick(rows.size())]);
            }
        };
        auto fill = [&](TextSet& set, std::size_t max) {
            for (std::size_t n = pick(max + 1); n > 0; --n) set.insert(term());
        };
        fill(a.exact_phrases, 3);
        fill(a.category_terms, 4);
        fill(a.support_terms, 5);
        fill(a.negative_terms, 3);
        switch (pick(4)) {
            case 0:
                break;
            case 1:
                if (!a.exact_phrases.empty()) a.normalized_query = *a.exact_phrases.begin();
                break;
            default:
                a.normalized_query = term();
        }
        if (pick(3) == 0) a.categories.insert(QStringLiteral("drumkit"));
        if (pick(3) == 0) a.categories.insert(QStringLiteral("strings"));
        a.strict_mode = pick(3) == 0;
        if (pick(30) == 0) a.support_terms.insert(QString());  // the empty term occurs everywhere
        if (pick(30) == 0) a.exact_phrases.insert(QString(QChar(0xD83C)));  // lone surrogate
        return a;
    }

private:
    std::size_t pick(std::size_t n) { return std::size_t(rng_() % n); }

    const char* word() {
        static const char* const WORDS[] = {
            "Epic", "Strings", "LEGATO", "cello", "Violin", "Drum", "Kit", "Drumkit", "Mixwave",
            "Studio", "Drummer", "Kontakt", "8", "Warm", "Pad", "FX", "Synth", "Taiko", "War",
            "Ärger", "ÄÖÜ", "ΣΑΣ", "Σ", "İstanbul", "İ", "\u212Aick", "\u212A", "ẞ", "Ǆemal",
            "ＡＢＣ", "古筝", "琵琶", "女声", "战鼓", "鼓", "😀Bells", "𝐀", "d:", "nki", "a", "Lib",
            "Library", " ", "  ", "-", "_",
            // Caseless blocks and their neighbours: full-width comma, Hangul, half-width kana,
            // full-width Latin (cased), Cyrillic Extended-B (cased, just above Yi).
            "，", "한국", "ｶﾀ", "Ｚ", "\uA640",
            // Word starts inside a word and none at all: camel case, letters and digits, the
            // separators, a term inside a longer word.
            "SynthPad", "TR808", "Vol2", "808Kick", "HARP", "harp", "arp", "Sharp", "Female",
            "male", "ÉtudePad", "ÜBER2", "/", "\\", ".", "合成Pad"};
        return WORDS[pick(sizeof(WORDS) / sizeof(WORDS[0]))];
    }

    std::string words(std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += pick(4) ? " " : "";
            out += word();
        }
        return out;
    }

    // A piece of a row's lower-cased search text, cut at UTF-16 positions.
    QString cut(const RawRow& row) {
        const QString text =
            (QString::fromUtf8(row.name.data(), qsizetype(row.name.size())) + QLatin1Char(' ') +
             QString::fromUtf8(row.path.data(), qsizetype(row.path.size())) + QLatin1Char(' ') +
             (row.library ? QString::fromUtf8(row.library->data(), qsizetype(row.library->size()))
                          : QString()))
                .toLower();
        const qsizetype length = qsizetype(1 + pick(12));
        const qsizetype begin = qsizetype(pick(std::size_t(text.size())));
        return text.mid(begin, length);
    }

    std::mt19937 rng_;
};

}  // namespace
}  // namespace tembrio
