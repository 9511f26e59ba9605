/*
 * Turns a query into a SearchRun by two routes. One searches the database at a path and builds its
 * lists straight away; the other ranks a memory index into a RankedRun, from which the collecting
 * functions later make as many hits as the caller wants. Both convert the query to Simplified
 * Chinese before analysing it, and both turn segmenter and database errors into kinds. A cancel
 * flag is looked at between the costly steps, and a run it stops carries no lists.
 */
#include "search/search_flow.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "index/index_database.h"
#include "search/query_analysis.h"
#include "search/search_hints.h"
#include "search/traditional_chinese.h"
#include "segmenter/segmenter.h"

namespace tembrio {

SearchRun perform_search(const QString& query, const QString& db_path,
                         const SearchDictionary& dictionary, const std::atomic<bool>* cancel) {
    SearchRun run;
    QueryAnalysis analysis;
    const QString simplified = to_simplified(query);
    try {
        analysis = analyze_query(simplified, *dictionary.dictionary);
    } catch (const SegmenterError& error) {
        // The run leaves here with no outcome, so a caller has to look at the kind before it reads
        // the lists.
        run.kind = SearchRun::Kind::analysis_failed;
        run.failure = failure_of(error);
        run.error = QString::fromUtf8(error.what());
        return run;
    }
    try {
        auto outcome = std::make_shared<SearchOutcome>(
            cancel != nullptr ? search_index(db_path, analysis, *cancel)
                              : search_index(db_path, analysis));
        // The flag is read again beside the outcome's own mark, so a cancel that arrives just
        // after the search finished still ends the run as cancelled.
        if (outcome->cancelled || (cancel != nullptr && cancel->load())) {
            run.kind = SearchRun::Kind::cancelled;
            return run;
        }
        run.kind = outcome->index_empty ? SearchRun::Kind::index_empty : SearchRun::Kind::results;
        if (!outcome->index_empty) {
            // Made from the ordinary outcome, so it has to run while `outcome` is still held here,
            // before the move further down.
            auto related = std::make_shared<std::vector<RelatedResult>>(
                cancel != nullptr ? search_related(db_path, simplified, *dictionary.dictionary,
                                                   analysis, *outcome, *cancel)
                                  : search_related(db_path, simplified, *dictionary.dictionary,
                                                   analysis, *outcome));
            // The related search returns a plain vector with no mark for a stopped search, so the
            // flag alone tells whether the list may be incomplete.
            if (cancel != nullptr && cancel->load()) {
                run.kind = SearchRun::Kind::cancelled;
                return run;
            }
            run.related = std::move(related);
            // Reads run.related, which must therefore be set first. One hit in any of the three
            // lists is enough to leave the hints empty.
            if (outcome->precise.empty() && outcome->broad.empty() && run.related->empty()) {
                run.hints = search_hints(simplified, *dictionary.dictionary);
            }
        }
        run.outcome = std::move(outcome);
    } catch (const DatabaseError& error) {
        // Replaces the kind that may already have been set above: the related search can fail
        // after the ordinary one succeeded, and the run then reports the failure without an
        // outcome.
        run.kind = error.damaged() ? SearchRun::Kind::index_damaged : SearchRun::Kind::read_failed;
        run.failure = failure_of(error);
        run.error = QString::fromUtf8(error.what());
        run.locked = error.failure() == DatabaseFailure::busy;
        return run;
    }
    // Reached for an empty index as well as for results; failed and cancelled runs have returned
    // before this.
    run.status_suffix = dictionary.problem_text;
    return run;
}

RankedRun rank_search(const QString& query, MemoryIndexStore& store,
                      const SearchDictionary& dictionary, const std::atomic<bool>* cancel,
                      std::size_t ordered_first) {
    RankedRun run;
    // The callback keeps the pointer, not a copy of the flag's value, so each call sees the
    // current state and the flag must outlive the ranking.
    const SearchCancel stop =
        cancel == nullptr ? SearchCancel{} : SearchCancel{[cancel] { return cancel->load(); }};
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    const QString simplified = to_simplified(query);
    QueryAnalysis extended;
    try {
        run.analysis = analyze_query(simplified, *dictionary.dictionary);
        // The run shares ownership of the extended dictionary, which keeps it alive for the
        // analysis on the next line and for as long as the run exists.
        run.extended_dictionary = extended_dictionary_for(*dictionary.dictionary);
        extended = related_analysis(simplified, *run.extended_dictionary, related_vocabulary());
        // Copied rather than moved, because the ranking below still takes `extended`.
        run.extended_analysis = extended;
    } catch (const SegmenterError& error) {
        run.kind = SearchRun::Kind::analysis_failed;
        run.failure = failure_of(error);
        run.error = QString::fromUtf8(error.what());
        return run;
    }
    std::shared_ptr<const MemoryIndex> index;
    try {
        // Looked at before the store is asked for its index, since that call may have to load it.
        if (cancelled()) {
            run.kind = SearchRun::Kind::cancelled;
            return run;
        }
        index = store.current();
    } catch (const DatabaseError& error) {
        run.kind = error.damaged() ? SearchRun::Kind::index_damaged : SearchRun::Kind::read_failed;
        run.failure = failure_of(error);
        run.error = QString::fromUtf8(error.what());
        run.locked = error.failure() == DatabaseFailure::busy;
        return run;
    }
    MemoryIndex::RankedPair pair =
        index->rank_with_related(run.analysis, extended, SIZE_MAX, stop, ordered_first);
    // Returning before the lists are moved leaves run.ordinary null, which collected_run takes as
    // having no outcome to build.
    if (pair.ordinary->cancelled() || cancelled()) {
        run.kind = SearchRun::Kind::cancelled;
        return run;
    }
    // Kept for an empty index too, so that collecting still yields an outcome with index_empty
    // set; run.related then stays null and counts as 0.
    run.ordinary = std::move(pair.ordinary);
    if (run.ordinary->index_empty()) {
        run.kind = SearchRun::Kind::index_empty;
    } else {
        run.kind = SearchRun::Kind::results;
        run.related = std::move(pair.related);
        if (run.ordinary->precise_count() == 0 && run.ordinary->broad_count() == 0 &&
            run.related_count() == 0) {
            run.hints = search_hints(simplified, *dictionary.dictionary);
        }
    }
    run.status_suffix = dictionary.problem_text;
    return run;
}

std::vector<RelatedResult> related_entries(const RankedRun& run, std::size_t from,
                                           std::size_t count) {
    // Past this point `from` is below the related count, so the subtraction below cannot wrap
    // around.
    if (!run.related || from >= run.related_count()) return {};
    const std::size_t precise = run.related->precise_count();
    // Compares with what is left instead of adding first, because from + count would overflow for
    // SIZE_MAX. With 300 hits, from 200 and count SIZE_MAX, 100 are left and end is 300.
    const std::size_t end =
        count >= run.related_count() - from ? run.related_count() : from + count;
    // The related list is the extended ranking's precise hits, then its broad ones.
    SearchOutcome extended;
    if (from < precise) {
        extended.precise =
            collect_hits(*run.related, Bucket::precise, from, std::min(end, precise) - from);
    }
    // Positions past the precise hits are shifted to count from the first broad one. With 150
    // precise hits, from 100 and end 200, the precise part gives 50 hits from 100 and this part 50
    // from 0; with from 180 and end 230 it gives 50 from 30.
    if (end > precise) {
        const std::size_t broad_from = from > precise ? from - precise : 0;
        extended.broad =
            collect_hits(*run.related, Bucket::broad, broad_from, end - precise - broad_from);
    }
    // Nothing is left out here: the ranking already left out what the ordinary lists hold.
    return related_results(run.analysis, SearchOutcome{}, extended);
}

namespace {

// What every hand-out of a ranked run shares: its kind, texts and whole counts; `fill` puts the
// lists handed out into the outcome (and the run's related list), and first_screen says whether
// any of them was cut short.
template <typename Fill>
SearchRun collected_run(const RankedRun& ranked, Fill fill) {
    SearchRun run;
    run.kind = ranked.kind;
    run.error = ranked.error;
    run.failure = ranked.failure;
    run.hints = ranked.hints;
    run.status_suffix = ranked.status_suffix;
    // Analysis failures, read failures and cancelled runs have no ranking, so they end here with a
    // null outcome and zero counts.
    if (!ranked.ordinary) return run;
    auto outcome = std::make_shared<SearchOutcome>();
    outcome->index_empty = ranked.ordinary->index_empty();
    run.precise_count = ranked.ordinary->precise_count();
    run.broad_count = ranked.ordinary->broad_count();
    run.related_count = ranked.related_count();
    if (!outcome->index_empty) fill(*outcome, run);
    // Has to follow `fill`, as it compares the whole counts with what was handed out: 350 precise
    // hits with 200 collected make a first screen. A null related list does not count as cut
    // short.
    run.first_screen = run.precise_count > outcome->precise.size() ||
                       run.broad_count > outcome->broad.size() ||
                       (run.related && run.related_count > run.related->size());
    run.outcome = std::move(outcome);
    return run;
}

}  // namespace

SearchRun collect_run(const RankedRun& ranked, std::size_t first) {
    return collected_run(ranked, [&](SearchOutcome& outcome, SearchRun& run) {
        outcome.precise = collect_hits(*ranked.ordinary, Bucket::precise, 0, first);
        outcome.broad = collect_hits(*ranked.ordinary, Bucket::broad, 0, first);
        run.related =
            std::make_shared<const std::vector<RelatedResult>>(related_entries(ranked, 0, first));
    });
}

SearchRun collect_run(const RankedRun& ranked, const std::atomic<bool>& cancel, std::size_t part) {
    // A part of 0 would never advance the loops below.
    part = std::max<std::size_t>(part, 1);
    // Shared by all three lists: once one loop sees the flag, the later lists make no hits.
    bool stopped = false;
    const auto collect_list = [&](const RankedSearch& from, Bucket bucket) {
        const std::size_t size = std::min(
            from.limit(), bucket == Bucket::precise ? from.precise_count() : from.broad_count());
        std::vector<ScoredResult> list;
        list.reserve(size);
        // The flag is read after each part, so a list with hits makes at least one part before it
        // can stop. For 20000 hits and parts of 16384, the parts start at 0 and 16384.
        for (std::size_t at = 0; at < size && !stopped; at += part) {
            std::vector<ScoredResult> hits = collect_hits(from, bucket, at, part);
            std::move(hits.begin(), hits.end(), std::back_inserter(list));
            stopped = cancel.load();
        }
        return list;
    };
    SearchRun run = collected_run(ranked, [&](SearchOutcome& outcome, SearchRun& r) {
        outcome.precise = collect_list(*ranked.ordinary, Bucket::precise);
        if (!stopped) outcome.broad = collect_list(*ranked.ordinary, Bucket::broad);
        std::vector<RelatedResult> related;
        related.reserve(ranked.related_count());
        for (std::size_t at = 0; at < ranked.related_count() && !stopped; at += part) {
            std::vector<RelatedResult> entries = related_entries(ranked, at, part);
            std::move(entries.begin(), entries.end(), std::back_inserter(related));
            stopped = cancel.load();
        }
        r.related = std::make_shared<const std::vector<RelatedResult>>(std::move(related));
    });
    // The flag is read once more because the loops do not look at it when the lists are empty. The
    // partly filled run is dropped and a fresh one returned, so no incomplete list gets out.
    if (stopped || cancel.load()) {
        SearchRun cancelled;
        cancelled.kind = SearchRun::Kind::cancelled;
        return cancelled;
    }
    return run;
}

SearchRun collect_first_libraries_run(const RankedRun& ranked, std::size_t count) {
    return collected_run(ranked, [&](SearchOutcome& outcome, SearchRun& run) {
        outcome.precise = collect_first_libraries(*ranked.ordinary, Bucket::precise, count);
        outcome.broad = collect_first_libraries(*ranked.ordinary, Bucket::broad, count);
        // The related list is grouped as one list; its entries are told apart from the
        // ordinary analysis as the whole list's are.
        SearchOutcome extended;
        if (ranked.related) {
            // Taken by non-const reference so that each hit can be moved into the list of its own
            // bucket, which keeps the order within each bucket.
            for (ScoredResult& hit :
                 collect_first_libraries(*ranked.related, std::nullopt, count)) {
                (hit.bucket == Bucket::precise ? extended.precise : extended.broad)
                    .push_back(std::move(hit));
            }
        }
        run.related = std::make_shared<const std::vector<RelatedResult>>(
            related_results(ranked.analysis, SearchOutcome{}, extended));
    });
}

SearchRun perform_search(const QString& query, MemoryIndexStore& store,
                         const SearchDictionary& dictionary, const std::atomic<bool>* cancel) {
    // SIZE_MAX asks the ranking to put every hit in order, since the whole lists are collected
    // right after.
    const RankedRun ranked = rank_search(query, store, dictionary, cancel, SIZE_MAX);
    if (ranked.kind == SearchRun::Kind::cancelled) return collect_run(ranked);
    SearchRun run = collect_run(ranked);
    // This form of collect_run does not look at the flag, so a cancel that came while the lists
    // were being made is noticed here and the lists are discarded.
    if (cancel != nullptr && cancel->load()) {
        SearchRun stopped;
        stopped.kind = SearchRun::Kind::cancelled;
        return stopped;
    }
    return run;
}

}  // namespace tembrio
