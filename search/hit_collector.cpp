#include "search/hit_collector.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "common/utf8.h"

namespace tembrio {

struct HitCollector::Impl {
    const SearchTerms& terms;

    struct Kept {
        std::uint64_t rank;    // bucket, then the negated score, as one number
        std::uint64_t prefix;  // the first eight bytes of the lower-cased name, big-endian
        std::size_t sequence;  // row number
        std::size_t key_begin, key_size;  // the lower-cased name (UTF-8) in keys
        std::size_t stored_begin;         // name and path as stored, in stored
        std::uint32_t name_size, path_size;
        std::uint32_t library;   // into libraries
        std::uint32_t lists[5];  // into lists: phrases, category, support, negative, metadata
        int score;
        Bucket bucket;
    };
    std::vector<Kept> kept;
    std::string keys;
    std::string stored;
    std::vector<QString> libraries;
    std::string last_library_bytes;
    std::vector<QStringList> lists;
    std::unordered_map<std::string, std::uint32_t> list_ids[5];
    std::string list_key;

    explicit Impl(const SearchTerms& t) : terms(t) {}
};

HitCollector::HitCollector(const SearchTerms& terms) : impl_(std::make_unique<Impl>(terms)) {}

HitCollector::~HitCollector() = default;

std::size_t HitCollector::size() const { return impl_->kept.size(); }

void HitCollector::add(std::size_t sequence, const Verdict& verdict, const std::uint8_t* where,
                       std::string_view name, std::string_view path_head,
                       std::string_view path_tail, std::string_view library,
                       bool name_is_lowered, std::string_view lowered_name) {
    Impl& d = *impl_;
    Impl::Kept hit;
    hit.sequence = sequence;
    hit.score = verdict.score;
    hit.bucket = verdict.bucket;
    hit.rank = std::uint64_t(hit.bucket == Bucket::precise ? 0 : 1) << 40 |
               std::uint64_t(std::int64_t(INT32_MAX) - hit.score);
    hit.stored_begin = d.stored.size();
    d.stored.append(name);
    d.stored.append(path_head);
    d.stored.append(path_tail);
    hit.name_size = std::uint32_t(name.size());
    hit.path_size = std::uint32_t(path_head.size() + path_tail.size());

    // Rows come library by library: one QString serves a run of hits.
    if (d.libraries.empty() || library != d.last_library_bytes) {
        d.last_library_bytes.assign(library);
        d.libraries.push_back(shown_library(text_from_utf8(library)));
    }
    hit.library = std::uint32_t(d.libraries.size() - 1);

    using List = SearchTerms::List;
    const List kinds[5] = {List::phrases, List::category, List::support, List::negative,
                           List::metadata};
    for (int k = 0; k < 5; ++k) {
        d.terms.matched_key(kinds[k], where, d.list_key);
        auto found = d.list_ids[k].find(d.list_key);
        if (found == d.list_ids[k].end()) {
            d.lists.push_back(d.terms.matched(kinds[k], where));
            found = d.list_ids[k].emplace(d.list_key, std::uint32_t(d.lists.size() - 1)).first;
        }
        hit.lists[k] = found->second;
    }

    hit.key_begin = d.keys.size();
    if (name_is_lowered) {
        d.keys.append(lowered_name);
    } else {
        for (char c : name) d.keys.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
    }
    hit.key_size = d.keys.size() - hit.key_begin;
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned char c =
            i < hit.key_size ? static_cast<unsigned char>(d.keys[hit.key_begin + i]) : 0;
        prefix = prefix << 8 | c;
    }
    hit.prefix = prefix;
    d.kept.push_back(hit);
}

RankedHits HitCollector::finish(std::size_t limit) {
    Impl& d = *impl_;
    RankedHits out;
    const std::string_view keys = d.keys;
    const auto before = [&](const Impl::Kept& a, const Impl::Kept& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int by_name =
            keys.substr(a.key_begin, a.key_size).compare(keys.substr(b.key_begin, b.key_size));
        if (by_name != 0) return by_name < 0;
        return a.sequence < b.sequence;
    };
    // Precise hits first; each list is ordered as far as it is shown.
    const auto broad_begin = std::partition(d.kept.begin(), d.kept.end(), [](const Impl::Kept& k) {
        return k.bucket == Bucket::precise;
    });
    out.precise_count = std::size_t(broad_begin - d.kept.begin());
    out.broad_count = std::size_t(d.kept.end() - broad_begin);
    const auto order = [&](auto begin, auto end) {
        const std::size_t count = std::size_t(end - begin);
        if (limit >= count) {
            std::sort(begin, end, before);
        } else {
            std::partial_sort(begin, begin + std::ptrdiff_t(limit), end, before);
        }
    };
    order(d.kept.begin(), broad_begin);
    order(broad_begin, d.kept.end());

    const std::string_view stored = d.stored;
    const auto make = [&](auto begin, std::size_t count, std::vector<ScoredResult>& list) {
        const std::size_t n = std::min(count, limit);
        list.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Impl::Kept& k = *(begin + std::ptrdiff_t(i));
            ScoredResult& r = list.emplace_back();
            r.name = text_from_utf8(stored.substr(k.stored_begin, k.name_size));
            r.path = text_from_utf8(stored.substr(k.stored_begin + k.name_size, k.path_size));
            r.library = d.libraries[k.library];
            r.score = k.score;
            r.bucket = k.bucket;
            r.matched_phrases = d.lists[k.lists[0]];
            r.matched_category = d.lists[k.lists[1]];
            r.matched_support = d.lists[k.lists[2]];
            r.matched_negative = d.lists[k.lists[3]];
            r.matched_metadata = d.lists[k.lists[4]];
        }
    };
    make(d.kept.begin(), out.precise_count, out.precise);
    make(broad_begin, out.broad_count, out.broad);
    // Free what the search built.
    d.kept = {};
    d.keys = {};
    d.stored = {};
    return out;
}

}  // namespace tembrio
