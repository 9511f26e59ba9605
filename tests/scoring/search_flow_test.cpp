// The search as one flow: the same lists as analysis and search_index give, and every way it
// ends as a kind.
#include "search/search_flow.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <functional>

#include "index/index_database.h"
#include "messages/messages.h"
#include "random_index.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/result_grouping.h"
#include "tests/scoring/scoring_fixtures.h"
#include "tests/support/test_support.h"
#include "usecases/search_dictionary.h"

namespace tembrio {
namespace {

// `random_count` random rows, then `each` taiko hits, battle drum loops and huqin solos, which
// 战争鼓, 太鼓 and 二胡 find; taiko hit i is in the library `taiko_library(i)`.
std::vector<RawRow> rows_with_drums_and_huqin(
    unsigned seed, std::size_t random_count, int each,
    const std::function<std::string(int)>& taiko_library) {
    RandomIndex random(seed);
    std::vector<RawRow> rows = random.rows(random_count);
    for (int i = 0; i < each; ++i) {
        rows.push_back({"Epic Taiko Hit " + std::to_string(i),
                        "D:\\Epic\\Epic Taiko Hit " + std::to_string(i) + ".nki",
                        taiko_library(i)});
        rows.push_back({"Battle Drum Loop " + std::to_string(i),
                        "D:\\Drums\\Battle Drum Loop " + std::to_string(i) + ".nki",
                        std::string("War Drums")});
        rows.push_back({"Huqin Solo " + std::to_string(i),
                        "D:\\World\\Huqin Solo " + std::to_string(i) + ".nki",
                        std::string("World")});
    }
    return rows;
}

class SearchFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = dir_.filePath(QStringLiteral("sounds.db"));
        builtin_ = load_search_dictionary(dir_.filePath(QStringLiteral("no_terms.json")));
    }

    QTemporaryDir dir_;
    QString db_;
    SearchDictionary builtin_;
};

TEST_F(SearchFlow, GivesTheListsOfAnalysisAndSearchWithTheDictionarysNote) {
    ensure_database(db_);
    replace_sounds(db_, test::worked_example_entries());
    const QString query = QStringLiteral("epic strings");
    const SearchDictionary noted{builtin_.dictionary, QStringLiteral("（词条文件有误）")};

    const SearchRun run = perform_search(query, db_, noted);

    ASSERT_EQ(run.kind, SearchRun::Kind::results);
    ASSERT_NE(run.outcome, nullptr);
    const SearchOutcome direct = search_index(db_, analyze_query(query, *builtin_.dictionary));
    EXPECT_EQ(run.outcome->precise.size(), direct.precise.size());
    EXPECT_EQ(run.outcome->broad.size(), direct.broad.size());
    ASSERT_FALSE(direct.precise.empty());
    EXPECT_EQ(run.outcome->precise.front().path, direct.precise.front().path);
    EXPECT_EQ(run.status_suffix, noted.problem_text);
    EXPECT_EQ(search_run_status(run),
              search_status_text(qsizetype(direct.precise.size()), qsizetype(direct.broad.size())) +
                  noted.problem_text);
}

TEST_F(SearchFlow, AnEmptyIndexADamagedOneAndACancelEachEndAsTheirKind) {
    ensure_database(db_);
    EXPECT_EQ(perform_search(QStringLiteral("taiko"), db_, builtin_).kind,
              SearchRun::Kind::index_empty);

    replace_sounds(db_, test::worked_example_entries());
    const std::atomic<bool> cancel{true};
    const SearchRun cancelled = perform_search(QStringLiteral("taiko"), db_, builtin_, &cancel);
    EXPECT_EQ(cancelled.kind, SearchRun::Kind::cancelled);
    EXPECT_EQ(cancelled.outcome, nullptr);

    const QString damaged = dir_.filePath(QStringLiteral("damaged.db"));
    test::write_file(damaged, QByteArray(4096, 'x'));
    const SearchRun run = perform_search(QStringLiteral("taiko"), damaged, builtin_);
    EXPECT_EQ(run.kind, SearchRun::Kind::index_damaged);
    EXPECT_FALSE(run.error.isEmpty());
    EXPECT_EQ(run.outcome, nullptr);
}

void expect_same_hits(const std::vector<ScoredResult>& fast, const std::vector<ScoredResult>& plain,
                      const char* list_name) {
    ASSERT_EQ(fast.size(), plain.size()) << list_name;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i], plain[i]) << list_name << " hit " << i;
    }
}

// Both runs end alike: kind, lists, related list with what brought each hit in, hints and
// status.
void expect_same_run(const SearchRun& fast, const SearchRun& plain) {
    ASSERT_EQ(fast.kind, plain.kind);
    EXPECT_EQ(fast.status_suffix, plain.status_suffix);
    EXPECT_EQ(fast.hints, plain.hints);
    ASSERT_EQ(fast.outcome == nullptr, plain.outcome == nullptr);
    if (plain.outcome) {
        EXPECT_EQ(fast.outcome->index_empty, plain.outcome->index_empty);
        expect_same_hits(fast.outcome->precise, plain.outcome->precise, "precise");
        expect_same_hits(fast.outcome->broad, plain.outcome->broad, "broad");
    }
    ASSERT_EQ(fast.related == nullptr, plain.related == nullptr);
    if (plain.related) {
        ASSERT_EQ(fast.related->size(), plain.related->size());
        for (std::size_t i = 0; i < plain.related->size(); ++i) {
            ASSERT_EQ((*fast.related)[i].hit, (*plain.related)[i].hit) << "related hit " << i;
            EXPECT_EQ((*fast.related)[i].extended_terms, (*plain.related)[i].extended_terms);
        }
    }
    if (plain.kind == SearchRun::Kind::results) {
        EXPECT_EQ(search_run_status(fast), search_run_status(plain));
    }
}

TEST_F(SearchFlow, TheMemoryIndexGivesWhatTheRowByRowSearchGivesForEveryPreset) {
    RandomIndex random(7);
    std::vector<RawRow> rows = random.rows(400);
    const char* const NAMED[][3] = {
        {"Taiko Ensemble", R"(D:\Epic\Taiko Ensemble.nki)", "Epic Drums"},
        {"Warm Strings Legato", R"(D:\Strings\Warm Strings Legato.nki)", "Strings"},
        {"Solo Female Breathy", R"(D:\Voices\Solo Female Breathy.nki)", "Voices"},
        {"古筝 Guzheng", R"(D:\中国\古筝 Guzheng.nki)", "中国"},
        {"Distorted Guitar Crunch", R"(D:\Guitars\Distorted Guitar Crunch.nki)", "Guitars"},
        {"Grand Piano Felt", R"(D:\Kontakt 8\Grand Piano Felt.nki)", "Pianos"},
        {"Cinematic Braams", R"(D:\Cinematic\Braams.nki)", "Cinematic"},
        {"Analog Synth Pad", R"(D:\Synths\Analog Synth Pad.nki)", "Synths"},
    };
    for (const auto& r : NAMED) rows.push_back({r[0], r[1], std::string(r[2])});
    write_rows(db_, rows);
    MemoryIndexStore store(db_);
    const SearchDictionary noted{builtin_.dictionary, QStringLiteral("（词条文件有误）")};
    std::size_t presets = 0;
    std::size_t with_related = 0;
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) {
            SCOPED_TRACE(preset.toStdString());
            const SearchRun fast = perform_search(preset, store, noted);
            expect_same_run(fast, perform_search(preset, db_, noted));
            if (fast.related && !fast.related->empty()) ++with_related;
            ++presets;
        }
    }
    // A query no row answers: both give the same hints.
    const SearchRun nothing = perform_search(QStringLiteral("qqqzzz"), store, noted);
    expect_same_run(nothing, perform_search(QStringLiteral("qqqzzz"), db_, noted));
    EXPECT_EQ(presets, 32u);
    EXPECT_GT(with_related, 0u);  // the related lists were compared, not only empty ones
}

// The first hits of a list, as a whole run holds them.
template <typename T>
std::vector<T> first_of(const std::vector<T>& list, std::size_t n) {
    return std::vector<T>(list.begin(), list.begin() + std::ptrdiff_t(std::min(n, list.size())));
}

// A first screen holds the first hits of each of the three lists, as the whole run has them,
// and the whole counts; the rest of a ranked run is handed out after it, in order.
TEST_F(SearchFlow, AFirstScreenIsTheStartOfTheWholeRunWithItsCounts) {
    write_rows(db_, rows_with_drums_and_huqin(11, 300, 40,
                                              [](int) { return std::string("Epic Drums"); }));
    MemoryIndexStore store(db_);
    std::size_t cut = 0;
    std::size_t related_seen = 0;
    for (const QString& query :
         {QStringLiteral("战争鼓"), QStringLiteral("太鼓"), QStringLiteral("二胡"),
          QStringLiteral("史诗合唱"), QStringLiteral("qqqzzz")}) {
        SCOPED_TRACE(query.toStdString());
        const SearchRun whole = perform_search(query, store, builtin_);
        ASSERT_EQ(whole.kind, SearchRun::Kind::results);
        related_seen += whole.related->size();
        for (const std::size_t n : {std::size_t(0), std::size_t(3), std::size_t(25)}) {
            const RankedRun ranked = rank_search(query, store, builtin_, nullptr, n);
            const SearchRun first = collect_run(ranked, n);
            ASSERT_EQ(first.kind, SearchRun::Kind::results);
            EXPECT_EQ(first.precise_count, whole.outcome->precise.size());
            EXPECT_EQ(first.broad_count, whole.outcome->broad.size());
            EXPECT_EQ(first.related_count, whole.related->size());
            EXPECT_EQ(first.hints, whole.hints);
            expect_same_hits(first.outcome->precise, first_of(whole.outcome->precise, n),
                             "precise");
            expect_same_hits(first.outcome->broad, first_of(whole.outcome->broad, n), "broad");
            ASSERT_EQ(first.related->size(), std::min(n, whole.related->size()));
            for (std::size_t i = 0; i < first.related->size(); ++i) {
                EXPECT_EQ((*first.related)[i].hit, (*whole.related)[i].hit);
                EXPECT_EQ((*first.related)[i].extended_terms, (*whole.related)[i].extended_terms);
            }
            EXPECT_EQ(first.first_screen, whole.outcome->precise.size() > n ||
                                              whole.outcome->broad.size() > n ||
                                              whole.related->size() > n);
            cut += first.first_screen ? 1 : 0;
            // The rest of the related list, from where the first screen ended.
            const std::vector<RelatedResult> rest = related_entries(ranked, n);
            ASSERT_EQ(first.related->size() + rest.size(), whole.related->size());
            for (std::size_t i = 0; i < rest.size(); ++i) {
                EXPECT_EQ(rest[i].hit, (*whole.related)[n + i].hit);
            }
            // And the whole run made from the same ranking afterwards.
            expect_same_run(collect_run(ranked), whole);
        }
    }
    EXPECT_GT(cut, 3u);
    EXPECT_GT(related_seen, 0u);  // related lists were cut too, not only empty ones
}

// The whole lists made a few hits at a time are the lists made at once, for parts that end
// inside a list, at its end and past it; a cancel flag already set gives a cancelled run.
TEST_F(SearchFlow, WholeListsMadeInPartsAreTheListsMadeAtOnce) {
    write_rows(db_, rows_with_drums_and_huqin(17, 200, 30, [](int i) {
                   return std::string(i % 2 == 0 ? "Epic Drums" : "Taiko");
               }));
    MemoryIndexStore store(db_);
    const std::atomic<bool> go{false};
    const std::atomic<bool> stop{true};
    std::size_t related_seen = 0;
    for (const QString& query : {QStringLiteral("战争鼓"), QStringLiteral("太鼓"),
                                 QStringLiteral("二胡"), QStringLiteral("qqqzzz")}) {
        SCOPED_TRACE(query.toStdString());
        const RankedRun ranked = rank_search(query, store, builtin_, nullptr, 5);
        const SearchRun whole = collect_run(ranked);
        ASSERT_EQ(whole.kind, SearchRun::Kind::results);
        related_seen += whole.related->size();
        const std::size_t longest = std::max(
            {whole.outcome->precise.size(), whole.outcome->broad.size(), whole.related->size()});
        for (const std::size_t part : {std::size_t(1), std::size_t(7), longest, longest + 1}) {
            SCOPED_TRACE(part);
            const SearchRun parts = collect_run(ranked, go, part);
            expect_same_run(parts, whole);
            EXPECT_FALSE(parts.first_screen);
            EXPECT_EQ(parts.precise_count, whole.precise_count);
            EXPECT_EQ(parts.broad_count, whole.broad_count);
            EXPECT_EQ(parts.related_count, whole.related_count);
        }
        const SearchRun stopped = collect_run(ranked, stop, 7);
        EXPECT_EQ(stopped.kind, SearchRun::Kind::cancelled);
        EXPECT_EQ(stopped.outcome, nullptr);
        EXPECT_EQ(stopped.related, nullptr);
    }
    EXPECT_GT(related_seen, 7u);  // the related list was made in more than one part too
}

// The groups of a first screen are the first groups of the whole list's grouping, in order,
// each with the same hits; the last may be cut short.
void expect_first_groups(const std::vector<ScoredResult>& first,
                         const std::vector<ScoredResult>& whole, std::size_t count,
                         const char* list_name) {
    SCOPED_TRACE(list_name);
    const std::vector<LibraryGroup> shown = group_results(first);
    const std::vector<LibraryGroup> all = group_results(whole);
    ASSERT_LE(shown.size(), all.size());
    std::size_t hits = 0;
    for (std::size_t g = 0; g < shown.size(); ++g) {
        EXPECT_EQ(shown[g].library, all[g].library);
        const bool last = g + 1 == shown.size();
        if (!last) {
            ASSERT_EQ(shown[g].hits.size(), all[g].hits.size());
        }
        ASSERT_LE(shown[g].hits.size(), all[g].hits.size());
        for (std::size_t i = 0; i < shown[g].hits.size(); ++i) {
            ASSERT_EQ(*shown[g].hits[i], *all[g].hits[i]) << "group " << g << " hit " << i;
        }
        hits += shown[g].hits.size();
    }
    EXPECT_EQ(hits, std::min(count, whole.size()));
}

// The first screen of the grouped view: the start of the whole lists' groups, on random rows
// whose libraries differ only in case or are empty and NULL (shown alike).
TEST_F(SearchFlow, AGroupedFirstScreenIsTheStartOfTheWholeListsGroups) {
    RandomIndex random(13);
    std::vector<RawRow> rows = random.rows(500);
    for (int i = 0; i < 30; ++i) {
        rows.push_back({"Huqin Solo " + std::to_string(i),
                        "D:\\World\\Huqin Solo " + std::to_string(i) + ".nki",
                        i % 3 == 0 ? std::string("world") : std::string("World")});
        rows.push_back({"Taiko Hit " + std::to_string(i),
                        "D:\\Epic\\Taiko Hit " + std::to_string(i) + ".nki",
                        i % 2 == 0 ? std::optional<std::string>() : std::string()});
    }
    write_rows(db_, rows);
    MemoryIndexStore store(db_);
    std::size_t cut_groups = 0;
    for (const QString& query :
         {QStringLiteral("二胡"), QStringLiteral("太鼓"), QStringLiteral("战争鼓")}) {
        SCOPED_TRACE(query.toStdString());
        const SearchRun whole = perform_search(query, store, builtin_);
        ASSERT_EQ(whole.kind, SearchRun::Kind::results);
        std::vector<ScoredResult> related_whole;
        for (const RelatedResult& r : *whole.related) related_whole.push_back(r.hit);
        for (const std::size_t n : {std::size_t(1), std::size_t(4), std::size_t(17), SIZE_MAX}) {
            const RankedRun ranked = rank_search(query, store, builtin_, nullptr, 0);
            const SearchRun first = collect_first_libraries_run(ranked, n);
            EXPECT_EQ(first.precise_count, whole.outcome->precise.size());
            EXPECT_EQ(first.broad_count, whole.outcome->broad.size());
            EXPECT_EQ(first.related_count, whole.related->size());
            expect_first_groups(first.outcome->precise, whole.outcome->precise, n, "precise");
            expect_first_groups(first.outcome->broad, whole.outcome->broad, n, "broad");
            std::vector<ScoredResult> related_first;
            for (const RelatedResult& r : *first.related) related_first.push_back(r.hit);
            expect_first_groups(related_first, related_whole, n, "related");
            // What brought each related hit in, as in the whole list.
            for (const RelatedResult& r : *first.related) {
                const auto same =
                    std::find_if(whole.related->begin(), whole.related->end(),
                                 [&](const RelatedResult& w) { return w.hit == r.hit; });
                ASSERT_NE(same, whole.related->end());
                EXPECT_EQ(r.extended_terms, same->extended_terms);
            }
            cut_groups += first.first_screen ? 1 : 0;
        }
    }
    EXPECT_GT(cut_groups, 4u);
}

TEST_F(SearchFlow, OverTheMemoryIndexAnEmptyIndexADamagedOneAndACancelEndAsTheirKind) {
    ensure_database(db_);
    MemoryIndexStore empty_store(db_);
    expect_same_run(perform_search(QStringLiteral("taiko"), empty_store, builtin_),
                    perform_search(QStringLiteral("taiko"), db_, builtin_));
    EXPECT_EQ(perform_search(QStringLiteral("taiko"), empty_store, builtin_).kind,
              SearchRun::Kind::index_empty);

    replace_sounds(db_, test::worked_example_entries());
    MemoryIndexStore store(db_);
    const std::atomic<bool> cancel{true};
    const SearchRun cancelled = perform_search(QStringLiteral("taiko"), store, builtin_, &cancel);
    EXPECT_EQ(cancelled.kind, SearchRun::Kind::cancelled);
    EXPECT_EQ(cancelled.outcome, nullptr);
    EXPECT_EQ(cancelled.related, nullptr);

    const QString damaged = dir_.filePath(QStringLiteral("damaged.db"));
    test::write_file(damaged, QByteArray(4096, 'x'));
    MemoryIndexStore damaged_store(damaged);
    const SearchRun run = perform_search(QStringLiteral("taiko"), damaged_store, builtin_);
    EXPECT_EQ(run.kind, SearchRun::Kind::index_damaged);
    EXPECT_FALSE(run.error.isEmpty());
    EXPECT_EQ(run.outcome, nullptr);
}

// The index held answers while the file stays as it was read; a write to the file (a scan
// here or by another program) is seen by the next search.
TEST_F(SearchFlow, OverTheMemoryIndexASearchSeesTheFileAsItIsNow) {
    ensure_database(db_);
    replace_sounds(db_, test::worked_example_entries());
    MemoryIndexStore store(db_);
    const SearchRun first = perform_search(QStringLiteral("taiko"), store, builtin_);
    ASSERT_EQ(first.kind, SearchRun::Kind::results);
    const std::shared_ptr<const MemoryIndex> loaded = store.held();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(perform_search(QStringLiteral("taiko"), store, builtin_).kind,
              SearchRun::Kind::results);
    EXPECT_EQ(store.held(), loaded);  // not read again

    for (const char* name : {"Taiko Solo", "Taiko Duo"}) {
        SCOPED_TRACE(name);
        const QString text = QString::fromUtf8(name);
        replace_sounds(db_, {{text, QStringLiteral("D:\\T\\") + text + QStringLiteral(".nki"),
                              QStringLiteral("T")}});
        const SearchRun run = perform_search(QStringLiteral("taiko"), store, builtin_);
        ASSERT_EQ(run.kind, SearchRun::Kind::results);
        ASSERT_EQ(run.outcome->precise.size() + run.outcome->broad.size(), 1u);
        const ScoredResult& hit = run.outcome->precise.empty() ? run.outcome->broad.front()
                                                               : run.outcome->precise.front();
        EXPECT_EQ(hit.name, text);
    }
    replace_sounds(db_, {});
    EXPECT_EQ(perform_search(QStringLiteral("taiko"), store, builtin_).kind,
              SearchRun::Kind::index_empty);
}

}  // namespace
}  // namespace tembrio
