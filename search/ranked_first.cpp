// The ranked view's first hits, read from the kept hits of a search's two rankings: a unit of
// the memory index (it reads the rows' texts by their ids).
#include <QHash>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/utf8.h"
#include "search/memory_index_data.h"
#include "search/ranked_search_impl.h"
#include "search/ranked_union.h"
#include "search/score_rules.h"

namespace tembrio {

using namespace memory_index_parts;

namespace {

using Kept = RankedSearchAccess::Kept;

// Hits of the union each thread ranks at least.
constexpr std::size_t PART_HITS = 8192;

// A hit of the union as the selection reads it: its relevance (or, until it is read whole, a
// bound above it) and its place in the union's order (the ordinary ranking's hits, precise then
// broad, then the related list's), which orders hits of equal relevance.
struct Candidate {
    double relevance = 0;
    double sum = 0;          // of the weighted features, whose logistic function the relevance is
    std::uint64_t rank = 0;  // the side in the top bit, then the ranking's own rank
    std::uint64_t order = 0;
    std::uint32_t index = 0;  // into its side's kept hits
    std::uint8_t side = 0;    // 0: the ordinary ranking, 1: the related one
    bool exact = false;
};

bool before(const Candidate& a, const Candidate& b) {
    if (a.relevance != b.relevance) return a.relevance > b.relevance;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.order < b.order;
}

// The first `count` candidates offered, the last of them on top of a heap.
class FirstHits {
public:
    explicit FirstHits(std::size_t count) : count_(count) { heap_.reserve(count); }

    bool full() const { return heap_.size() >= count_; }
    const Candidate& last() const { return heap_.front(); }
    // Whether a candidate could still be among the first.
    bool admits(const Candidate& c) const { return !full() || before(c, heap_.front()); }
    void offer(const Candidate& c) {
        if (!admits(c)) return;
        if (full()) {
            std::pop_heap(heap_.begin(), heap_.end(), before);
            heap_.back() = c;
        } else {
            heap_.push_back(c);
        }
        std::push_heap(heap_.begin(), heap_.end(), before);
    }
    std::vector<Candidate>& hits() { return heap_; }

private:
    std::size_t count_;
    std::vector<Candidate> heap_;
};

// What distinct texts matched, by their ids, shared by the threads that rank parts of the
// union: each thread keeps the matches it made in its own store (reserved beforehand, so that
// another thread may read it meanwhile) and publishes their places.
template <typename Part>
class TextParts {
public:
    TextParts(std::size_t ids, std::size_t threads, std::size_t per_thread)
        : slots_(new std::atomic<std::uint32_t>[ids]), stores_(threads) {
        for (std::size_t i = 0; i < ids; ++i) slots_[i].store(NONE, std::memory_order_relaxed);
        for (std::vector<Part>& store : stores_) store.reserve(per_thread);
    }

    template <typename Make>
    const Part& get(std::size_t thread, std::uint32_t id, Make&& make) {
        const std::uint32_t slot = slots_[id].load(std::memory_order_acquire);
        if (slot != NONE) return stores_[slot >> 24][slot & 0xFFFFFF];
        std::vector<Part>& store = stores_[thread];
        store.push_back(make());
        std::uint32_t expected = NONE;
        slots_[id].compare_exchange_strong(
            expected, std::uint32_t(thread << 24 | (store.size() - 1)), std::memory_order_acq_rel);
        return store.back();
    }

private:
    std::unique_ptr<std::atomic<std::uint32_t>[]> slots_;
    std::vector<std::vector<Part>> stores_;
};

// What each distinct name matched, as TextParts keeps texts, with the name's bound (a float
// rounded up) beside its place, so that a hit the bound leaves out reads one word per name.
class NameParts {
public:
    NameParts(std::size_t ids, std::size_t threads, std::size_t per_thread)
        : slots_(static_cast<std::uint64_t*>(std::calloc(std::max<std::size_t>(ids, 1), 8))),
          stores_(threads) {
        if (!slots_) throw std::bad_alloc();
        for (std::vector<RelevanceTextMatch>& store : stores_) store.reserve(per_thread);
    }
    ~NameParts() { std::free(slots_); }
    NameParts(const NameParts&) = delete;
    NameParts& operator=(const NameParts&) = delete;

    void prefetch(std::uint32_t id) const { memory_index_parts::prefetch(slots_ + id); }

    // The name's bound, its match made in `thread`'s store when no thread has made it.
    template <typename Make>
    double bound(std::size_t thread, std::uint32_t id, Make&& make) {
        std::atomic_ref<std::uint64_t> slot(slots_[id]);
        std::uint64_t value = slot.load(std::memory_order_acquire);
        if (value == 0) {
            std::vector<RelevanceTextMatch>& store = stores_[thread];
            double bound = 0;
            store.push_back(make(bound));
            float shown = static_cast<float>(bound);
            if (double(shown) < bound) shown = std::nextafter(shown, INFINITY);
            const std::uint64_t place = std::uint64_t(thread << 24 | (store.size() - 1)) + 1;
            const std::uint64_t mine =
                std::uint64_t(std::bit_cast<std::uint32_t>(shown)) << 32 | place;
            std::uint64_t expected = 0;
            value = slot.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)
                        ? mine
                        : expected;
        }
        last_ = value;
        return double(std::bit_cast<float>(std::uint32_t(value >> 32)));
    }
    // The match of the name whose bound was read last.
    const RelevanceTextMatch& last_match() const {
        const std::uint32_t place = std::uint32_t(last_) - 1;
        return stores_[place >> 24][place & 0xFFFFFF];
    }

private:
    std::uint64_t* slots_;
    std::vector<std::vector<RelevanceTextMatch>> stores_;
    thread_local static std::uint64_t last_;
};

thread_local std::uint64_t NameParts::last_ = 0;

// What a stored name matched, read from the index's lower-cased bytes: a text whose lower case
// differs from it in more than ASCII letters is held lower-cased with its word starts; any other
// is lower-cased here, its word starts marked as the lower-casing marks them.
template <typename Tables>
RelevanceTextMatch match_stored_name(const RelevanceQuery& query, const Tables& d,
                                     const Piece& piece) {
    const std::string_view text = d.matched(piece);
    if (piece.lowered != NONE) {
        return query.match_lowered_name(text,
                                        d.starts.data() + d.lowered[piece.lowered].starts_begin);
    }
    thread_local std::string bytes;
    thread_local std::vector<std::uint8_t> starts;
    bytes.assign(text);
    starts.assign(text.size(), 0);
    char32_t previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = b;
        std::size_t size = 1;
        if (b >= 0x80) {  // a caseless character: three bytes
            c = char32_t(b & 0x0F) << 12 | char32_t(text[i + 1] & 0x3F) << 6 |
                char32_t(text[i + 2] & 0x3F);
            size = 3;
        } else if (is_ascii_upper(c)) {
            bytes[i] = char(c + ('a' - 'A'));
        }
        starts[i] = starts_word(previous, c) ? 1 : 0;
        previous = c;
        i += size;
    }
    return query.match_lowered_name(bytes, starts.data());
}

struct FolderPart {
    RelevanceTextMatch match;
    std::uint32_t library = NONE;  // the library the folders were cut below
};

ResultList list_of(const Candidate& c, const Kept& k) {
    if (c.side == 1) return ResultList::related;
    return k.bucket == Bucket::precise ? ResultList::precise : ResultList::broad;
}

}  // namespace

std::shared_ptr<const RelevanceRanking> rank_first(const RankedRun& run, std::size_t count,
                                                   std::vector<ExtraFeature> extra,
                                                   const std::atomic<bool>* cancel) {
    const auto stopped = [cancel] { return cancel != nullptr && cancel->load(); };
    auto ranking = std::make_shared<RelevanceRanking>();
    const TermDictionary& extended_dictionary =
        run.extended_dictionary ? *run.extended_dictionary
                                : *extended_dictionary_for(builtin_dictionary());
    ranking->query =
        std::make_unique<RelevanceQuery>(run.analysis, run.extended_analysis, extended_dictionary,
                                         relevance_model(), std::move(extra));
    const RelevanceQuery& query = *ranking->query;
    auto outcome = std::make_shared<SearchOutcome>();
    ranking->related = std::make_shared<const std::vector<RelatedResult>>();
    ranking->related_hits = std::make_shared<const std::vector<ScoredResult>>();
    if (count == 0 || !run.ordinary || !run.related || run.ordinary->index_empty() ||
        run.ordinary->cancelled() || run.related->cancelled()) {
        outcome->index_empty = run.ordinary && run.ordinary->index_empty();
        ranking->outcome = std::move(outcome);
        return ranking;
    }
    const RankedSearch* sides[2] = {run.ordinary.get(), run.related.get()};
    const RankedSearchAccess::Impl* impl[2] = {&RankedSearchAccess::of(*run.ordinary),
                                               &RankedSearchAccess::of(*run.related)};
    // A ranking that hands out fewer than all its hits is ranked from the lists it hands out.
    for (const RankedSearch* side : sides) {
        if (side->limit() < side->precise_count() || side->limit() < side->broad_count()) {
            const SearchRun whole = collect_run(run);
            auto all = rank_lists(whole.outcome, whole.related, run.analysis, run.extended_analysis,
                                  extended_dictionary, ranking->query->extra_features(), cancel);
            if (!all) return nullptr;
            auto cut = std::const_pointer_cast<RelevanceRanking>(all);
            if (cut->hits.size() > count) cut->hits.resize(count);
            return cut;
        }
    }
    const auto& d = *impl[0]->data;
    const std::vector<Kept>& kept0 = impl[0]->kept;
    const std::vector<Kept>& kept1 = impl[1]->kept;
    const std::size_t total = kept0.size() + kept1.size();

    // The best score of each list, which each hit's score is a share of.
    int best[3] = {0, 0, 0};
    for (std::size_t i = 0; i < kept0.size(); ++i) {
        const int list = i < impl[0]->precise_count ? 0 : 1;
        best[list] = std::max(best[list], kept0[i].score);
    }
    for (const Kept& k : kept1) best[2] = std::max(best[2], k.score);
    const auto best_of = [&best](ResultList list) { return best[int(list)]; };

    // A hit that a hit before it in the union repeats (the same path and name) is left out, as
    // the whole ranking leaves it out.
    std::vector<std::uint8_t> repeated;
    if (!d.first_same.empty()) {
        repeated.assign(total, 0);
        std::unordered_map<std::uint32_t, std::size_t> first_of;  // identity, union place
        for (std::size_t u = 0; u < total; ++u) {
            const Kept& k = u < kept0.size() ? kept0[u] : kept1[u - kept0.size()];
            const auto [found, added] = first_of.try_emplace(d.first_same[k.row], u);
            if (added) continue;
            const std::size_t other = found->second;
            const Kept& o = other < kept0.size() ? kept0[other] : kept1[other - kept0.size()];
            const bool side = u >= kept0.size(), other_side = other >= kept0.size();
            const bool earlier = side != other_side ? side < other_side
                                 : k.rank != o.rank ? k.rank < o.rank
                                                    : k.order < o.order;
            repeated[earlier ? other : u] = 1;
            if (earlier) found->second = u;
        }
    }
    // The rows with metadata, whose matched terms are found only by matching the row again.
    std::vector<std::uint64_t> with_metadata;
    if (!d.row_metadata.empty()) {
        with_metadata.assign((d.rows.size() + 63) / 64, 0);
        for (const RowMetadata& m : d.row_metadata) {
            with_metadata[m.row / 64] |= std::uint64_t(1) << (m.row % 64);
        }
    }
    const auto has_metadata = [&with_metadata](std::uint32_t row) {
        return !with_metadata.empty() && ((with_metadata[row / 64] >> (row % 64)) & 1);
    };
    // The most the extra features can add; infinite when one of them has no bounds.
    double extra_bound = 0;
    for (std::size_t e = 0; e < query.extra_features().size(); ++e) {
        const ExtraFeature& f = query.extra_features()[e];
        const double w = query.extra_weights()[e];
        if (w == 0) continue;
        extra_bound += std::max(w * f.lowest, w * f.highest);
    }
    if (std::isnan(extra_bound)) extra_bound = std::numeric_limits<double>::infinity();
    const bool with_extra = !query.extra_features().empty();

    // Parts of the union ranked on threads of their own: a few thousand hits take a
    // millisecond or so, more than starting a thread.
    const std::size_t parts = std::clamp<std::size_t>(
        total / PART_HITS, 1,
        std::min<std::size_t>(MAX_PARTS, std::max(1u, std::thread::hardware_concurrency())));
    const std::size_t per_part = total / parts + 1;
    NameParts names(d.names.size(), parts, per_part);
    TextParts<RelevanceTextMatch> libraries(d.libraries.size(), parts,
                                            std::min(per_part, d.libraries.size()));
    TextParts<FolderPart> folders(d.folders.size(), parts, std::min(per_part, d.folders.size()));
    const RelevanceTextMatch no_metadata;

    struct Part {
        std::unique_ptr<FirstHits> first;
        std::vector<Candidate> pending;  // bounds that could place a hit among the first
    };
    std::vector<Part> found(parts);
    std::atomic<bool> halt{false};
    const auto rank_part = [&](std::size_t t) {
        Part& part = found[t];
        part.first = std::make_unique<FirstHits>(count);
        const std::size_t begin = total * t / parts, end = total * (t + 1) / parts;
        for (std::size_t u = begin; u < end; ++u) {
            if ((u - begin) % 4096 == 4095 && (halt.load(std::memory_order_relaxed))) return;
            if (!repeated.empty() && repeated[u]) continue;
            Candidate c;
            c.side = u < kept0.size() ? 0 : 1;
            c.index = std::uint32_t(c.side == 0 ? u : u - kept0.size());
            const Kept& k = c.side == 0 ? kept0[c.index] : kept1[c.index];
            c.rank = std::uint64_t(c.side) << 63 | k.rank;
            c.order = k.order;
            const Row& row = d.rows[k.row];
            // The rows and the names' slots ahead, as the scorer reads its rows.
            const auto kept_at = [&](std::size_t v) -> const Kept& {
                return v < kept0.size() ? kept0[v] : kept1[v - kept0.size()];
            };
            if (u + 16 < end) prefetch(&d.rows[kept_at(u + 16).row]);
            if (u + 8 < end) {
                const std::uint32_t ahead = d.rows[kept_at(u + 8).row].name;
                names.prefetch(ahead);
                prefetch(&d.names[ahead]);
            }
            if (u + 4 < end)
                prefetch(d.text.data() + d.names[d.rows[kept_at(u + 4).row].name].begin);
            const double name_bound = names.bound(t, row.name, [&](double& bound) {
                const RelevanceTextMatch match = match_stored_name(query, d, d.names[row.name]);
                bound = query.name_bound(match);
                return match;
            });
            // A hit whose name keeps it below the last of the first hits is left at once (by a
            // margin that keeps their relevance apart too, where the logistic function does
            // not round alike sums to one value).
            const ResultList list = list_of(c, k);
            if (part.first->full()) {
                const double last = part.first->last().sum;
                if (last < 20 &&
                    query.bound_of(name_bound, list, k.score, best_of(list)) + extra_bound <
                        last - 1e-6) {
                    continue;
                }
            }
            const RelevanceTextMatch& name = names.last_match();
            const RelevanceTextMatch& library = libraries.get(t, row.library, [&] {
                return query.match_library(
                    shown_library(text_from_utf8(d.stored(d.libraries[row.library]))));
            });
            const auto shown = [&] {
                return shown_library(text_from_utf8(d.stored(d.libraries[row.library])));
            };
            // A path is cut after its last folder separator, so its folders are those of the
            // folder part alone (a path kept whole, in its rest, is matched whole).
            RelevanceTextMatch folder;
            if (d.folders[row.folder].size == 0) {
                folder = query.match_folders(text_from_utf8(d.stored(d.rests[row.rest])), shown());
            } else {
                const FolderPart& p = folders.get(t, row.folder, [&] {
                    return FolderPart{query.match_folders(
                                          text_from_utf8(d.stored(d.folders[row.folder])), shown()),
                                      row.library};
                });
                folder = p.library == row.library
                             ? p.match
                             : query.match_folders(text_from_utf8(d.stored(d.folders[row.folder])),
                                                   shown());
            }
            if (!has_metadata(k.row) && !with_extra) {
                c.sum = query.base_sum(list, k.score, best_of(list), name, folder, library,
                                       no_metadata);
                c.relevance = RelevanceQuery::logistic(c.sum);
                c.exact = true;
                part.first->offer(c);
                continue;
            }
            double bound = has_metadata(k.row)
                               ? query.base_sum_any_metadata(list, k.score, best_of(list), name,
                                                             folder, library)
                               : query.base_sum(list, k.score, best_of(list), name, folder, library,
                                                no_metadata);
            // A little above, whatever the rounding of the sums.
            bound += extra_bound + 1e-9 * (1 + std::abs(bound));
            c.relevance = RelevanceQuery::logistic(bound);
            if (part.first->admits(c)) part.pending.push_back(c);
        }
    };
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    for (std::size_t t = 1; t < parts; ++t) {
        workers.emplace_back([&, t] {
            try {
                rank_part(t);
            } catch (...) {
                errors[t] = std::current_exception();
                halt = true;
            }
        });
    }
    try {
        rank_part(0);
    } catch (...) {
        errors[0] = std::current_exception();
        halt = true;
    }
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    if (stopped()) return nullptr;

    FirstHits first(count);
    std::vector<Candidate> pending;
    for (Part& part : found) {
        for (const Candidate& c : part.first->hits()) first.offer(c);
        pending.insert(pending.end(), part.pending.begin(), part.pending.end());
        part = {};
    }
    // The hits only a bound placed among the first are read whole, the highest bound first,
    // while a bound could still place one there.
    std::sort(pending.begin(), pending.end(), before);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Candidate c = pending[i];
        if (!first.admits(c)) break;
        if (i % 256 == 255 && stopped()) return nullptr;
        const RankedSearch& side = *sides[c.side];
        const Kept& k = c.side == 0 ? kept0[c.index] : kept1[c.index];
        const std::vector<ScoredResult> made = collect_kept(side, {k});
        const ResultList list = list_of(c, k);
        c.relevance = query.relevance(query.features({&made.front(), list}, best_of(list)));
        c.exact = true;
        first.offer(c);
    }

    // The first hits' ScoredResults, each list's in its own order, then the ranking of them.
    std::vector<Candidate> chosen = std::move(first.hits());
    std::sort(chosen.begin(), chosen.end(), before);
    std::vector<std::size_t> by_list(chosen.size());
    for (std::size_t i = 0; i < by_list.size(); ++i) by_list[i] = i;
    std::sort(by_list.begin(), by_list.end(), [&](std::size_t a, std::size_t b) {
        const Candidate& x = chosen[a];
        const Candidate& y = chosen[b];
        return x.rank != y.rank ? x.rank < y.rank : x.order < y.order;
    });
    std::vector<Kept> ordinary_hits, related_hits_kept;
    for (std::size_t i : by_list) {
        const Candidate& c = chosen[i];
        (c.side == 0 ? ordinary_hits : related_hits_kept)
            .push_back(c.side == 0 ? kept0[c.index] : kept1[c.index]);
    }
    std::vector<ScoredResult> ordinary = collect_kept(*run.ordinary, ordinary_hits);
    SearchOutcome extended;
    for (ScoredResult& hit : collect_kept(*run.related, related_hits_kept)) {
        (hit.bucket == Bucket::precise ? extended.precise : extended.broad)
            .push_back(std::move(hit));
    }
    ranking->related = std::make_shared<const std::vector<RelatedResult>>(
        related_results(run.analysis, SearchOutcome{}, extended));
    ranking->related_hits =
        std::make_shared<const std::vector<ScoredResult>>(tembrio::related_hits(*ranking->related));
    std::size_t precise = 0;
    for (const Kept& k : ordinary_hits) precise += k.bucket == Bucket::precise ? 1 : 0;
    outcome->precise.assign(std::make_move_iterator(ordinary.begin()),
                            std::make_move_iterator(ordinary.begin() + std::ptrdiff_t(precise)));
    outcome->broad.assign(std::make_move_iterator(ordinary.begin() + std::ptrdiff_t(precise)),
                          std::make_move_iterator(ordinary.end()));
    ranking->outcome = outcome;

    // Where each chosen hit's ScoredResult now lies.
    std::vector<const ScoredResult*> result_of(chosen.size());
    std::size_t at[3] = {0, 0, 0};
    for (std::size_t i : by_list) {
        const Candidate& c = chosen[i];
        const Kept& k = c.side == 0 ? kept0[c.index] : kept1[c.index];
        const ResultList list = list_of(c, k);
        const std::size_t n = at[int(list)]++;
        result_of[i] = list == ResultList::precise ? &outcome->precise[n]
                       : list == ResultList::broad ? &outcome->broad[n]
                                                   : &(*ranking->related_hits)[n];
    }
    ranking->hits.reserve(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const Candidate& c = chosen[i];
        const Kept& k = c.side == 0 ? kept0[c.index] : kept1[c.index];
        RankedHit hit;
        hit.hit = result_of[i];
        hit.list = list_of(c, k);
        hit.best_score = best_of(hit.list);
        hit.relevance = c.relevance;
        ranking->hits.push_back(hit);
    }
    return ranking;
}

}  // namespace tembrio
