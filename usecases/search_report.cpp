/*
 * Turns every way a search can end into a `SearchReport`, and runs the ranked search that trims
 * the query, ranks, limits the hits and reports. Both `search_report` overloads send a run without
 * results to `stopped_run` and otherwise pass their counts to `results`, which builds the status
 * sentence. They differ in where the counts come from: the ranked lists, the first screen's stored
 * counts or the finished lists.
 */
#include "usecases/search_report.h"

#include <algorithm>

#include "common/text_rules.h"
#include "messages/failure_texts.h"
#include "messages/messages.h"

namespace tembrio {

namespace {

SearchReport stopped(SearchReport::Kind kind, const QString& status, ExitClass exit_class,
                     const QString& reason = {}) {
    SearchReport report;
    report.kind = kind;
    report.status = status;
    report.reason = reason;
    report.exit_class = exit_class;
    return report;
}

// A run that ended before its lists, by the core's kind; nothing for results.
SearchReport stopped_run(SearchRun::Kind kind, const QString& error, bool locked) {
    switch (kind) {
        case SearchRun::Kind::index_empty:
            return stopped(SearchReport::Kind::index_empty, MSG_NO_INDEX, ExitClass::user);
        case SearchRun::Kind::analysis_failed:
            return stopped(SearchReport::Kind::analysis_failed, ANALYSIS_FAILED_PREFIX + error,
                           ExitClass::failure);
        case SearchRun::Kind::read_failed:
            return stopped(SearchReport::Kind::read_failed, READ_INDEX_FAILED_PREFIX + error,
                           locked ? ExitClass::locked : ExitClass::failure);
        case SearchRun::Kind::index_damaged:
            // The status is a fixed message here, so the error goes into `reason`; the two
            // failures above carry it in the status itself.
            return stopped(SearchReport::Kind::index_damaged, MSG_INDEX_DAMAGED, ExitClass::failure,
                           error);
        case SearchRun::Kind::cancelled:
            // A cancelled search counts as ok and has an empty status.
            return stopped(SearchReport::Kind::cancelled, {}, ExitClass::ok);
        case SearchRun::Kind::results:
            break;
    }
    return {};
}

SearchReport results(std::size_t precise, std::size_t broad, std::size_t related,
                     const QStringList& hints, const QString& note) {
    SearchReport report;
    report.precise_count = precise;
    report.broad_count = broad;
    report.related_count = related;
    report.hints = hints;
    report.status = search_status_sentence(qsizetype(precise), qsizetype(broad), qsizetype(related),
                                           hints, note);
    return report;
}

}  // namespace

SearchReport empty_query_report() {
    return stopped(SearchReport::Kind::empty_query, MSG_ENTER_QUERY, ExitClass::user);
}

SearchReport search_report(const RankedRun& run, std::size_t related_limit) {
    if (run.kind != SearchRun::Kind::results || !run.ordinary) {
        return stopped_run(run.kind, failure_text(run.failure), run.locked);
    }
    // Only the related count is capped: with 120 related hits and a limit of 50 the report says
    // 50, and with the default limit 120.
    return results(run.ordinary->precise_count(), run.ordinary->broad_count(),
                   std::min(related_limit, run.related_count()), run.hints, run.status_suffix);
}

SearchReport search_report(const SearchRun& run) {
    if (run.kind != SearchRun::Kind::results) {
        return stopped_run(run.kind, failure_text(run.failure), run.locked);
    }
    // For a first screen the counts are taken from the run's own fields, not from the sizes of its
    // lists.
    if (run.first_screen) {
        return results(run.precise_count, run.broad_count, run.related_count, run.hints,
                       run.status_suffix);
    }
    // A list that is not there counts as 0.
    return results(run.outcome ? run.outcome->precise.size() : 0,
                   run.outcome ? run.outcome->broad.size() : 0,
                   run.related ? run.related->size() : 0, run.hints, run.status_suffix);
}

SearchReport lists_report(std::size_t precise, std::size_t broad, std::size_t related) {
    return results(precise, broad, related, {}, {});
}

RankedSearchAnswer ranked_search(const QString& query, MemoryIndexStore& store,
                                 const SearchDictionary& dictionary, std::size_t limit,
                                 std::size_t ordered_first, const std::atomic<bool>* cancel,
                                 bool by_relevance) {
    RankedSearchAnswer answer;
    const QString trimmed = trim_text(query);
    // An empty query returns before the store is used, leaving `run` and `ranking` at their
    // defaults.
    if (trimmed.isEmpty()) {
        answer.report = empty_query_report();
        return answer;
    }
    // The relevance ranking needs the lists ordered in full, hence SIZE_MAX. Otherwise no more
    // hits are ordered than are handed out: a `limit` of 20 with `ordered_first` 100 orders 20.
    answer.run = rank_search(trimmed, store, dictionary, cancel,
                             by_relevance ? SIZE_MAX : std::min(limit, ordered_first));
    if (answer.run.kind == SearchRun::Kind::results && answer.run.ordinary) {
        // Must come before `set_limit`, or the ranking would be made from the shortened lists.
        if (by_relevance) answer.ranking = rank_run(answer.run);
        answer.run.ordinary->set_limit(limit);
    }
    // The counts stay whole: the limit cuts only the hits handed out.
    answer.report = search_report(answer.run);
    return answer;
}

}  // namespace tembrio
