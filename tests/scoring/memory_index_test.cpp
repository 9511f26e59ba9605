// The in-memory index against the plain path, rank_entries over read_sounds, on databases
// written row by row with SQLite.
#include "search/memory_index.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "index/index_database.h"
#include "random_index.h"
#include "scoring_fixtures.h"
#include "search/presets.h"
#include "search/related_results.h"

namespace tembrio {
namespace {

using test::make_analysis;

void expect_same(const std::vector<ScoredResult>& fast, const std::vector<ScoredResult>& plain,
                 const char* list_name) {
    ASSERT_EQ(fast.size(), plain.size()) << list_name;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i], plain[i]) << list_name << " hit " << i;
    }
}

void expect_same_outcome(const MemoryIndex& index, const std::vector<SoundEntry>& entries,
                         const QueryAnalysis& analysis) {
    const SearchOutcome fast = index.search_all(analysis);
    const SearchOutcome plain = rank_entries(analysis, entries);
    EXPECT_EQ(fast.index_empty, plain.index_empty);
    expect_same(fast.precise, plain.precise, "precise");
    expect_same(fast.broad, plain.broad, "broad");
}

class MemoryIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_path_ = dir_.filePath(QStringLiteral("sounds.db"));
    }
    // Writes the rows and loads them both ways.
    void load(const std::vector<RawRow>& rows) {
        write_rows(db_path_, rows);
        entries_ = read_sounds(db_path_);
        index_ = MemoryIndex::load(db_path_);
        ASSERT_EQ(index_->size(), entries_.size());
    }
    void expect_same_as_plain(const QueryAnalysis& analysis) {
        expect_same_outcome(*index_, entries_, analysis);
    }
    QTemporaryDir dir_;
    QString db_path_;
    std::vector<SoundEntry> entries_;
    std::shared_ptr<const MemoryIndex> index_;
};

TEST_F(MemoryIndexTest, WorkedExample) {
    ensure_database(db_path_);
    replace_sounds(db_path_, test::worked_example_entries());
    const auto index = MemoryIndex::load(db_path_);
    const SearchOutcome outcome = index->search_all(test::worked_example_analysis());
    ASSERT_EQ(outcome.precise.size(), 2u);
    ASSERT_EQ(outcome.broad.size(), 1u);
    EXPECT_EQ(outcome.precise[0].name, "Epic Strings Legato");
    EXPECT_EQ(outcome.precise[0].score, 69);
    EXPECT_EQ(outcome.precise[0].matched_phrases, test::list({"epic strings", "epic strings"}));
    EXPECT_EQ(outcome.precise[0].matched_support, test::list({"cinematic", "epic"}));
    EXPECT_EQ(outcome.precise[1].name, "Cello Sustain");
    EXPECT_EQ(outcome.precise[1].score, 21);
    EXPECT_EQ(outcome.broad[0].name, "Violin Strings FX");
    EXPECT_EQ(outcome.broad[0].score, 6);
    EXPECT_EQ(outcome.broad[0].matched_negative, test::list({"fx"}));
    expect_same_outcome(*index, read_sounds(db_path_), test::worked_example_analysis());
}

TEST_F(MemoryIndexTest, EmptyIndexIsReportedAndAMissingTableThrows) {
    EXPECT_THROW(MemoryIndex::load(db_path_), DatabaseError);  // no table
    ensure_database(db_path_);
    const SearchAnswer answer = MemoryIndex::load(db_path_)->search(make_analysis({.query = "a"}));
    EXPECT_TRUE(answer.index_empty);
    EXPECT_EQ(answer.hits.precise_count + answer.hits.broad_count, 0u);
}

// Every piece of a few rows' search texts as a term, alone and with a long phrase that makes
// every row read its folders and names to the end: terms inside the name, the folder, the
// file part and the library, and across each edge between them.
TEST_F(MemoryIndexTest, EveryPieceOfTheSearchTextIsFoundWhereThePlainPathFindsIt) {
    const std::vector<RawRow> rows = {
        {"Epic Strings", R"(D:\Lib\Epic\Epic Strings.nki)", std::string("Epic Lib")},
        {"SynthPad", "/home/u/Pads/Warm/SynthPad.NKI", std::string("Pads")},
        {"Ärger İx", R"(D:\Ä\ÄB\Ärger İx.nki)", std::string("ÄLib")},
        {"古筝 Pad", R"(D:\中国\古筝\古筝 Pad.nki)", std::nullopt},
        {"Other", R"(D:\Lib\Epic\Different File.nki)", std::string()},
        {"NoFolder", "NoFolder.nki", std::string("Lib")},
        {"Bad\xff", "D:\\Lib\\Bad\xff.nki", std::string("Lib")},
        {"x", R"(D:\a\x.nki)", std::string("L")},
    };
    load(rows);
    std::vector<QString> pieces;
    for (const SoundEntry& e : entries_) {
        const QString text = (e.name + ' ' + e.path + ' ' + e.library).toLower();
        for (qsizetype begin = 0; begin < text.size(); ++begin) {
            for (qsizetype length = 1; length <= 14 && begin + length <= text.size(); ++length) {
                pieces.push_back(text.mid(begin, length));
            }
        }
    }
    ASSERT_GT(pieces.size(), 1000u);
    for (const QString& piece : pieces) {
        SCOPED_TRACE(piece.toStdString());
        QueryAnalysis alone;
        alone.support_terms.insert(piece);
        expect_same_as_plain(alone);
        QueryAnalysis with_long_phrase;
        with_long_phrase.normalized_query =
            QStringLiteral("a phrase far longer than any folder or name here");
        with_long_phrase.negative_terms.insert(piece);
        with_long_phrase.category_terms.insert(piece.left(2));
        expect_same_as_plain(with_long_phrase);
        if (HasFatalFailure()) return;
    }
}

TEST_F(MemoryIndexTest, SameResultsAsThePlainPathOnRandomIndexes) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        RandomIndex random(seed);
        const std::vector<RawRow> rows = random.rows(400);
        load(rows);
        for (int i = 0; i < 40; ++i) {
            const QueryAnalysis analysis = random.analysis(rows);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " analysis " << i);
            expect_same_as_plain(analysis);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(MemoryIndexTest, AFirstScreenIsTheStartOfTheFullListsWithFullCounts) {
    RandomIndex random(5);
    const std::vector<RawRow> rows = random.rows(600);
    load(rows);
    std::size_t cut_lists = 0;
    for (int i = 0; i < 40; ++i) {
        const QueryAnalysis analysis = random.analysis(rows);
        const SearchOutcome full = rank_entries(analysis, entries_);
        for (std::size_t limit : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
            const SearchAnswer answer = index_->search(analysis, limit);
            ASSERT_EQ(answer.hits.precise_count, full.precise.size());
            ASSERT_EQ(answer.hits.broad_count, full.broad.size());
            const std::size_t p = std::min(limit, full.precise.size());
            const std::size_t b = std::min(limit, full.broad.size());
            expect_same(answer.hits.precise,
                        std::vector<ScoredResult>(full.precise.begin(), full.precise.begin() + p),
                        "precise");
            expect_same(answer.hits.broad,
                        std::vector<ScoredResult>(full.broad.begin(), full.broad.begin() + b),
                        "broad");
            cut_lists += (p < full.precise.size()) + (b < full.broad.size());
        }
    }
    EXPECT_GT(cut_lists, 40u);  // the limit did cut lists
}

// The hits a ranked search hands out from `from` on, at most `first`, as ScoredResults.
std::vector<ScoredResult> handed_out(const RankedSearch& ranked, Bucket bucket, std::size_t from,
                                     std::size_t first) {
    std::vector<ScoredResult> out;
    const std::vector<QString>& texts = ranked.terms().texts();
    const auto list = [&](const std::vector<std::uint32_t>* ids) {
        QStringList l;
        for (std::uint32_t id : *ids) l.append(texts[id]);
        return l;
    };
    ranked.for_each_hit(bucket, from, first, [&](const HitView& hit) {
        ScoredResult r;
        r.name = text_from_utf8(hit.name);
        r.path = text_from_utf8(std::string(hit.path_head) + std::string(hit.path_tail));
        r.library = shown_library(text_from_utf8(hit.library));
        r.score = hit.score;
        r.bucket = hit.bucket;
        r.matched_phrases = list(hit.phrases);
        r.matched_category = list(hit.category);
        r.matched_support = list(hit.support);
        r.matched_negative = list(hit.negative);
        r.matched_metadata = list(hit.metadata);
        out.push_back(std::move(r));
    });
    return out;
}

// The related ranking, scored beside the ordinary one, keeps what related_results keeps in the
// same order, over rows that repeat a path and name (also as invalid UTF-8 that decodes
// alike), whether the hits are put in order at once or as they are handed out.
TEST_F(MemoryIndexTest, TheRelatedRankingLeavesOutWhatTheOrdinaryListsHold) {
    RandomIndex random(23);
    std::vector<RawRow> rows = random.rows(500);
    for (std::size_t i = 0; i < 60; ++i) {
        RawRow twin = rows[i * 7];
        twin.library = (i % 3 == 0) ? std::optional<std::string>() : std::string("Other");
        rows.push_back(twin);
    }
    rows.push_back({"Bad\xff", "D:\\Lib\\Bad\xff.nki", std::string("Lib")});
    rows.push_back({"Bad\xfe", "D:\\Lib\\Bad\xfe.nki", std::string("Other Lib")});
    rows.push_back({"Bad\xff", "D:\\Lib\\Bad\xfe.nki", std::string("Lib")});
    load(rows);
    std::size_t related_hits = 0;
    std::size_t left_out = 0;
    for (int i = 0; i < 60; ++i) {
        const QueryAnalysis analysis = random.analysis(rows);
        QueryAnalysis extended = analysis;
        // The extended analysis has more terms, as the vocabulary's extension gives.
        const QueryAnalysis more = random.analysis(rows);
        extended.support_terms.insert(more.support_terms.begin(), more.support_terms.end());
        extended.category_terms.insert(more.category_terms.begin(), more.category_terms.end());
        if (i % 4 == 0) extended = more;
        const SearchOutcome ordinary = rank_entries(analysis, entries_);
        const SearchOutcome widened = rank_entries(extended, entries_);
        const std::vector<RelatedResult> expected = related_results(analysis, ordinary, widened);
        std::vector<ScoredResult> expected_hits;
        for (const RelatedResult& r : expected) expected_hits.push_back(r.hit);
        left_out += widened.precise.size() + widened.broad.size() - expected.size();
        related_hits += expected.size();
        for (const std::size_t ordered_first : {std::size_t(0), std::size_t(3), SIZE_MAX}) {
            const MemoryIndex::RankedPair pair =
                index_->rank_with_related(analysis, extended, SIZE_MAX, {}, ordered_first);
            ASSERT_EQ(pair.ordinary->precise_count(), ordinary.precise.size());
            ASSERT_EQ(pair.ordinary->broad_count(), ordinary.broad.size());
            expect_same(handed_out(*pair.ordinary, Bucket::precise, 0, SIZE_MAX), ordinary.precise,
                        "precise");
            // Handed out in two pieces: the second starts where the first ended.
            std::vector<ScoredResult> broad = handed_out(*pair.ordinary, Bucket::broad, 0, 5);
            for (ScoredResult& r : handed_out(*pair.ordinary, Bucket::broad, 5, SIZE_MAX)) {
                broad.push_back(std::move(r));
            }
            expect_same(broad, ordinary.broad, "broad");
            std::vector<ScoredResult> related =
                handed_out(*pair.related, Bucket::precise, 0, SIZE_MAX);
            for (ScoredResult& r : handed_out(*pair.related, Bucket::broad, 0, SIZE_MAX)) {
                related.push_back(std::move(r));
            }
            expect_same(related, expected_hits, "related");
        }
    }
    EXPECT_GT(related_hits, 100u);  // related lists were compared, not only empty ones
    EXPECT_GT(left_out, 100u);      // and hits of the ordinary lists were left out of them
}

TEST_F(MemoryIndexTest, ACancelStopsBothRankingsOfAPair) {
    RandomIndex random(31);
    const std::vector<RawRow> rows = random.rows(300);
    load(rows);
    const QueryAnalysis analysis = random.analysis(rows);
    std::atomic<int> asked{0};
    const MemoryIndex::RankedPair pair =
        index_->rank_with_related(analysis, analysis, SIZE_MAX, [&] { return ++asked > 2; });
    EXPECT_TRUE(pair.ordinary->cancelled());
    EXPECT_TRUE(pair.related->cancelled());
    EXPECT_EQ(pair.ordinary->precise_count() + pair.ordinary->broad_count(), 0u);
    EXPECT_EQ(pair.related->precise_count() + pair.related->broad_count(), 0u);
}

TEST_F(MemoryIndexTest, SameResultsAsThePlainPathForEveryPreset) {
    RandomIndex random(99);
    std::vector<RawRow> rows = random.rows(300);
    const char* const NAMED[][3] = {
        {"Mixwave Drum Kit", R"(D:\Mixwave\Drums\Mixwave Drum Kit.nki)", "Mixwave"},
        {"Studio Drummer Kit", R"(D:\Studio Drummer\Studio Drummer Kit.nki)", "Studio Drummer"},
        {"Taiko Ensemble", R"(D:\Epic\Taiko Ensemble.nki)", "Epic Drums"},
        {"Warm Strings Legato", R"(D:\Strings\Warm Strings Legato.nki)", "Strings"},
        {"Solo Female Breathy", R"(D:\Voices\Solo Female Breathy.nki)", "Voices"},
        {"古筝 Guzheng", R"(D:\中国\古筝 Guzheng.nki)", "中国"},
        {"Distorted Guitar Crunch", R"(D:\Guitars\Distorted Guitar Crunch.nki)", "Guitars"},
        {"Grand Piano Felt", R"(D:\Kontakt 8\Grand Piano Felt.nki)", "Pianos"},
    };
    for (const auto& r : NAMED) rows.push_back({r[0], r[1], std::string(r[2])});
    load(rows);
    std::size_t presets = 0;
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) {
            SCOPED_TRACE(preset.toStdString());
            expect_same_as_plain(analyze_query(preset));
            ++presets;
        }
    }
    EXPECT_EQ(presets, 32u);
}

// Many rows, so that the search looks at the cancel check several times.
std::vector<SoundEntry> many_entries(int count) {
    std::vector<SoundEntry> out;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Pad %1").arg(i);
        out.push_back({name, QStringLiteral("D:\\Pads\\%1\\%2.nki").arg(i % 50).arg(name),
                       QStringLiteral("Pads")});
    }
    return out;
}

TEST_F(MemoryIndexTest, ACancelStopsTheScoringLoopAndLeavesNoHits) {
    ensure_database(db_path_);
    replace_sounds(db_path_, many_entries(20000));
    const auto index = MemoryIndex::load(db_path_);
    const QueryAnalysis analysis = make_analysis({.support_terms = {"pad"}});

    int asked = 0;
    const SearchAnswer whole = index->search(analysis, SIZE_MAX, [&] {
        ++asked;
        return false;
    });
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.hits.broad_count, 20000u);
    EXPECT_GE(asked, 5);  // looked at within the loop over the rows, not only around it

    int calls = 0;
    const SearchAnswer stopped = index->search(analysis, SIZE_MAX, [&] { return ++calls == 3; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(calls, 3);  // stopped at the check that said so
    EXPECT_EQ(stopped.hits.precise_count + stopped.hits.broad_count, 0u);
    EXPECT_TRUE(stopped.hits.precise.empty());
    EXPECT_TRUE(stopped.hits.broad.empty());

    const SearchAnswer at_once = index->search(analysis, SIZE_MAX, [] { return true; });
    EXPECT_TRUE(at_once.cancelled);
}

TEST_F(MemoryIndexTest, TheStoreLoadsOnceAndAReloadSeesANewScan) {
    ensure_database(db_path_);
    replace_sounds(db_path_, many_entries(10));
    MemoryIndexStore store(db_path_);
    EXPECT_EQ(store.held(), nullptr);
    const auto first = store.get();
    EXPECT_EQ(store.get(), first);
    EXPECT_EQ(first->size(), 10u);

    replace_sounds(db_path_, many_entries(3));
    EXPECT_EQ(store.get()->size(), 10u);  // held until reloaded
    const auto second = store.reload();
    EXPECT_EQ(second->size(), 3u);
    EXPECT_EQ(store.get(), second);
    EXPECT_EQ(first->size(), 10u);  // a search that holds the old one keeps it whole
    const QueryAnalysis analysis = make_analysis({.support_terms = {"pad"}});
    EXPECT_EQ(first->search(analysis).hits.broad_count, 10u);

    store.drop();
    EXPECT_EQ(store.held(), nullptr);
    EXPECT_EQ(store.get()->size(), 3u);
}

TEST_F(MemoryIndexTest, AFailedReloadKeepsTheIndexHeld) {
    ensure_database(db_path_);
    replace_sounds(db_path_, many_entries(4));
    MemoryIndexStore store(db_path_);
    const auto held = store.get();
    ASSERT_TRUE(QFile::remove(db_path_));
    ASSERT_TRUE(QDir().mkdir(db_path_));  // no database any more
    EXPECT_THROW(store.reload(), DatabaseError);
    EXPECT_EQ(store.get(), held);
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

// An index large enough to be scored in parts on several threads gives the same lists, and a
// cancel stops every part.
TEST_F(MemoryIndexTest, AnIndexScoredInPartsGivesTheSameResults) {
    RandomIndex random(17);
    const std::vector<RawRow> rows = random.rows(120000);
    load(rows);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expect_same_as_plain(random.analysis(rows));
        if (HasFatalFailure()) return;
    }
    int calls = 0;
    const SearchAnswer stopped =
        index_->search(make_analysis({.support_terms = {"a"}}), SIZE_MAX, [&] { return ++calls == 4; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.hits.precise_count + stopped.hits.broad_count, 0u);
}

}  // namespace
}  // namespace tembrio
