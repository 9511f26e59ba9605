// The metadata text of an entry searched as a field of its own: the plain scoring, the search
// over the database rows and the in-memory index, with metadata on some rows, on none, and
// written to the database by the metadata store.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "index/metadata_store.h"
#include "metadata_rows.h"
#include "random_index.h"
#include "scoring_fixtures.h"
#include "search/index_search.h"
#include "search/memory_index.h"
#include "search/query_analysis.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "search/search_flow.h"

namespace tembrio {
namespace {

using test::GivenAnalysis;
using test::list;
using test::make_analysis;
using test::make_entry;

void expect_same(const SearchOutcome& fast, const SearchOutcome& plain, const char* what) {
    EXPECT_EQ(fast.index_empty, plain.index_empty) << what;
    ASSERT_EQ(fast.precise.size(), plain.precise.size()) << what;
    ASSERT_EQ(fast.broad.size(), plain.broad.size()) << what;
    for (std::size_t i = 0; i < fast.precise.size(); ++i) {
        ASSERT_EQ(fast.precise[i], plain.precise[i]) << what << " precise hit " << i;
    }
    for (std::size_t i = 0; i < fast.broad.size(); ++i) {
        ASSERT_EQ(fast.broad[i], plain.broad[i]) << what << " broad hit " << i;
    }
}

// Random metadata texts: words of the rows' own kind, one field a line.
std::string random_metadata(std::mt19937& rng, const std::vector<RawRow>& rows) {
    static const char* const WORDS[] = {"Strings", "Epic", "Warm Pad", "İstanbul", "古筝",
                                        "SynthPad", "TR808", "Mixwave", "Kontakt 8", "fx",
                                        "Drum Kit", "Σ", "ÄÖÜ", "Cello", "Legato", "\u212Aick"};
    std::string out;
    const std::size_t parts = 1 + rng() % 4;
    for (std::size_t p = 0; p < parts; ++p) {
        if (p > 0) out += '\n';
        if (rng() % 4 == 0) {
            out += rows[rng() % rows.size()].name;  // the words of some row
        } else {
            out += WORDS[rng() % (sizeof(WORDS) / sizeof(WORDS[0]))];
        }
    }
    return out;
}

class MetadataSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_path_ = dir_.filePath(QStringLiteral("sounds.db"));
    }
    QTemporaryDir dir_;
    QString db_path_;
};

// A file whose name and path say nothing of strings, with "Strings" in its metadata.
TEST_F(MetadataSearchTest, AnEntryIsFoundByItsMetadataAndScoredWithThePathsPoints) {
    const QueryAnalysis analysis = make_analysis({.query = "弦乐",
                                                  .categories = {"strings"},
                                                  .category_terms = {"strings", "violin"},
                                                  .support_terms = {"epic", "lush"},
                                                  .negative_terms = {"fx"}});
    const SoundEntry entry = make_entry("Patch 01", R"(D:\Sounds\Vendor X\Patch 01.nki)", "Vendor X");
    EXPECT_FALSE(score_entry(analysis, entry).has_value());
    EXPECT_FALSE(score_entry(analysis, entry, QString()).has_value());

    struct Case {
        const char* metadata;
        int score;
        Bucket bucket;
        QStringList category, support, negative, in_metadata;
    };
    const Case cases[] = {
        // A category term: +8, no placement points, broad (C = 1, S = 0).
        {"Strings", 8, Bucket::broad, list({"strings"}), {}, {}, list({"strings"})},
        // With a support term: +6 and the path's +4; precise (C = 1, S = 1, N = 0).
        {"Epic Strings\nTom", 18, Bucket::precise, list({"strings"}), list({"epic"}), {},
         list({"epic", "strings"})},
        // Two category terms, one negative: 16 - 10, broad.
        {"Violin\nStrings FX", 6, Bucket::broad, list({"strings", "violin"}), {}, list({"fx"}),
         list({"fx", "strings", "violin"})},
        // Terms are bound to word starts here too: "epic" inside "Epicentre" is, "lush" inside
        // "Plush" is not.
        {"Plush Strings\nEpicentre", 18, Bucket::precise, list({"strings"}), list({"epic"}), {},
         list({"epic", "strings"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metadata);
        const std::optional<ScoredResult> hit =
            score_entry(analysis, entry, QString::fromUtf8(c.metadata));
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->score, c.score);
        EXPECT_EQ(hit->bucket, c.bucket);
        EXPECT_EQ(hit->matched_category, c.category);
        EXPECT_EQ(hit->matched_support, c.support);
        EXPECT_EQ(hit->matched_negative, c.negative);
        EXPECT_EQ(hit->matched_metadata, c.in_metadata);
        EXPECT_EQ(hit->name, "Patch 01");
        EXPECT_EQ(hit->library, "Vendor X");
    }
}

TEST_F(MetadataSearchTest, ATermInTheNameEarnsTheNamesPointsAndIsNamedForTheMetadataToo) {
    const QueryAnalysis analysis =
        make_analysis({.query = "warm pad", .exact_phrases = {"warm pad"}, .support_terms = {"warm"}});
    const SoundEntry entry = make_entry("Warm Pad", R"(D:\Lib\Warm Pad.nki)", "Lib");
    const ScoredResult plain = *score_entry(analysis, entry);
    const ScoredResult with = *score_entry(analysis, entry, QStringLiteral("Warm Pad\nNice Co"));
    EXPECT_EQ(with.score, plain.score);  // the name's placement comes first
    EXPECT_EQ(with.matched_phrases, plain.matched_phrases);
    EXPECT_EQ(with.matched_metadata, list({"warm", "warm pad"}));
    EXPECT_TRUE(plain.matched_metadata.isEmpty());

    // A phrase found only in the metadata: 24 and the path's 8.
    const SoundEntry other = make_entry("Patch", R"(D:\Lib\Patch.nki)", "Lib");
    const ScoredResult found = *score_entry(analysis, other, QStringLiteral("Warm Pad"));
    EXPECT_EQ(found.score, 24 + 8 + 6 + 4);
    EXPECT_EQ(found.bucket, Bucket::precise);
    EXPECT_EQ(found.matched_phrases, list({"warm pad", "warm pad"}));
}

TEST_F(MetadataSearchTest, TheBonusRowsLookAtTheSearchTextOnly) {
    const QueryAnalysis analysis =
        make_analysis({.query = "kit", .categories = {"drumkit"}, .category_terms = {"kit"}});
    const SoundEntry entry = make_entry("Kit", R"(D:\Lib\Kit.nki)", "Lib");
    const ScoredResult plain = *score_entry(analysis, entry);
    const ScoredResult with =
        *score_entry(analysis, entry, QStringLiteral("Mixwave\nStudio Drummer\nKontakt 8"));
    EXPECT_EQ(with.score, plain.score);
}

// The three paths agree on random indexes with metadata on random rows, read from the database
// where the store wrote it.
TEST_F(MetadataSearchTest, ThePathsAgreeWithMetadataOnRandomRows) {
    std::size_t metadata_hits = 0;  // hits with a term found in their metadata
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        RandomIndex random(seed);
        std::mt19937 rng(seed * 7919u);
        const std::vector<RawRow> rows = random.rows(60);
        write_rows(db_path_, rows);
        const std::vector<SoundEntry> entries = read_sounds(db_path_);
        ASSERT_EQ(entries.size(), rows.size());

        std::vector<StoredMetadata> stored;
        std::vector<std::string> texts(rows.size());
        std::vector<QString> plain_texts(rows.size());
        std::vector<RawRow> metadata_rows;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rng() % 2 != 0) continue;
            const std::string text = random_metadata(rng, rows);
            const QStringList lines = QString::fromUtf8(text.data(), qsizetype(text.size()))
                                          .split(u'\n');
            // The first line as the own name, the rest as tags.
            StoredMetadata m = metadata_for(entries[i].path, "", "", "", {}, lines.mid(1));
            m.name = lines[0];
            stored.push_back(m);
            metadata_rows.push_back({text, rows[i].path, std::nullopt});
        }
        write_metadata(db_path_, stored);
        const std::vector<StoredMetadata> read_back = read_metadata_rows(db_path_);
        for (const StoredMetadata& m : read_back) {
            // Keyed by the stored bytes: a path that is no valid UTF-8 has no metadata row.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (rows[i].path == m.path.toStdString()) {
                    plain_texts[i] = metadata_search_text(m);
                    const QByteArray bytes = plain_texts[i].toUtf8();
                    texts[i].assign(bytes.constData(), std::size_t(bytes.size()));
                }
            }
        }
        const auto index = MemoryIndex::load(db_path_);
        const auto given = MemoryIndex::from_rows(
            [&] {
                std::vector<SoundRowView> views;
                for (const RawRow& r : rows) {
                    views.push_back({r.name, r.path, r.library ? std::string_view(*r.library)
                                                               : std::string_view(),
                                     !r.library.has_value()});
                }
                return views;
            }(),
            texts);
        for (int a = 0; a < 25; ++a) {
            // Terms cut from the metadata texts as well as from the rows.
            std::vector<RawRow> sources = rows;
            sources.insert(sources.end(), metadata_rows.begin(), metadata_rows.end());
            const QueryAnalysis analysis = random.analysis(sources);
            const SearchOutcome plain = rank_entries(analysis, entries, plain_texts);
            expect_same(search_index(db_path_, analysis), plain, "rows");
            expect_same(index->search_all(analysis), plain, "memory");
            expect_same(given->search_all(analysis), plain, "given rows");
            for (const auto* hits : {&plain.precise, &plain.broad}) {
                for (const ScoredResult& r : *hits) metadata_hits += r.matched_metadata.isEmpty() ? 0 : 1;
            }
        }
    }
    EXPECT_GT(metadata_hits, 100u);
}

// A metadata line with the bytes of a name (the row's own, an earlier row's) counts as that
// line does, not as the name: a term bound to a word start only where a word starts, and a
// line that differs from a name in case or length is a line of its own.
TEST_F(MetadataSearchTest, ALineThatIsANameCountsAsALine) {
    struct Given {
        const char* name;
        const char* metadata;
    };
    const Given given[] = {
        {"Plush Strings", "Plush Strings\nVendor"},             // its own name
        {"SynthPad Epic", "Plush Strings"},                     // an earlier row's name
        {"Patch 03", "Violin Lush FX\nplush strings"},          // a later row's; another case
        {"Violin Lush FX", "Violin Lush FX 2\nSynthPad Epic"},  // longer than a name; earlier
        {"İstanbul Cello", "İstanbul Cello\nÄÖÜ Pad"},          // lower-cased apart
        {"Pad", ""},
    };
    std::vector<SoundEntry> entries;
    std::vector<std::string> names, paths, texts;
    std::vector<QString> plain_texts;
    for (const Given& g : given) {
        names.emplace_back(g.name);
        paths.push_back(std::string(R"(D:\Lib\)") + g.name + ".nki");
        texts.emplace_back(g.metadata);
        plain_texts.push_back(QString::fromUtf8(g.metadata));
        entries.push_back(make_entry(g.name, paths.back().c_str(), "Lib"));
    }
    std::vector<SoundRowView> views;
    for (std::size_t i = 0; i < names.size(); ++i) {
        views.push_back({names[i], paths[i], "Lib", false});
    }
    const auto index = MemoryIndex::from_rows(views, texts);

    struct Case {
        GivenAnalysis analysis;
        const char* name;         // a hit
        QStringList in_metadata;  // its terms found in the metadata
    };
    const Case cases[] = {
        // "lush" lies inside "Plush", where no word starts: not in the metadata of either row
        // whose line is that name.
        {{.query = "lush strings", .category_terms = {"strings"}, .support_terms = {"lush"}},
         "Plush Strings",
         list({"strings"})},
        {{.query = "lush strings", .category_terms = {"strings"}, .support_terms = {"lush"}},
         "SynthPad Epic",
         list({"strings"})},
        {{.query = "lush strings", .category_terms = {"strings"}, .support_terms = {"lush"}},
         "Patch 03",
         list({"lush", "strings"})},
        // "pad" starts a word inside "SynthPad"; "öü" is bound to nothing.
        {{.query = "pad", .category_terms = {"pad"}, .support_terms = {"epic", "öü"}},
         "Violin Lush FX",
         list({"epic", "pad"})},
        {{.query = "pad", .category_terms = {"pad"}, .support_terms = {"epic", "öü"}},
         "İstanbul Cello",
         list({"pad", "öü"})},
        // A word starts after "İ", which is no ASCII letter.
        {{.query = "cello", .category_terms = {"cello"}, .exact_phrases = {"stanbul cello"}},
         "İstanbul Cello",
         list({"cello", "stanbul cello"})},
        {{.query = "fx 2", .exact_phrases = {"fx 2", "lush fx"}, .negative_terms = {"fx"}},
         "Violin Lush FX",
         list({"fx", "fx 2", "lush fx"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.analysis.query) + " / " + c.name);
        const QueryAnalysis analysis = make_analysis(c.analysis);
        const SearchOutcome plain = rank_entries(analysis, entries, plain_texts);
        expect_same(index->search_all(analysis), plain, "memory");
        std::optional<ScoredResult> hit;
        for (const auto* hits : {&plain.precise, &plain.broad}) {
            for (const ScoredResult& r : *hits) {
                if (r.name == QString::fromUtf8(c.name)) hit = r;
            }
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->matched_metadata, c.in_metadata);
    }
}

// An index with metadata for none of its rows (the tables there, with rows for other paths)
// ranks exactly as one without.
TEST_F(MetadataSearchTest, MetadataForNoRowRanksAsBefore) {
    for (unsigned seed = 100; seed < 110; ++seed) {
        SCOPED_TRACE(seed);
        RandomIndex random(seed);
        const std::vector<RawRow> rows = random.rows(50);
        write_rows(db_path_, rows);
        const std::vector<SoundEntry> entries = read_sounds(db_path_);
        const auto before = MemoryIndex::load(db_path_);
        write_metadata(db_path_, {metadata_for(QStringLiteral("D:\\elsewhere\\x.nki"), "Strings",
                                               "Epic", "", {}, list({"Warm Pad"}), "P", "C")});
        const auto after = MemoryIndex::load(db_path_);
        const std::vector<QString> none(entries.size());
        for (int a = 0; a < 25; ++a) {
            const QueryAnalysis analysis = random.analysis(rows);
            const SearchOutcome plain = rank_entries(analysis, entries);
            expect_same(rank_entries(analysis, entries, none), plain, "empty texts");
            expect_same(search_index(db_path_, analysis), plain, "rows");
            expect_same(before->search_all(analysis), plain, "memory before");
            expect_same(after->search_all(analysis), plain, "memory after");
        }
    }
}

// The whole way from the store: "弦乐" finds a file by its vendor and tags.
TEST_F(MetadataSearchTest, TheChineseQueryFindsAnEntryByItsStoredMetadata) {
    ensure_database(db_path_);
    replace_sounds(db_path_, {make_entry("Patch 01", R"(D:\Sounds\Vendor X\Patch 01.nki)", "Vendor X"),
                              make_entry("Patch 02", R"(D:\Sounds\Vendor X\Patch 02.nki)", "Vendor X")});
    write_metadata(db_path_, {metadata_for(QStringLiteral(R"(D:\Sounds\Vendor X\Patch 01.nki)"),
                                           "Patch 01", "Great Strings Co", "Ann",
                                           list({"Orchestral", "Strings"}), {})});
    const SearchDictionary builtin =
        load_search_dictionary(dir_.filePath(QStringLiteral("no_terms.json")));
    const QueryAnalysis analysis = analyze_query(QStringLiteral("弦乐"), *builtin.dictionary);
    ASSERT_TRUE(analysis.category_terms.count(QStringLiteral("strings")) > 0);
    const SearchOutcome rows = search_index(db_path_, analysis);
    const SearchOutcome memory = MemoryIndex::load(db_path_)->search_all(analysis);
    expect_same(memory, rows, "memory");
    const std::vector<ScoredResult>& all = rows.precise.empty() ? rows.broad : rows.precise;
    ASSERT_EQ(rows.precise.size() + rows.broad.size(), 1u);
    EXPECT_EQ(all[0].name, "Patch 01");
    EXPECT_TRUE(all[0].matched_metadata.contains(QStringLiteral("strings")));
    EXPECT_TRUE(all[0].matched_category.contains(QStringLiteral("strings")));
    const std::optional<ScoredResult> expected =
        score_entry(analysis, read_sounds(db_path_)[0],
                    metadata_search_text(read_metadata_rows(db_path_)[0]));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(all[0], *expected);
}

}  // namespace
}  // namespace tembrio
