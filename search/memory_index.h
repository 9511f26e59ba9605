#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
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
class MetadataTexts;

// The names and paths of a list's first hits as the index holds them (the index kept alive by
// this): each made when asked for, exactly as the hit's ScoredResult has them.
class HitTexts {
public:
    HitTexts() = default;
    std::size_t size() const { return rows_.size(); }
    QString name(std::size_t hit) const;
    QString path(std::size_t hit) const;

private:
    friend class RankedSearch;
    std::shared_ptr<const MemoryIndex> index_;
    std::vector<std::uint32_t> rows_;
};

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
    // The texts of the first hits of the bucket's list (as many as the limit, at most
    // `first`), in ranked order, put in order as for_each_hit does.
    HitTexts texts(Bucket bucket, std::size_t first = SIZE_MAX) const;

private:
    friend class MemoryIndex;
    friend struct RankedSearchAccess;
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
    // The same from the rows a scan wrote, in the order written, with the metadata texts of
    // the database: what load() gives once the scan has written them.
    static std::shared_ptr<const MemoryIndex> from_found(const FoundSounds& rows,
                                                         const MetadataTexts& metadata);

    ~MemoryIndex();
    MemoryIndex(const MemoryIndex&) = delete;
    MemoryIndex& operator=(const MemoryIndex&) = delete;

    std::size_t size() const;
    // The memory the index holds, roughly, in bytes.
    std::size_t memory_bytes() const;
    // Whether its tables lie in a mapped index file (open_file) rather than in memory the
    // index allocated.
    bool mapped() const;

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

    // The index as a file of its own, used in place when it is opened again (mapped, nothing
    // read row by row). Its header names the file's format and `source`: the database it was
    // made from (its path) and that database's state, both of which opening checks.
    struct FileSource {
        QString db_path;
        QByteArray db_state;
    };
    // Writes the file (through a temporary file that then takes its name); false when it
    // could not be written.
    bool write_file(const QString& path, const FileSource& source) const;
    // What opening a file found.
    enum class FileCheck {
        opened,
        missing,        // no such file, or it cannot be read
        truncated,      // shorter than its header says
        damaged,        // not an index file, or its bytes are not those written
        other_version,  // another format (an older or newer program's)
        foreign,        // made from another database (another data folder)
        stale,          // made from another state of the database
    };
    // The index of the file at `path` when it was made from `expected` and is whole; null
    // otherwise, with what was found in `check`.
    static std::shared_ptr<const MemoryIndex> open_file(const QString& path,
                                                        const FileSource& expected,
                                                        FileCheck* check = nullptr);

private:
    friend class RankedSearch;
    friend class HitTexts;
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
//
// Loading opens the index file beside the database when it was made from the database as it is
// now; else it reads the database, builds the index and writes the file for the next program
// (a file it cannot write is only a slower start next time).
class MemoryIndexStore {
public:
    explicit MemoryIndexStore(QString db_path);

    // The database file the index is read from.
    const QString& db_path() const { return db_path_; }

    // The index, loaded now when none is held; throws DatabaseError when it cannot be read.
    std::shared_ptr<const MemoryIndex> get();
    // The index held, or null.
    std::shared_ptr<const MemoryIndex> held() const;
    // Loads the index anew (from the index file when it is the database's as it is now) and
    // holds the result; throws DatabaseError (keeping the index
    // held before) when it cannot be read.
    std::shared_ptr<const MemoryIndex> reload();
    // Lets go of the index: the next get() reads the database again.
    void drop();
    // The index as the database file is now: the one held when the file has not changed since
    // it was read (its size, time of change and the engine's change counter, and those of its
    // write-ahead log), else loaded anew. Another program's scan is seen so. Throws as get().
    std::shared_ptr<const MemoryIndex> current();

    // With a quiet period, current() keeps the index held while the database keeps changing:
    // a change after a quiet period is loaded at once, but one that follows another change
    // within the period only once the file has stayed as it is for that long (another
    // program's writes have stopped); the old index is let go of before the new one is loaded.
    // Zero (the default) loads at every change.
    void set_quiet_period(std::chrono::milliseconds period);
    // Whether the database changed since the index held was read and has stayed as it is for
    // the quiet period since this store first saw it so: current() would load it now.
    bool change_settled();
    // How many times the index has been loaded (from the file or the database).
    std::size_t load_count() const;

    // The index file kept beside the database file `db_path` (in the data folder), and the
    // one written beside it when that one could not be replaced (Windows, while another
    // program has it open).
    static QString index_file_path(const QString& db_path);
    static QString next_index_file_path(const QString& db_path);
    // What tells one state of the database file from another, read from the file system: the
    // file's size and time of change and the engine's header (its change counter), and the
    // same of its journal and write-ahead log. As bytes, for an index file's header.
    static QByteArray database_state(const QString& db_path);
    // The file an index of the database would be written to and read from, and what its
    // header names; the database's state as given.
    static MemoryIndex::FileSource file_source(const QString& db_path, const QByteArray& state);
    // The index of the database as an index file holds it (the file beside it, or the one
    // written when that could not be replaced), when one was made from the database as it is
    // in `state`; else null.
    static std::shared_ptr<const MemoryIndex> open_index_file(const QString& db_path,
                                                              const QByteArray& state);
    // Writes `index`, made from the database in `state`, into the index file beside it; false
    // when neither file could be written.
    static bool write_index_file(const MemoryIndex& index, const QString& db_path,
                                 const QByteArray& state);
    // The index file of a scan, made from the rows it wrote (`rows`, which left `mark` in the
    // table) and the metadata texts now in the database, without reading the rows back: the
    // file load() would write. When the table no longer holds those rows (another program
    // wrote it since), the index is built from the database as current() does. False when no
    // file was written (also when the database changed while the file was made).
    static bool write_index_file_after_scan(const QString& db_path, const FoundSounds& rows,
                                            const SoundsMark& mark);
    // Whether this store writes the index file after it loaded the index from the database
    // (it does unless told otherwise).
    void set_writes_file(bool writes) { writes_file_ = writes; }
    // Whether, once it has written the index file, this store holds the file mapped in place
    // of the index it built (off unless told): the pages are then the file's, which the
    // system can drop and read again, and the memory the build took goes back to the heap.
    void set_maps_written_file(bool maps) { maps_written_file_ = maps; }

    // The steps of a load an observer is told of, on the loading thread, outside the store's
    // locks (a load of another thread waits meanwhile).
    enum class LoadStep {
        reading,  // the load begins to read the index file or the database
        loaded,   // the index read is held, and the one held before it has been let go of
    };
    // Called at each step of every load (set before the first load). The index let go of is
    // freed by `loaded` unless a search still holds it; memory it leaves free can be handed
    // back then.
    void set_load_observer(std::function<void(LoadStep)> observer) {
        load_observer_ = std::move(observer);
    }

private:
    std::shared_ptr<const MemoryIndex> load_locked(bool keep_held);

    const QString db_path_;
    mutable std::mutex mutex_;
    std::mutex load_mutex_;  // one load at a time
    std::shared_ptr<const MemoryIndex> index_;
    QByteArray loaded_state_;  // the database as it was before index_ was read
    bool writes_file_ = true;
    bool maps_written_file_ = false;
    std::function<void(LoadStep)> load_observer_;
    // Whether `now` has been the database's state for the quiet period; notes it when new.
    // Called with mutex_ held.
    bool quiet_since_locked(const QByteArray& now);
    std::chrono::milliseconds quiet_period_{0};
    QByteArray seen_state_;  // the state last seen, since seen_since_
    std::chrono::steady_clock::time_point seen_since_;
    bool seen_lone_ = false;  // seen_state_ came after a quiet period
    std::size_t loads_ = 0;
};

}  // namespace tembrio
