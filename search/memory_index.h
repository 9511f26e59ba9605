#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_database.h"
#include "search/hit_collector.h"
#include "search/query_analysis.h"
#include "search/score_rules.h"
#include "search/scoring.h"

namespace tembrio {

// Asked every few thousand rows while a search runs; true stops the search.
using SearchCancel = std::function<bool()>;

// What one search over a MemoryIndex found.
struct SearchAnswer {
    bool index_empty = false;  // the index held no entries at all
    bool cancelled = false;    // stopped by the cancel check; nothing else is then set
    RankedHits hits;           // both counts, and the first hits of each list in ranked order
};

// A hit as the index holds it, for writers that need no QString: its texts as stored (the
// UTF-8 read from the database, which may be invalid), and its matched lists as ids of the
// search's texts (RankedSearch::terms().texts()), in the order of ScoredResult's lists.
struct HitView {
    std::string_view name;
    std::string_view path_head;  // the path is these two joined
    std::string_view path_tail;
    std::string_view library;  // empty for an empty or absent library (shown as "Library")
    int score = 0;
    Bucket bucket = Bucket::broad;
    const std::vector<std::uint32_t>* phrases = nullptr;
    const std::vector<std::uint32_t>* category = nullptr;
    const std::vector<std::uint32_t>* support = nullptr;
    const std::vector<std::uint32_t>* negative = nullptr;
    const std::vector<std::uint32_t>* metadata = nullptr;  // the terms found in its metadata
};

class MemoryIndex;

// The ranked hits of one search over a MemoryIndex (which it keeps): the counts, and the
// first hits of each list in ranked order, handed out one at a time. Used by one thread.
class RankedSearch {
public:
    ~RankedSearch();
    RankedSearch(const RankedSearch&) = delete;
    RankedSearch& operator=(const RankedSearch&) = delete;

    bool index_empty() const;
    bool cancelled() const;  // nothing else is then set
    std::size_t precise_count() const;
    std::size_t broad_count() const;
    const SearchTerms& terms() const;  // only when neither empty nor cancelled
    std::size_t limit() const;
    // From now on, hands out at most `limit` hits of each list.
    void set_limit(std::size_t limit);

    // Calls visit for each of the first hits (as many as the limit given to rank, and at most
    // `first`) of the bucket's list, in ranked order; the second form skips the first `from`
    // of them. The view lives until visit returns. Hits past those the ranking put in order
    // are put in order at the first call that reaches them.
    void for_each_hit(Bucket bucket, const std::function<void(const HitView&)>& visit,
                      std::size_t first = SIZE_MAX) const;
    void for_each_hit(Bucket bucket, std::size_t from, std::size_t first,
                      const std::function<void(const HitView&)>& visit) const;

private:
    friend class MemoryIndex;
    friend std::vector<ScoredResult> collect_first_libraries(const RankedSearch&,
                                                             std::optional<Bucket>, std::size_t);
    RankedSearch();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The ScoredResults of the hits a ranked search hands out, with both counts. Hits with the same
// matches share their lists, and hits of one library its QString.
RankedHits collect_hits(const RankedSearch& ranked);
// The ScoredResults of the hits of one list from its hit `from` on, at most `count` (within
// the limit the search was ranked with).
std::vector<ScoredResult> collect_hits(const RankedSearch& ranked, Bucket bucket, std::size_t from,
                                       std::size_t count = SIZE_MAX);

// For a view that groups hits by library (group_results): the hits of the list's first
// libraries in that view's order, in ranked order, as many as the view shows first: whole
// libraries from the first on while they hold fewer than `count` hits together, and of the
// library that reaches `count` its first hits up to it. `bucket` names the list; without one,
// both lists as one (the precise hits, then the broad ones), as the related list is shown.
// group_results over the hits gives the first groups of the whole list's grouping (the last
// one cut short when it reaches `count`).
std::vector<ScoredResult> collect_first_libraries(const RankedSearch& ranked,
                                                  std::optional<Bucket> bucket, std::size_t count);

// Every row of the index, read once and kept in memory in a form that a search matches
// without touching the database or building a QString for a row it does not keep.
//
// The names, the paths cut after their last folder separator, and the libraries lie in one
// buffer, lower-cased where the Unicode mapping changes more than ASCII letters, with their
// word starts. Each distinct folder text and each distinct library is stored once and matched
// once per search; a row's own texts (its name and the file part of its path) are matched per
// row, and a term that runs across the edge of a folder or a library is found by reading the
// row's texts up to that edge only as far as a term can reach. A file part that repeats the
// name is matched once for both.
//
// A row's metadata text (metadata_search_text) is matched as a field of its own, line by line:
// each distinct line (a vendor, an author, a tag, a library's product) is stored and matched
// once, a line that repeats a name (the file's own, most often) as that name, and a row that
// has metadata holds the ids of its lines; a row without holds nothing.
//
// A search gives exactly what rank_entries gives for the entries read_sounds returned when the
// index was loaded, with their metadata texts: the same lists in the same order with the same scores and matched terms.
// The analysis (and the dictionary behind it) is the search's own: nothing of a query is
// prepared at load time. An index never changes after loading; a scan makes a new one.
// Searches may run on several threads at once.
class MemoryIndex : public std::enable_shared_from_this<MemoryIndex> {
public:
    // Reads every row of the index at `db_path`; throws DatabaseError when it cannot be read.
    static std::shared_ptr<const MemoryIndex> load(const QString& db_path);
    // The same from rows given as the database would hand them out, in this order, with the
    // metadata text (UTF-8) of each: `metadata_texts[i]` is that of `rows[i]`, empty (or no
    // element) for a row without metadata.
    static std::shared_ptr<const MemoryIndex> from_rows(
        const std::vector<SoundRowView>& rows, const std::vector<std::string>& metadata_texts = {});

    ~MemoryIndex();
    MemoryIndex(const MemoryIndex&) = delete;
    MemoryIndex& operator=(const MemoryIndex&) = delete;

    std::size_t size() const;
    // The memory the index holds, roughly, in bytes.
    std::size_t memory_bytes() const;

    // Scores every row against `analysis`, ranks the hits and makes the ScoredResults of the
    // first `limit` of each list (the counts are always complete). `cancel`, when given, is
    // asked while the rows are scored; a search it stops frees what it built and reports
    // cancelled.
    SearchAnswer search(const QueryAnalysis& analysis, std::size_t limit = SIZE_MAX,
                        const SearchCancel& cancel = {}) const;

    // The same search, ranked but with its hits handed out one at a time. Only the first
    // `ordered_first` hits of each list are put in order here; the rest when they are handed
    // out.
    std::unique_ptr<RankedSearch> rank(const QueryAnalysis& analysis, std::size_t limit = SIZE_MAX,
                                       const SearchCancel& cancel = {},
                                       std::size_t ordered_first = SIZE_MAX) const;

    // The two rankings of one search, scored together: `ordinary` under `analysis`, and
    // `related` under `extended` without the hits whose path and name a hit of `ordinary`
    // has (what related_results keeps, in the same order). Each holds its first
    // `ordered_first` hits of each list in order (the rest as they are handed out) and hands
    // out at most `limit` of each. One pass over the rows matches the texts of both analyses;
    // a search `cancel` stops gives both cancelled.
    struct RankedPair {
        std::unique_ptr<RankedSearch> ordinary;
        std::unique_ptr<RankedSearch> related;
    };
    RankedPair rank_with_related(const QueryAnalysis& analysis, const QueryAnalysis& extended,
                                 std::size_t limit = SIZE_MAX, const SearchCancel& cancel = {},
                                 std::size_t ordered_first = SIZE_MAX) const;

    // Both full lists, as rank_entries gives them.
    SearchOutcome search_all(const QueryAnalysis& analysis) const;

private:
    friend class RankedSearch;
    friend std::vector<ScoredResult> collect_first_libraries(const RankedSearch&,
                                                             std::optional<Bucket>, std::size_t);
    MemoryIndex();
    using RowSink = std::function<void(const SoundRowView&, std::string_view metadata_text)>;
    static std::shared_ptr<const MemoryIndex> build(const std::function<void(const RowSink&)>& source);
    // Scores every row into `ranked`: its hits, the precise ones first, not yet in order; with
    // `second`, the same pass scores the rows under it into `second_ranked` too. False when the
    // search was stopped or the index is empty (both said in the rankings).
    bool score_into(RankedSearch& ranked, const QueryAnalysis& analysis, const SearchCancel& cancel,
                    RankedSearch* second_ranked = nullptr,
                    const QueryAnalysis* second = nullptr) const;
    struct Data;
    class Searcher;
    std::unique_ptr<Data> d_;
};

// The memory index of one database file, for a program that searches it many times: loaded at
// the first get() (or by an early load() on a worker thread) and replaced by reload() after a
// scan has written new rows. Searches keep the index they started with.
class MemoryIndexStore {
public:
    explicit MemoryIndexStore(QString db_path);

    // The index, loaded now when none is held; throws DatabaseError when it cannot be read.
    std::shared_ptr<const MemoryIndex> get();
    // The index held, or null.
    std::shared_ptr<const MemoryIndex> held() const;
    // Reads the database anew and holds the result; throws DatabaseError (keeping the index
    // held before) when it cannot be read.
    std::shared_ptr<const MemoryIndex> reload();
    // Lets go of the index: the next get() reads the database again.
    void drop();
    // The index as the database file is now: the one held when the file has not changed since
    // it was read (its size, time of change and the engine's change counter, and those of its
    // write-ahead log), else loaded anew. Another program's scan is seen so. Throws as get().
    std::shared_ptr<const MemoryIndex> current();

    // What tells one state of the database file from another, read from the file system.
    struct FileState {
        qint64 size = -1;
        qint64 changed_ms = 0;
        qint64 wal_size = -1;
        qint64 wal_changed_ms = 0;
        QByteArray header;  // the engine's change counter
        bool operator==(const FileState&) const = default;
    };

private:
    std::shared_ptr<const MemoryIndex> load_locked(bool keep_held);

    const QString db_path_;
    mutable std::mutex mutex_;
    std::mutex load_mutex_;  // one load at a time
    std::shared_ptr<const MemoryIndex> index_;
    FileState loaded_state_;  // the file as it was before index_ was read
};

}  // namespace tembrio
