// The ranked view's first screen is the start of its whole list: rank_first gives exactly the
// first hits of rank_run's ranking, with the same relevance to the last bit, over generated
// libraries with metadata, tricky texts and repeated paths, for every preset and random queries.
#include <gtest/gtest.h>

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/sound_index_generator.h"
#include "search/memory_index.h"
#include "search/presets.h"
#include "search/ranked_union.h"
#include "search/related_results.h"
#include "search/search_flow.h"

namespace tembrio {
namespace {

// The rows of an index as the database hands them out, with the metadata text of each.
struct Rows {
    std::vector<std::string> names, paths, libraries;
    std::vector<bool> null_library;
    std::vector<std::string> metadata;

    void add(std::string name, std::string path, std::string library, bool null = false,
             std::string meta = {}) {
        names.push_back(std::move(name));
        paths.push_back(std::move(path));
        libraries.push_back(std::move(library));
        null_library.push_back(null);
        metadata.push_back(std::move(meta));
    }

    std::shared_ptr<const MemoryIndex> index() const {
        std::vector<SoundRowView> views;
        for (std::size_t i = 0; i < names.size(); ++i) {
            views.push_back({names[i], paths[i], libraries[i], bool(null_library[i])});
        }
        return MemoryIndex::from_rows(views, metadata);
    }
};

// A generated collection (libraries of real instrument words, Chinese names among them), with
// metadata on some rows (its own name, tags of other instruments), and rows that test the edges:
// a NULL and an empty library (shown as "Library"), a library the path does not hold, a path
// without folders, invalid UTF-8, upper case outside ASCII, and a path and name given twice.
Rows generated_rows(std::size_t count, unsigned seed) {
    Rows rows;
    std::mt19937 random(seed);
    const char* tags[] = {"Warm",  "Flute", "Strings", "Guzheng", "Soft",  "Epic",  "Bass",
                          "Choir", "Pad",   "古筝",    "女声",    "Drums", "Piano", "Legato"};
    for (const SoundEntry& e : bench::generate_sound_index(count)) {
        std::string meta;
        switch (random() % 4) {
            case 0:
                meta = e.name.toStdString() + "\nVendor " + std::to_string(random() % 5) + "\n" +
                       tags[random() % std::size(tags)];
                break;
            case 1:
                meta = std::string(tags[random() % std::size(tags)]) + "\n" +
                       tags[random() % std::size(tags)];
                break;
            default:
                break;
        }
        rows.add(e.name.toStdString(), e.path.toStdString(), e.library.toStdString(), false, meta);
    }
    rows.add("Guzheng Soft", "D:\\Lib\\Guzheng Soft.nki", "", true);
    rows.add("Warm Pad", "D:\\Library\\Pads\\Warm Pad.nki", "");
    rows.add("Cello Legato", "E:\\Other\\Strings\\Cello Legato.nki", "Cinematic Strings");
    rows.add("Erhu Solo", "Erhu Solo.nki", "Ethnic");
    rows.add("Guzheng \xff Bad", "D:\\Ethnic\\Guzheng \xff Bad.nki", "Ethnic");
    rows.add("ÉPIC Strings", "D:\\ÉPIC Strings\\Ensemble\\ÉPIC Strings.nki", "ÉPIC Strings");
    rows.add("Soft Piano", "D:\\Keys\\Soft Piano.nki", "Keys", false, "Soft Piano\nFelt");
    rows.add("Soft Piano", "D:\\Keys\\Soft Piano.nki", "Keys");  // the same path and name again
    return rows;
}

RankedRun run_for(const std::shared_ptr<const MemoryIndex>& index, const QString& query) {
    RankedRun run;
    run.analysis = analyze_query(query, builtin_dictionary());
    run.extended_dictionary = extended_dictionary_for(builtin_dictionary());
    run.extended_analysis = related_analysis(query, *run.extended_dictionary, related_vocabulary());
    MemoryIndex::RankedPair pair = index->rank_with_related(run.analysis, run.extended_analysis,
                                                            SIZE_MAX, {}, FIRST_SCREEN_HITS);
    run.ordinary = std::move(pair.ordinary);
    run.related = std::move(pair.related);
    return run;
}

QString identity(const RankedHit& hit) { return hit.hit->path + QChar(0) + hit.hit->name; }

// `first` is the start of `whole`: the same hits, lists, relevance, best scores, features and
// the related list's extended terms.
void expect_start_of(const RelevanceRanking& whole, const RelevanceRanking& first,
                     std::size_t count) {
    ASSERT_EQ(first.hits.size(), std::min(count, whole.hits.size()));
    for (std::size_t i = 0; i < first.hits.size(); ++i) {
        const RankedHit& a = whole.hits[i];
        const RankedHit& b = first.hits[i];
        SCOPED_TRACE(testing::Message() << "place " << i << ": " << a.hit->name.toStdString());
        ASSERT_EQ(identity(a), identity(b)) << b.hit->name.toStdString();
        EXPECT_EQ(a.list, b.list);
        EXPECT_EQ(a.relevance, b.relevance);  // bit for bit
        EXPECT_EQ(a.best_score, b.best_score);
        EXPECT_EQ(a.hit->score, b.hit->score);
        EXPECT_EQ(a.hit->matched_metadata, b.hit->matched_metadata);
        EXPECT_EQ(a.features(*whole.query).values, b.features(*first.query).values);
        const QStringList* ta = whole.extended_terms(a);
        const QStringList* tb = first.extended_terms(b);
        ASSERT_EQ(ta == nullptr, tb == nullptr);
        if (ta != nullptr) {
            EXPECT_EQ(*ta, *tb);
        }
    }
}

std::vector<QString> queries(unsigned seed, int random_count) {
    std::vector<QString> out;
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) out.push_back(preset);
    }
    for (const char* q : {"warm pad", "erhu", "guzheng", "钢琴 柔和", "epic drums", "温暖的大提琴",
                          "soft piano", "bass", "library", "弦乐 -staccato"}) {
        out.push_back(QString::fromUtf8(q));
    }
    const char* words[] = {"violin", "cello",  "古筝",  "女声",   "pad",   "warm",
                           "bass",   "guitar", "flute", "soft",   "epic",  "drums",
                           "choir",  "legato", "二胡",  "合成器", "piano", "staccato"};
    std::mt19937 random(seed);
    for (int i = 0; i < random_count; ++i) {
        QString q;
        for (int w = 0, n = 1 + int(random() % 3); w < n; ++w) {
            if (w > 0) q += QLatin1Char(' ');
            q += QString::fromUtf8(words[random() % std::size(words)]);
        }
        out.push_back(q);
    }
    return out;
}

TEST(RankFirst, IsTheStartOfTheWholeRankingForEveryPresetAndRandomQueries) {
    const Rows rows = generated_rows(6000, 28);
    const auto index = rows.index();
    std::size_t related_seen = 0, metadata_seen = 0;
    for (const QString& query : queries(2028, 40)) {
        SCOPED_TRACE(query.toStdString());
        const RankedRun run = run_for(index, query);
        ASSERT_TRUE(run.ordinary && run.related);
        const auto whole = rank_run(run);
        ASSERT_NE(whole, nullptr);
        for (const std::size_t count : {std::size_t(1), std::size_t(37), FIRST_SCREEN_HITS}) {
            SCOPED_TRACE(count);
            const auto first = rank_first(run, count);
            ASSERT_NE(first, nullptr);
            expect_start_of(*whole, *first, count);
        }
        for (std::size_t i = 0; i < std::min(whole->hits.size(), FIRST_SCREEN_HITS); ++i) {
            related_seen += whole->hits[i].list == ResultList::related ? 1 : 0;
            metadata_seen += whole->hits[i].hit->matched_metadata.isEmpty() ? 0 : 1;
        }
    }
    // The fixture reaches the cases that matter: related hits and metadata among the first.
    EXPECT_GT(related_seen, 0u);
    EXPECT_GT(metadata_seen, 0u);
}

// A union of tens of thousands of hits is ranked in parts on several threads, which share the
// matches of the texts they meet.
TEST(RankFirst, IsTheStartOfTheWholeRankingOverALargeUnion) {
    const Rows rows = generated_rows(60000, 3);
    const auto index = rows.index();
    std::size_t largest = 0;
    for (const char* query : {"史诗铜管", "弦乐", "soft"}) {
        SCOPED_TRACE(query);
        const RankedRun run = run_for(index, QString::fromUtf8(query));
        const auto whole = rank_run(run);
        largest = std::max(largest, whole->hits.size());
        const auto first = rank_first(run, FIRST_SCREEN_HITS);
        ASSERT_NE(first, nullptr);
        expect_start_of(*whole, *first, FIRST_SCREEN_HITS);
    }
    EXPECT_GT(largest, 17000u);  // two parts at least
}

// A list shorter than the count: all of it, in the whole ranking's order (ties included).
TEST(RankFirst, HoldsTheWholeUnionWhenItIsShort) {
    const Rows rows = generated_rows(300, 7);
    const auto index = rows.index();
    for (const char* query : {"古筝", "soft piano", "strings", "nothing matches this"}) {
        SCOPED_TRACE(query);
        const RankedRun run = run_for(index, QString::fromUtf8(query));
        const auto whole = rank_run(run);
        const auto first = rank_first(run, 100000);
        ASSERT_NE(first, nullptr);
        expect_start_of(*whole, *first, 100000);
        EXPECT_EQ(first->hits.size(), whole->hits.size());
    }
}

// Extra features with bounds are read only for the hits they could lift; one without bounds is
// read for every hit. Either way the first hits are the whole ranking's.
TEST(RankFirst, ReadsExtraFeaturesAsTheWholeRankingDoes) {
    const Rows rows = generated_rows(4000, 11);
    const auto index = rows.index();
    const auto hashed = [](const ScoredResult& hit, ResultList) {
        return double(qHash(hit.path) % 201) / 100.0 - 1.0;  // -1 .. 1
    };
    // Weighed by the model as the sound words are.
    ExtraFeature bounded{QStringLiteral("sound_words"), hashed};
    bounded.lowest = -1;
    bounded.highest = 1;
    const ExtraFeature unbounded{QStringLiteral("sound_words"), hashed};
    ASSERT_NE(relevance_model().weight(bounded.name), 0.0);
    for (const char* query : {"古筝", "warm pad", "strings", "女声"}) {
        SCOPED_TRACE(query);
        const RankedRun run = run_for(index, QString::fromUtf8(query));
        for (const ExtraFeature& extra : {bounded, unbounded}) {
            SCOPED_TRACE(std::isinf(extra.highest) ? "unbounded" : "bounded");
            const auto whole = rank_run(run, {extra});
            const auto first = rank_first(run, 50, {extra});
            ASSERT_NE(first, nullptr);
            expect_start_of(*whole, *first, 50);
        }
    }
}

TEST(RankFirst, EndsNullWhenCancelled) {
    const Rows rows = generated_rows(3000, 5);
    const RankedRun run = run_for(rows.index(), QStringLiteral("strings"));
    std::atomic<bool> cancel{true};
    EXPECT_EQ(rank_first(run, 200, {}, &cancel), nullptr);
    cancel = false;
    EXPECT_NE(rank_first(run, 200, {}, &cancel), nullptr);
}

}  // namespace
}  // namespace tembrio
