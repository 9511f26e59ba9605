#include "app/search_runner.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/memory_release.h"
#include "listening/sound_relevance.h"
#include "messages/failure_texts.h"
#include "messages/messages.h"
#include "search/outcome_texts.h"
#include "search/ranked_union.h"
#include "search/search_flow.h"

namespace tembrio {

namespace {

// What the window reports of a finished run. `ranking` makes the ranked view's list of its
// whole lists (null: none), given them grouped.
using RankingOf =
    std::function<std::shared_ptr<const RelevanceRanking>(const SearchRun&, const GroupedOutcome&)>;
SearchJobResult job_result(SearchRun run, const SearchDictionary& dictionary,
                           const RankingOf& ranking = {}) {
    SearchJobResult result;
    result.report = search_report(run);
    result.kind = run.kind;
    if (run.kind != SearchRun::Kind::results) result.error = failure_text(run.failure);
    // A search that found nothing names what to try before the dictionary's note.
    result.status_suffix = search_hint_text(run.hints) + run.status_suffix;
    result.dictionary = dictionary.dictionary;
    // Grouping is done here too, the third list's as well, so that the window only makes the
    // items.
    if (run.outcome) result.grouped = group_outcome(run.outcome, run.related);
    if (run.outcome && ranking) result.grouped.ranking = ranking(run, result.grouped);
    return result;
}

SearchJobResult cancelled_result() {
    SearchJobResult result;
    result.kind = SearchJobResult::Kind::cancelled;
    result.report.kind = SearchReport::Kind::cancelled;
    return result;
}

// Hits of each list the first screen holds: a tree shows a few dozen rows at once.
constexpr std::size_t FIRST_SCREEN_ROWS = FIRST_SCREEN_HITS;

// Hits of a search stopped on the way after which the memory it freed is handed back.
constexpr std::size_t RELEASE_AFTER_HITS = 20000;

// The search and the grouping of its lists, on the worker. Over the memory index the first
// screen is handed over first, then the whole lists are made from the same ranking;
// `ranked_hits` is set to the number of hits the ranking found.
SearchJobResult search_and_group(const QString& query, const QString& db_path,
                                 const SearchDictionary& dictionary,
                                 const std::atomic<bool>& cancel, MemoryIndexStore* store,
                                 const std::function<void(SearchFirstScreen)>& first_screen,
                                 std::size_t& ranked_hits) {
    if (store == nullptr) {
        SearchRun run = perform_search(query, db_path, dictionary, &cancel);
        // A superseded search lets go of its lists here, ungrouped: only the one shown and the
        // one being built stay alive.
        if (cancel.load()) return cancelled_result();
        return job_result(std::move(run), dictionary,
                          [&](const SearchRun& whole, const GroupedOutcome&) {
                              return rank_search_lists(whole.outcome, whole.related, query,
                                                       *dictionary.dictionary, &cancel,
                                                       sound_relevance_features(query, db_path));
                          });
    }
    const RankedRun ranked = rank_search(query, *store, dictionary, &cancel, FIRST_SCREEN_ROWS);
    // The sound words' evidence, read once for both rankings (only when the query has any).
    const std::vector<ExtraFeature> sound = sound_relevance_features(query, db_path);
    if (ranked.ordinary) {
        ranked_hits = ranked.ordinary->precise_count() + ranked.ordinary->broad_count() +
                      ranked.related_count();
    }
    if (cancel.load()) return cancelled_result();
    if (ranked.kind == SearchRun::Kind::results && first_screen) {
        SearchFirstScreen screen;
        SearchRun grouped = collect_first_libraries_run(ranked, FIRST_SCREEN_ROWS);
        // When every list fits in a first screen nothing goes early: the whole lists follow
        // at once.
        const bool longer = grouped.precise_count > FIRST_SCREEN_ROWS ||
                            grouped.broad_count > FIRST_SCREEN_ROWS ||
                            grouped.related_count > FIRST_SCREEN_ROWS;
        if (grouped.first_screen || longer) {
            screen.precise_count = grouped.precise_count;
            screen.broad_count = grouped.broad_count;
            screen.related_count = grouped.related_count;
            screen.grouped = group_outcome(std::move(grouped.outcome), std::move(grouped.related));
            // The ranked view's first screen is the start of the whole ranking that follows
            // with the whole lists.
            auto ranking = rank_first(ranked, FIRST_SCREEN_ROWS, sound, &cancel);
            if (cancel.load() || !ranking) return cancelled_result();
            screen.ranked = group_outcome(ranking->outcome, ranking->related);
            screen.ranked.ranking = std::move(ranking);
            first_screen(std::move(screen));
        }
    }
    if (cancel.load()) return cancelled_result();
    // Made a part at a time: a search superseded meanwhile stops making its lists.
    SearchRun run = collect_run(ranked, cancel);
    if (cancel.load()) return cancelled_result();
    // The ranking shares the grouped third list's hits.
    SearchJobResult result =
        job_result(std::move(run), dictionary, [&](const SearchRun&, const GroupedOutcome& whole) {
            return rank_lists(whole.outcome, whole.related, ranked.analysis,
                              ranked.extended_analysis, *ranked.extended_dictionary, sound,
                              &cancel);
        });
    if (cancel.load()) return cancelled_result();
    // The lists are this worker's own: their names and paths stay in the index, which the
    // shown list keeps, instead of in every hit.
    if (ranked.ordinary) {
        result.grouped.texts = take_texts_into_index(*ranked.ordinary, result.grouped.outcome);
    }
    return result;
}

// The same; a long search stopped on the way has freed all it made by the time it returns, and
// that memory goes back to the system once no search or fill runs.
SearchJobResult run_search(const QString& query, const QString& db_path,
                           const SearchDictionary& dictionary, const std::atomic<bool>& cancel,
                           MemoryIndexStore* store,
                           const std::function<void(SearchFirstScreen)>& first_screen) {
    std::size_t ranked_hits = 0;
    SearchJobResult result =
        search_and_group(query, db_path, dictionary, cancel, store, first_screen, ranked_hits);
    if (result.kind == SearchJobResult::Kind::cancelled && ranked_hits >= RELEASE_AFTER_HITS) {
        release_free_memory_when_quiet();
    }
    return result;
}

}  // namespace

SearchRunner::SearchRunner(QObject* parent) : QObject(parent) {}

SearchRunner::~SearchRunner() {
    for (Job& job : jobs_) job.cancel->store(true);
    for (Job& job : jobs_) {
        job.watcher->waitForFinished();
        delete job.watcher;
    }
}

void SearchRunner::set_worker_hook(std::function<void(const QString&)> hook) {
    hook_ = std::move(hook);
}

void SearchRunner::set_index_store(std::shared_ptr<MemoryIndexStore> store) {
    store_ = std::move(store);
}

void SearchRunner::cancel() {
    for (Job& job : jobs_) job.cancel->store(true);
    ++latest_;  // no running search is the latest any more
}

void SearchRunner::start(const QString& query, const QString& db_path,
                         SearchDictionary dictionary) {
    start_job(
        [query, db_path, dictionary = std::move(dictionary), store = store_](
            const std::atomic<bool>& cancel, const FirstScreenSink& first) {
            return run_search(query, db_path, dictionary, cancel, store.get(), first);
        },
        query);
}

void SearchRunner::start(const QString& query, const QString& db_path,
                         std::shared_ptr<SearchDictionaryCache> dictionaries,
                         const QString& terms_path) {
    start_job(
        [query, db_path, dictionaries = std::move(dictionaries), terms_path, store = store_](
            const std::atomic<bool>& cancel, const FirstScreenSink& first) {
            // The dictionary's problem text comes back as the result's status suffix.
            return run_search(query, db_path, dictionaries->get(terms_path), cancel, store.get(),
                              first);
        },
        query);
}

void SearchRunner::start_job(
    std::function<SearchJobResult(const std::atomic<bool>&, const FirstScreenSink&)> search,
    const QString& query) {
    cancel();
    Job job;
    job.generation = latest_;
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    job.watcher = new QFutureWatcher<SearchJobResult>;
    const std::uint64_t generation = job.generation;
    connect(job.watcher, &QFutureWatcher<SearchJobResult>::finished, this,
            [this, generation] { job_done(generation); });
    // Posted to this object on the GUI thread (dropped if it is gone): shown only while the
    // search is still the latest and not stopped.
    FirstScreenSink first = [this, generation, cancel = job.cancel](SearchFirstScreen screen) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, cancel, screen = std::move(screen)]() mutable {
                if (generation == latest_ && !cancel->load())
                    Q_EMIT first_screen(std::move(screen));
            },
            Qt::QueuedConnection);
    };
    job.watcher->setFuture(
        QtConcurrent::run([search = std::move(search), query, cancel = job.cancel, hook = hook_,
                           first = std::move(first)] {
            SearchJobResult result;
            {
                // The search allocates all along: no walk of the heap meanwhile.
                const AllocatorBusy busy;
                result = search(*cancel, first);
            }
            if (hook) hook(query);
            return result;
        }));
    jobs_.push_back(std::move(job));
}

void SearchRunner::job_done(std::uint64_t generation) {
    const auto it = std::find_if(jobs_.begin(), jobs_.end(),
                                 [generation](const Job& j) { return j.generation == generation; });
    if (it == jobs_.end()) return;
    // Taken out of the future, not copied: the lists' groups are held once.
    SearchJobResult result = it->watcher->future().takeResult();
    const bool cancelled = it->cancel->load();
    it->watcher->deleteLater();
    jobs_.erase(it);
    // A search stopped by its cancel flag has no outcome to show.
    const bool has_outcome = result.kind != SearchJobResult::Kind::cancelled;
    if (generation == latest_ && !cancelled && has_outcome) {
        Q_EMIT finished(result);
    }
    if (jobs_.empty()) Q_EMIT idle();
}

}  // namespace tembrio
