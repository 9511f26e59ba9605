#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/first_screen.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "search/dictionary.h"
#include "search/memory_index.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "search/search_flow.h"
#include "usecases/search_report.h"

template <typename T>
class QFutureWatcher;

namespace tembrio {

// How a background search ended.
struct SearchJobResult {
    using Kind = SearchRun::Kind;
    Kind kind = Kind::results;
    QString error;           // the reason of a failure
    GroupedOutcome grouped;  // the ranked lists (the third one too) and their library groups,
                             // for Kind::results
    QString status_suffix;   // what the status line adds after the count: hints, then the
                             // dictionary's note
    SearchReport report;     // how the search ended, with its whole status sentence
    // The dictionary the search was analysed with (for the suggestions under the search box).
    std::shared_ptr<const TermDictionary> dictionary;
};

// Runs query analysis and the search over the index on worker threads. A new search supersedes
// the running one: the older is told to stop, and only the latest search's result is ever
// reported. Destroying the runner stops every search and waits for the workers.
class SearchRunner : public QObject {
    Q_OBJECT

public:
    explicit SearchRunner(QObject* parent = nullptr);
    ~SearchRunner() override;

    // Starts a search of `query` (already trimmed, not empty) over the index at `db_path`, with
    // `dictionary` for its analysis.
    void start(const QString& query, const QString& db_path, SearchDictionary dictionary);
    // The same with the dictionary that `dictionaries` gives for the user's terms file at
    // `terms_path`, taken on the worker: reading and building it after the file changed never
    // holds up the window.
    void start(const QString& query, const QString& db_path,
               std::shared_ptr<SearchDictionaryCache> dictionaries, const QString& terms_path);
    // Stops every running search; none of them reports.
    void cancel();
    // Whether any worker, superseded ones included, is still running.
    bool busy() const { return !jobs_.empty(); }

    // The memory index the searches rank over (the database at the path start() is given must
    // be the one the store reads); without one, each search reads the database row by row.
    void set_index_store(std::shared_ptr<MemoryIndexStore> store);

    // Runs on the worker when its search is done, before the result is handed back; for tests
    // that need a finished search held back.
    void set_worker_hook(std::function<void(const QString& query)> hook);

Q_SIGNALS:
    // The latest search's first screen, before its whole lists (searches over the memory index
    // only); `finished` follows with the whole lists unless the search is superseded.
    void first_screen(tembrio::SearchFirstScreen screen);
    void finished(tembrio::SearchJobResult result);
    void idle();  // the last worker has ended

private:
    // Hands a worker's first screen to the GUI thread; it is shown only while its search is
    // the latest.
    using FirstScreenSink = std::function<void(SearchFirstScreen)>;
    // Starts a worker that runs `search` with the job's cancel flag and its first-screen sink.
    void start_job(
        std::function<SearchJobResult(const std::atomic<bool>&, const FirstScreenSink&)> search,
        const QString& query);
    struct Job {
        std::uint64_t generation = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
        QFutureWatcher<SearchJobResult>* watcher = nullptr;
    };
    void job_done(std::uint64_t generation);

    std::vector<Job> jobs_;
    std::uint64_t latest_ = 0;
    std::function<void(const QString&)> hook_;
    std::shared_ptr<MemoryIndexStore> store_;
};

}  // namespace tembrio
