// The scorer of a MemoryIndex: every row judged, the hits ranked, and the ranked hits handed
// out and made into results.
#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "search/memory_index.h"
#include "search/memory_index_data.h"
#include "search/memory_index_matcher.h"
#include "search/ranked_search_impl.h"
#include "search/result_grouping.h"
#include "search/score_rules.h"

namespace tembrio {

using namespace memory_index_parts;

// Judges every row of the index against one analysis, or two in one pass, and keeps each hit as a
// small record of row, score and sort keys. score_into fills an Impl with these records, precise
// ones before broad ones, and with the searcher that found them. Only the front of each bucket is
// put in order, and only as far as a caller asks. Names, paths and matched texts are made when a
// hit is handed out: visit matches the row again and ResultMaker turns the view into a result.
// Handing out changes the searcher's per-row state, so calls on one ranking must not overlap.
RankedSearch::RankedSearch() : impl_(std::make_unique<Impl>()) {}
RankedSearch::~RankedSearch() = default;
bool RankedSearch::index_empty() const { return impl_->index_empty; }
bool RankedSearch::cancelled() const { return impl_->cancelled; }
std::size_t RankedSearch::precise_count() const { return impl_->precise_count; }
// Kept holds the precise hits first and the broad ones after them, so the remainder is the broad
// count. It counts all hits, whatever the limit.
std::size_t RankedSearch::broad_count() const { return impl_->kept.size() - impl_->precise_count; }
// Needs a searcher, which stays null after an empty index or a stopped search; callers check for
// that first.
const SearchTerms& RankedSearch::terms() const { return impl_->searcher->terms(); }
std::size_t RankedSearch::limit() const { return impl_->limit; }
// The limit cuts only what is handed out. The kept hits are not touched, so a larger limit can be
// set later without a new search.
void RankedSearch::set_limit(std::size_t limit) { impl_->limit = limit; }

void RankedSearch::for_each_hit(Bucket bucket, const std::function<void(const HitView&)>& visit,
                                std::size_t first) const {
    for_each_hit(bucket, 0, first, visit);
}

// Both from and first are positions in the bucket, and first is an end, not a length. With limit
// 50, from 20, first 30 and 25 hits in the bucket, count is 25 and the hits at 20 to 24 are
// visited.
void RankedSearch::for_each_hit(Bucket bucket, std::size_t from, std::size_t first,
                                const std::function<void(const HitView&)>& visit) const {
    Impl& r = *impl_;
    if (!r.searcher) return;
    const auto [begin, end] = r.span(bucket);
    const std::size_t count = std::min(std::min(r.limit, first), end - begin);
    if (from >= count) return;
    // The hits before from are ordered too, since which hit stands at a position depends on all
    // those ahead of it.
    r.order_front(bucket, count);
    std::vector<std::uint32_t> lists[5];
    for (std::size_t i = begin + from; i < begin + count; ++i) r.visit(r.kept[i], lists, visit);
}

HitTexts RankedSearch::texts(Bucket bucket, std::size_t first) const {
    Impl& r = *impl_;
    HitTexts texts;
    if (!r.searcher) return texts;
    const auto [begin, end] = r.span(bucket);
    const std::size_t count = std::min(std::min(r.limit, first), end - begin);
    r.order_front(bucket, count);
    // The row numbers are copied and the index is held along with them, so the texts can still be
    // read after the ranking has been reordered or destroyed.
    texts.index_ = r.index;
    texts.rows_.reserve(count);
    for (std::size_t i = begin; i < begin + count; ++i) texts.rows_.push_back(r.kept[i].row);
    return texts;
}

QString HitTexts::name(std::size_t hit) const {
    const MemoryIndex::Data& d = *index_->d_;
    return text_from_utf8(d.stored(d.names[d.rows[rows_[hit]].name]));
}

QString HitTexts::path(std::size_t hit) const {
    const MemoryIndex::Data& d = *index_->d_;
    const MemoryIndex::Data::Row& row = d.rows[rows_[hit]];
    std::string path(d.stored(d.folders[row.folder]));
    path.append(d.stored(d.rests[row.rest]));
    return text_from_utf8(path);
}

// Scoring keeps no matches, only the row, so the row is matched again here to learn which texts it
// holds. The view points into lists and into the index's stored texts. The caller reuses lists for
// the next hit, so a visitor must copy what it wants to keep.
void RankedSearch::Impl::visit(const Kept& k, std::vector<std::uint32_t> (&lists)[5],
                               const std::function<void(const HitView&)>& visit) const {
    using List = SearchTerms::List;
    // The order here fixes what lists[0] to lists[4] mean when the view is filled below.
    const List kinds[5] = {List::phrases, List::category, List::support, List::negative,
                           List::metadata};
    const MemoryIndex::Data& d = *data;
    const MemoryIndex::Data::Row& row = d.rows[k.row];
    searcher->match_row(k.row);
    // Must come before the first where(): for the second analysis, where() gathers the bits only
    // once per row, and metadata bits added after that would be missed.
    searcher->match_metadata(d.metadata_of(k.row));
    for (int list = 0; list < 5; ++list) {
        searcher->terms().matched_ids(kinds[list], searcher->where(), lists[list]);
    }
    // The lists hold their own ids by now, so the bits can go. Clearing before the visitor runs
    // leaves the searcher ready for the next row even if the visitor throws.
    searcher->clear();
    HitView view;
    view.name = d.stored(d.names[row.name]);
    view.path_head = d.stored(d.folders[row.folder]);
    view.path_tail = d.stored(d.rests[row.rest]);
    view.library = d.stored(d.libraries[row.library]);
    view.score = k.score;
    view.bucket = k.bucket;
    view.phrases = &lists[0];
    view.category = &lists[1];
    view.support = &lists[2];
    view.negative = &lists[3];
    view.metadata = &lists[4];
    visit(view);
}

// Returns true only when every row was scored. On false nothing has been put in kept or searcher,
// and index_empty or cancelled says why; a failure in a worker thread is thrown here instead. When
// second is given, second_ranked must not be null.
bool MemoryIndex::score_into(RankedSearch& ranked, const QueryAnalysis& analysis,
                             const SearchCancel& cancel, RankedSearch* second_ranked,
                             const QueryAnalysis* second) const {
    RankedSearch::Impl* out[2] = {ranked.impl_.get(),
                                  second != nullptr ? second_ranked->impl_.get() : nullptr};
    const int sides = second != nullptr ? 2 : 1;
    const Data& d = *d_;
    for (int side = 0; side < sides; ++side) {
        // The ranking shares ownership of the index, which keeps the plain data pointer below
        // valid for as long as the ranking lives. The index itself must therefore be owned by a
        // shared_ptr.
        out[side]->index = shared_from_this();
        out[side]->data = &d;
    }
    if (d.rows.empty()) {
        for (int side = 0; side < sides; ++side) out[side]->index_empty = true;
        return false;
    }
    // Asking has a side effect: the first yes marks the rankings of all sides as cancelled. An
    // empty cancel function means the search is never stopped.
    const std::function<bool()> stopped = [&] {
        if (!cancel || !cancel()) return false;
        for (int side = 0; side < sides; ++side) out[side]->cancelled = true;
        return true;
    };
    if (stopped()) return false;

    // Whatever a stopped search built goes with `searcher` and `kept` when it returns.
    auto searcher = std::make_unique<Searcher>(d, analysis, second);
    // Has to run before the searcher is copied for the other threads: the copies share its result
    // through a pointer that is set here.
    if (!searcher->find_inside(stopped)) return false;

    using Kept = RankedSearch::Impl::Kept;
    // Per side, the hits of one part: its precise ones first once the part is scored.
    struct Found {
        std::array<std::vector<Kept>, 2> kept;
        std::array<std::size_t, 2> precise = {0, 0};
        // Moves the precise hits to the front and notes how many there are, so that the parts can
        // later be joined bucket by bucket. The partition may shuffle hits within each half;
        // nothing is lost, as each record carries its own sort keys.
        void split(int sides) {
            for (int side = 0; side < sides; ++side) {
                precise[side] = std::size_t(
                    std::partition(kept[side].begin(), kept[side].end(),
                                   [](const Kept& k) { return k.bucket == Bucket::precise; }) -
                    kept[side].begin());
            }
        }
    };
    // Scores rows [begin, end) into `found` (per side); false when `halt` said so.
    const auto score_rows = [&d, sides](Searcher& searcher, std::size_t begin, std::size_t end,
                                        Found& found, const std::function<bool()>& halt) {
        // The rows with metadata, walked beside the rows.
        auto metadata = std::lower_bound(
            d.row_metadata.begin(), d.row_metadata.end(), begin,
            [](const Data::RowMetadata& m, std::size_t row) { return m.row < row; });
        for (std::size_t i = begin; i < end; ++i) {
            // The first row of a part is never a check, so a part shorter than CANCEL_CHECK_ROWS
            // runs through without asking.
            if ((i - begin) % CANCEL_CHECK_ROWS == 0 && i > begin && halt()) return false;
            searcher.prefetch_after(i);
            searcher.match_row(i);
            // The cursor moves on only when its own row comes up, so the metadata records must be
            // in ascending row order, one per row.
            if (metadata != d.row_metadata.end() && metadata->row == i) {
                searcher.match_metadata(&*metadata);
                ++metadata;
            }
            // Asked after the metadata, whose matches alone can make a row a hit. Rows without a
            // match skip the judging.
            if (searcher.any_match()) {
                const std::optional<Verdict>* verdicts = searcher.judge();
                for (int side = 0; side < sides; ++side) {
                    const std::optional<Verdict>& verdict = verdicts[side];
                    if (!verdict) continue;
                    Kept k;
                    // One number that sorts hits, smaller being better: the bucket in bit 40,
                    // below it the distance of the score from INT32_MAX. A precise hit with score
                    // 100 gets 2147483547, and a broad one the same plus 2^40, so it comes after
                    // any precise hit. The 64-bit subtraction leaves room for negative scores: -5
                    // gives 2147483652, still far below bit 40.
                    k.rank = std::uint64_t(verdict->bucket == Bucket::precise ? 0 : 1) << 40 |
                             std::uint64_t(std::int64_t(INT32_MAX) - verdict->score);
                    // Breaks ties of rank: the name's rank in the upper 32 bits, the row in the
                    // lower. Name rank 3 and row 7 give 3 * 2^32 + 7. The row makes the key
                    // unique, and row numbers must fit in 32 bits.
                    k.order = std::uint64_t(d.name_rank[d.rows[i].name]) << 32 | i;
                    k.row = std::uint32_t(i);
                    k.score = verdict->score;
                    k.bucket = verdict->bucket;
                    found.kept[side].push_back(k);
                }
            }
            // Bits are only ever added while a row is matched, so without this the next row would
            // inherit the matches of this one.
            searcher.clear();
        }
        return true;
    };

    // Large indexes are scored in parts on several threads, each with its own copy of the
    // searcher's per-row state; the cancel check is asked on this thread only.
    const std::size_t row_count = d.rows.size();
    const std::size_t parts = part_count(row_count);
    // Neighbouring parts share their boundary, so each row falls in exactly one: 10 rows in 3
    // parts begin at 0, 3 and 6, and the last ends at 10.
    const auto part_begin = [&](std::size_t t) { return row_count * t / parts; };
    // Sized before any thread starts. Each thread writes only the element of its own part, so
    // neither this vector nor errors needs a lock.
    std::vector<Found> found(parts);
    std::vector<std::exception_ptr> errors(parts);
    std::atomic<bool> halt{false};
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    const auto join = [&] {
        for (std::thread& worker : workers) worker.join();
        workers.clear();
    };
    // Copied here, before this thread changes its own.
    std::vector<Searcher> copies(parts - 1, *searcher);
    bool whole = false;
    try {
        // Part 0 is left to this thread, so part t works with copies[t - 1].
        for (std::size_t t = 1; t < parts; ++t) {
            workers.emplace_back([&, t] {
                try {
                    if (score_rows(copies[t - 1], part_begin(t), part_begin(t + 1), found[t],
                                   [&] { return halt.load(std::memory_order_relaxed); })) {
                        found[t].split(sides);
                    }
                } catch (...) {
                    // An exception leaving a thread's function would end the process, so it is
                    // stored for the calling thread, and halt makes the other parts give up early.
                    errors[t] = std::current_exception();
                    halt = true;
                }
            });
        }
        // Stops for either reason: a worker has failed and set halt, or cancel says so, in which
        // case halt passes the stop on to the workers.
        whole = score_rows(*searcher, 0, part_begin(1), found[0], [&] {
            if (halt.load(std::memory_order_relaxed)) return true;
            if (!stopped()) return false;
            halt = true;
            return true;
        });
        if (whole) found[0].split(sides);
    } catch (...) {
        halt = true;
        // The workers refer to locals of this function, and destroying a joinable thread ends the
        // process, so they must be joined before the exception moves on. This also covers a thread
        // that could not be started.
        join();
        throw;
    }
    if (!whole) halt = true;
    // Joining makes everything the workers wrote visible here. The halt flag is only a hint to
    // stop, which is why its relaxed reads are enough.
    join();
    // Looked at before whole, because a failed worker may also have stopped this thread's part;
    // the other order would return false with no reason recorded.
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    if (!whole || stopped()) return false;
    copies.clear();
    // The second side goes first because it copies the searcher, while side 0 moves it away and
    // leaves null behind.
    for (int side = sides - 1; side >= 0; --side) {
        // The parts' precise hits, then their broad ones.
        std::size_t precise = 0, total = 0;
        for (const Found& part : found) {
            precise += part.precise[side];
            total += part.kept[side].size();
        }
        std::vector<Kept> kept;
        if (parts == 1) {
            kept = std::move(found[0].kept[side]);
        } else {
            kept.reserve(total);
            // Two passes keep the buckets apart. Parts with 2 precise and 3 broad hits and with 1
            // and 4 give 3 precise hits followed by 7 broad ones, and precise_count 3 marks the
            // border.
            for (const Found& part : found) {
                const std::vector<Kept>& k = part.kept[side];
                kept.insert(kept.end(), k.begin(), k.begin() + std::ptrdiff_t(part.precise[side]));
            }
            for (Found& part : found) {
                std::vector<Kept>& k = part.kept[side];
                kept.insert(kept.end(), k.begin() + std::ptrdiff_t(part.precise[side]), k.end());
                k = {};
            }
        }
        RankedSearch::Impl& r = *out[side];
        r.precise_count = precise;
        r.kept = std::move(kept);
        // Each ranking hands out its hits through a searcher of its own side.
        if (side == 0) {
            r.searcher = std::move(searcher);
        } else {
            // The copy shares the matches found inside the distinct texts but has its own per-row
            // bits, so the two rankings can hand out hits independently.
            r.searcher = std::make_unique<Searcher>(*searcher);
            r.searcher->set_side(1);
        }
    }
    return true;
}

// The sort of sort_results: bucket, score descending, lower-cased name by code point (its UTF-8
// bytes), then reading order; only the first `ordered_first` hits of each list here.
std::unique_ptr<RankedSearch> MemoryIndex::rank(const QueryAnalysis& analysis, std::size_t limit,
                                                const SearchCancel& cancel,
                                                std::size_t ordered_first) const {
    std::unique_ptr<RankedSearch> ranked(new RankedSearch());
    ranked->impl_->limit = limit;
    if (score_into(*ranked, analysis, cancel)) {
        // Hits beyond this front stay unordered until for_each_hit or texts asks for them.
        const std::size_t front = std::min(limit, ordered_first);
        ranked->impl_->order_front(Bucket::precise, front);
        ranked->impl_->order_front(Bucket::broad, front);
    }
    return ranked;
}

// Returns two rankings, neither null: the hits of analysis, and those hits of extended whose entry
// the first does not hold. Both come back flagged and without hits when the index is empty or the
// search is stopped.
MemoryIndex::RankedPair MemoryIndex::rank_with_related(const QueryAnalysis& analysis,
                                                       const QueryAnalysis& extended,
                                                       std::size_t limit,
                                                       const SearchCancel& cancel,
                                                       std::size_t ordered_first) const {
    RankedPair pair;
    pair.ordinary.reset(new RankedSearch());
    pair.related.reset(new RankedSearch());
    pair.ordinary->impl_->limit = limit;
    pair.related->impl_->limit = limit;
    // One pass over the rows serves both rankings.
    const bool scored = score_into(*pair.ordinary, analysis, cancel, pair.related.get(), &extended);
    RankedSearch::Impl& o = *pair.ordinary->impl_;
    RankedSearch::Impl& x = *pair.related->impl_;
    if (o.index_empty) return pair;
    // Cancel is asked once more, as scoring may have filled both rankings already. Dropping the
    // searchers makes for_each_hit and texts hand out nothing.
    if (!scored || (cancel && cancel())) {
        o.cancelled = x.cancelled = true;
        o.kept = {};
        x.kept = {};
        o.searcher.reset();
        x.searcher.reset();
        return pair;
    }
    // The hits of the extended ranking that the ordinary one holds (by path and name) go.
    const Data& d = *d_;
    // Rows that are the same entry share the number of one of them; an empty first_same makes each
    // row its own entry.
    const auto identity = [&d](std::uint32_t row) {
        return d.first_same.empty() ? row : d.first_same[row];
    };
    // One bit per row, rounded up to whole words: 130 rows take 3 words, and row 70 is bit 6 of
    // word 1.
    std::vector<std::uint64_t> listed((d.rows.size() + 63) / 64, 0);
    for (const RankedSearch::Impl::Kept& k : o.kept) {
        const std::uint32_t id = identity(k.row);
        listed[id / 64] |= std::uint64_t(1) << (id % 64);
    }
    std::size_t kept_precise = 0;
    std::size_t out = 0;
    // Closes the gaps in place. The write position never passes the read position, and the
    // survivors keep their relative order, so precise hits stay in front. With 5 hits, 3 of them
    // precise, dropping those at 1 and 4 leaves 3 hits, 2 of them precise. The old precise_count
    // is needed until the loop ends.
    for (std::size_t i = 0; i < x.kept.size(); ++i) {
        const std::uint32_t id = identity(x.kept[i].row);
        if ((listed[id / 64] >> (id % 64)) & 1) continue;
        if (i < x.precise_count) ++kept_precise;
        x.kept[out++] = x.kept[i];
    }
    x.kept.resize(out);
    x.precise_count = kept_precise;
    // Ordering waits until the shared hits are gone, so that the front places go to hits that
    // stay.
    const std::size_t front = std::min(limit, ordered_first);
    for (RankedSearch::Impl* r : {&o, &x}) {
        r->order_front(Bucket::precise, front);
        r->order_front(Bucket::broad, front);
    }
    return pair;
}
SearchAnswer MemoryIndex::search(const QueryAnalysis& analysis, std::size_t limit,
                                 const SearchCancel& cancel) const {
    const std::unique_ptr<RankedSearch> ranked = rank(analysis, limit, cancel);
    SearchAnswer answer;
    answer.index_empty = ranked->index_empty();
    answer.cancelled = ranked->cancelled();
    // An empty or cancelled ranking has no searcher, and collect_hits would need its terms.
    if (answer.index_empty || answer.cancelled) return answer;
    answer.hits = collect_hits(*ranked);
    return answer;
}

namespace {

// Makes the ScoredResults of hits handed out by one ranked search. Hits with the same matches
// share one list, and hits of one library one QString.
class ResultMaker {
public:
    // Only a reference is kept, so the ranking that owns the terms must outlive the maker.
    explicit ResultMaker(const SearchTerms& terms) : terms_(terms) {}

    void make(const HitView& hit, ScoredResult& r) {
        r.name = text_from_utf8(hit.name);
        key_.assign(hit.path_head);
        key_.append(hit.path_tail);
        r.path = text_from_utf8(key_);
        key_.assign(hit.library);
        auto library = libraries_.find(key_);
        if (library == libraries_.end()) {
            // The conversion and shown_library run once per distinct stored library, however many
            // hits it has.
            library = libraries_.emplace(key_, shown_library(text_from_utf8(hit.library))).first;
        }
        r.library = library->second;
        r.score = hit.score;
        r.bucket = hit.bucket;
        r.matched_phrases = list_of(0, *hit.phrases);
        r.matched_category = list_of(1, *hit.category);
        r.matched_support = list_of(2, *hit.support);
        r.matched_negative = list_of(3, *hit.negative);
        r.matched_metadata = list_of(4, *hit.metadata);
    }

private:
    // Looks first at the list last made for this slot, then in a map of all lists so far, and
    // builds a new one only if both fail. The ids index the texts of terms_, so they must come
    // from the same analysis.
    QStringList list_of(int slot, const std::vector<std::uint32_t>& ids) {
        // Hits in ranked order often have the lists of the hit before: those are taken as
        // they are.
        if (have_last_[slot] && last_ids_[slot] == ids) return last_list_[slot];
        // The key is the slot's digit and the raw bytes of the ids: slot 2 with ids 5 and 9 gives
        // '2' and 8 bytes more. The fixed width of an id means that different lists cannot give
        // equal keys.
        key_.assign(1, char('0' + slot));
        key_.append(reinterpret_cast<const char*>(ids.data()), ids.size() * sizeof(std::uint32_t));
        auto found = lists_.find(key_);
        if (found == lists_.end()) {
            QStringList list;
            list.reserve(qsizetype(ids.size()));
            for (std::uint32_t id : ids) list.append(terms_.texts()[id]);
            found = lists_.emplace(key_, std::move(list)).first;
        }
        have_last_[slot] = true;
        last_ids_[slot] = ids;
        last_list_[slot] = found->second;
        return found->second;
    }

    const SearchTerms& terms_;
    std::unordered_map<std::string, QStringList> lists_;
    std::unordered_map<std::string, QString> libraries_;
    std::string key_;
    std::vector<std::uint32_t> last_ids_[5];
    QStringList last_list_[5];
    bool have_last_[5] = {false, false, false, false, false};
};

}  // namespace

// Needs a ranking that holds a searcher. The counts cover all hits, while the lists stop at the
// ranking's limit.
RankedHits collect_hits(const RankedSearch& ranked) {
    RankedHits hits;
    hits.precise_count = ranked.precise_count();
    hits.broad_count = ranked.broad_count();
    ResultMaker maker(ranked.terms());
    for (const Bucket bucket : {Bucket::precise, Bucket::broad}) {
        std::vector<ScoredResult>& out = bucket == Bucket::precise ? hits.precise : hits.broad;
        out.reserve(std::min(ranked.limit(),
                             bucket == Bucket::precise ? hits.precise_count : hits.broad_count));
        ranked.for_each_hit(bucket,
                            [&](const HitView& hit) { maker.make(hit, out.emplace_back()); });
    }
    return hits;
}

std::vector<ScoredResult> collect_hits(const RankedSearch& ranked, Bucket bucket, std::size_t from,
                                       std::size_t count) {
    std::vector<ScoredResult> out;
    if (ranked.index_empty() || ranked.cancelled()) return out;
    const std::size_t size =
        bucket == Bucket::precise ? ranked.precise_count() : ranked.broad_count();
    const std::size_t end = std::min(ranked.limit(), size);
    if (from >= end) return out;
    // Compares before adding, so a huge count cannot overflow from + count. With end 40, from 30
    // and count 20, only 10 hits are left and first becomes 40.
    const std::size_t first = count >= end - from ? end : from + count;
    out.reserve(first - from);
    ResultMaker maker(ranked.terms());
    ranked.for_each_hit(bucket, from, first,
                        [&](const HitView& hit) { maker.make(hit, out.emplace_back()); });
    return out;
}

// Makes results of the given records in the order given, without sorting and without applying the
// limit. The records must come from this ranking, as they name rows of its index.
std::vector<ScoredResult> collect_kept(const RankedSearch& ranked,
                                       const std::vector<RankedSearchAccess::Kept>& hits) {
    std::vector<ScoredResult> out;
    const RankedSearchAccess::Impl& r = RankedSearchAccess::of(ranked);
    if (!r.searcher) return out;
    out.reserve(hits.size());
    ResultMaker maker(ranked.terms());
    std::vector<std::uint32_t> lists[5];
    for (const RankedSearchAccess::Kept& k : hits) {
        r.visit(k, lists, [&](const HitView& hit) { maker.make(hit, out.emplace_back()); });
    }
    return out;
}

// Gives the hits of the leading library groups, at most count in all and in ranked order; the
// ranking's limit plays no part. Without a bucket, both are taken together. The kept hits are only
// read, so their order stays as it was.
std::vector<ScoredResult> collect_first_libraries(const RankedSearch& ranked,
                                                  std::optional<Bucket> bucket, std::size_t count) {
    std::vector<ScoredResult> out;
    if (ranked.index_empty() || ranked.cancelled() || count == 0) return out;
    RankedSearch::Impl& r = *ranked.impl_;
    using Kept = RankedSearch::Impl::Kept;
    const MemoryIndex::Data& d = *r.data;
    const auto [begin, end] = bucket ? r.span(*bucket) : std::pair{std::size_t(0), r.kept.size()};
    if (begin == end) return out;
    // Per library of the list: its first hit in ranked order and how many it holds.
    struct Library {
        std::size_t first;
        std::size_t hits = 0;
    };
    std::unordered_map<std::uint32_t, Library> libraries;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t library = d.rows[r.kept[i].row].library;
        const auto [found, added] = libraries.try_emplace(library, Library{i});
        // The kept hits may be ordered only in front or not at all, so the best one of each
        // library is found by comparison, not by position.
        if (!added && RankedSearch::Impl::before(r.kept[i], r.kept[found->second.first])) {
            found->second.first = i;
        }
        ++found->second.hits;
    }
    // The view orders libraries by their shown text and first appearance: grouping the first
    // hit of each library, in ranked order, gives that order.
    std::vector<std::pair<std::size_t, std::uint32_t>> firsts;  // kept index, library
    for (const auto& [library, l] : libraries) firsts.emplace_back(l.first, library);
    // The map yields the libraries in no fixed order; sorting by first hit makes the outcome
    // depend on the ranking alone.
    std::sort(firsts.begin(), firsts.end(), [&](const auto& a, const auto& b) {
        return RankedSearch::Impl::before(r.kept[a.first], r.kept[b.first]);
    });
    std::vector<ScoredResult> representatives(firsts.size());
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        representatives[i].library =
            shown_library(text_from_utf8(d.stored(d.libraries[firsts[i].second])));
        representatives[i].score = int(i);  // which library it stands for
    }
    // The groups taken (one shown library, which may stand for more than one stored text):
    // whole ones until `count` is reached, the last one's first hits.
    std::unordered_map<std::uint32_t, std::size_t> group_of;  // library, group taken
    std::vector<std::size_t> group_taken;                     // hits taken per group
    std::size_t total = 0;
    for (const LibraryGroup& group : group_results(representatives)) {
        std::size_t hits = 0;
        for (const ScoredResult* hit : group.hits) {
            const std::uint32_t library = firsts[std::size_t(hit->score)].second;
            group_of[library] = group_taken.size();
            hits += libraries[library].hits;
        }
        // The loop ends once total reaches count, so the subtraction cannot wrap. With count 10
        // and groups of 6, 3 and 5 hits, the first two are taken whole and 1 hit comes from the
        // third.
        const std::size_t n = std::min(hits, count - total);
        group_taken.push_back(n == hits ? SIZE_MAX : n);  // SIZE_MAX: the whole group
        total += n;
        if (total >= count) break;
    }
    std::vector<Kept> hits;
    hits.reserve(total);
    std::vector<std::vector<Kept>> cut(group_taken.size());  // groups taken in part
    for (std::size_t i = begin; i < end; ++i) {
        const auto found = group_of.find(d.rows[r.kept[i].row].library);
        if (found == group_of.end()) continue;
        if (group_taken[found->second] == SIZE_MAX) {
            hits.push_back(r.kept[i]);
        } else {
            // Which hits of a group taken in part come first is not known yet, so all of them are
            // gathered before cutting.
            cut[found->second].push_back(r.kept[i]);
        }
    }
    for (std::size_t g = 0; g < cut.size(); ++g) {
        std::vector<Kept>& part = cut[g];
        if (part.empty()) continue;
        const auto n = std::ptrdiff_t(group_taken[g]);
        // Only a group with more than n hits is cut, so part.begin() + n lies within the part.
        std::partial_sort(part.begin(), part.begin() + n, part.end(), RankedSearch::Impl::before);
        hits.insert(hits.end(), part.begin(), part.begin() + n);
    }
    // Hits of different groups are mixed again here: the result follows the ranking, not the
    // groups.
    std::sort(hits.begin(), hits.end(), RankedSearch::Impl::before);
    out.reserve(hits.size());
    ResultMaker maker(ranked.terms());
    std::vector<std::uint32_t> lists[5];
    for (const Kept& k : hits) {
        r.visit(k, lists, [&](const HitView& hit) { maker.make(hit, out.emplace_back()); });
    }
    return out;
}

// Passes no cancel function and carries over only the empty flag and the two lists; the total
// counts are dropped.
SearchOutcome MemoryIndex::search_all(const QueryAnalysis& analysis) const {
    SearchAnswer answer = search(analysis);
    SearchOutcome outcome;
    outcome.index_empty = answer.index_empty;
    outcome.precise = std::move(answer.hits.precise);
    outcome.broad = std::move(answer.hits.broad);
    return outcome;
}

}  // namespace tembrio
