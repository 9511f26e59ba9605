#pragma once

// The matcher of a MemoryIndex: one search's texts found in the index's distinct texts and in
// its rows. Only the units of the index include this header.

#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "search/index_search.h"
#include "search/memory_index.h"
#include "search/memory_index_data.h"
#include "search/score_rules.h"
#include "search/term_matcher.h"

namespace tembrio {

// One search: the matcher for the analysis's texts, the matches inside each distinct name,
// folder and library, and the rows' bits, evaluated one row at a time.
class MemoryIndex::Searcher {
public:
    // With `second`, one pass serves the rules of both analyses: their texts are matched as
    // one set (the first analysis's ids first, then the second's texts the first lacks), and
    // each set of rules reads the bits of its own texts.
    using State = TermMatcher::State;

    Searcher(const Data& d, const QueryAnalysis& analysis, const QueryAnalysis* second = nullptr)
        : d_(d) {
        terms_[0] = std::make_shared<const SearchTerms>(analysis);
        std::vector<QString> texts = terms_[0]->texts();
        first_count_ = std::uint32_t(texts.size());
        if (second != nullptr) {
            terms_[1] = std::make_shared<const SearchTerms>(*second);
            QHash<QString, std::uint32_t> id_of;
            for (std::uint32_t id = 0; id < texts.size(); ++id) id_of.insert(texts[id], id);
            const std::vector<QString>& more = terms_[1]->texts();
            second_ids_ = std::make_shared<std::vector<std::uint32_t>>();
            for (std::uint32_t b = 0; b < more.size(); ++b) {
                auto found = id_of.constFind(more[b]);
                if (found == id_of.cend()) {
                    found = id_of.insert(more[b], std::uint32_t(texts.size()));
                    texts.push_back(more[b]);
                }
                if (second_ids_->size() <= *found)
                    second_ids_->resize(*found + 1, memory_index_parts::NONE);
                (*second_ids_)[*found] = b;
            }
            second_ids_->resize(texts.size(), memory_index_parts::NONE);
            always_second_.assign(more.size(), 0);
        }
        std::vector<std::string> patterns;
        always_.assign(texts.size(), 0);
        for (std::uint32_t id = 0; id < texts.size(); ++id) {
            const QString& t = texts[id];
            if (t.isEmpty()) {
                always_[id] = IN_TEXT | IN_NAME | IN_PATH | IN_LIBRARY | ANYWHERE;
                if (id < first_count_) any_always_[0] = true;
                if (second_ids_ && (*second_ids_)[id] != memory_index_parts::NONE) {
                    always_second_[(*second_ids_)[id]] = always_[id];
                    any_always_[1] = true;
                }
            } else if (!holds_lone_surrogate(t)) {
                const QByteArray bytes = t.toUtf8();
                patterns.emplace_back(bytes.constData(), std::size_t(bytes.size()));
                text_of_pattern_.push_back(id);
                bound_.push_back(bound_to_word_start(t) ? 1 : 0);
            }
        }
        for (std::uint32_t id = 0; id < first_count_; ++id) {
            if (always_[id] != 0) always_ids_[0].push_back(id);
        }
        for (std::uint32_t b = 0; b < always_second_.size(); ++b) {
            if (always_second_[b] != 0) always_ids_[1].push_back(b);
        }
        reads_.assign(texts.size(), 0);
        for (std::uint32_t id = 0; id < texts.size(); ++id) {
            if (id < first_count_) reads_[id] = terms_[0]->reads(id);
            if (second_ids_ && (*second_ids_)[id] != memory_index_parts::NONE) {
                reads_[id] |= terms_[1]->reads((*second_ids_)[id]);
            }
        }
        judged_of_.resize(std::size_t(4) << 8);
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t bits = 0; bits < 256; ++bits) {
                judged_of_[r << 8 | bits] =
                    SearchTerms::judged_bits(std::uint8_t(r), std::uint8_t(bits));
            }
        }
        judged_always_.resize(texts.size());
        for (std::uint32_t id = 0; id < texts.size(); ++id) {
            judged_always_[id] = judged_of_[std::size_t(reads_[id]) << 8 | always_[id]];
        }
        judged_ = judged_always_;
        matcher_ = std::make_shared<const TermMatcher>(patterns);
        table_ = matcher_->transitions();
        classes_ = matcher_->byte_classes();
        first_output_ = matcher_->first_output();
        where_ = always_;
        where_second_ = always_second_;
    }

    // The rules and the bits that terms() and where() give: those of the first analysis (0)
    // or the second (1).
    void set_side(int side) { side_ = side; }
    const SearchTerms& terms() const { return *terms_[side_]; }

    // The matches inside every distinct text; false when `stopped` said so meanwhile.
    bool find_inside(const std::function<bool()>& stopped) {
        in_ = std::make_shared<Insides>();
        Insides& in = *in_;
        find_inside(d_.names, IN_NAME, in.names);
        in.name_matches.reserve(d_.names.size());
        for (std::size_t n = 0; n < d_.names.size(); ++n) {
            in.name_matches.push_back(
                {in.names.begin[n], in.names.begin[n + 1], in.names.end_state[n]});
        }
        in.names.begin = {};
        in.names.end_state = {};
        if (stopped()) return false;
        find_inside(d_.folders, IN_PATH, in.folders);
        if (stopped()) return false;
        find_inside(d_.libraries, IN_LIBRARY, in.libraries);
        if (stopped()) return false;
        find_inside(d_.metadata, IN_METADATA, in.metadata);
        return true;
    }

    // Adds the matches inside a row's metadata lines (none for null) to where().
    void match_metadata(const Data::RowMetadata* metadata) {
        if (metadata == nullptr) return;
        const Inside& in = in_->metadata;
        for (std::uint32_t l = metadata->begin; l < metadata->end; ++l) {
            const std::uint32_t piece = d_.metadata_lines[l];
            if (piece & Data::NAME_LINE) {
                // A name's matches where the metadata rule counts them: those a term bound to
                // a word start may take (IN_TEXT), the same bytes and word starts.
                const NameMatches& name = in_->name_matches[piece & ~Data::NAME_LINE];
                for (std::uint32_t k = name.found_begin; k < name.found_end; ++k) {
                    const Inside::Found& f = in_->names.found[k];
                    if (f.bits & IN_TEXT) mark(f.text, IN_METADATA);
                }
                continue;
            }
            for (std::uint32_t k = in.begin[piece]; k < in.begin[piece + 1]; ++k) {
                mark(in.found[k].text, in.found[k].bits);
            }
        }
    }

    // Finds where every text occurs in row `i`; the bits stay in where() until clear().
    void match_row(std::size_t i);
    // Asks the processor to fetch what match_row needs of the rows some way after `i`: their
    // names' matches lie anywhere in memory, while the rows themselves are read in order.
    void prefetch_after(std::size_t i) const {
        const std::size_t rows = d_.rows.size();
        if (i + 16 < rows) memory_index_parts::prefetch(&in_->name_matches[d_.rows[i + 16].name]);
        if (i + 8 < rows) {
            const NameMatches& m = in_->name_matches[d_.rows[i + 8].name];
            if (m.found_begin != m.found_end)
                memory_index_parts::prefetch(&in_->names.found[m.found_begin]);
        }
    }
    // The bits of the texts of terms(), by their ids, for the row matched last.
    const std::uint8_t* where() {
        if (side_ == 0) return where_.data();
        gather_second();
        return where_second_.data();
    }
    // The verdicts of both sets of rules (the second nullopt without a second analysis) on
    // the row matched last, each as a search of its analysis alone gives it. Many rows match
    // the same texts in the same places (the rows of one folder above all): the verdicts of
    // recent patterns are kept, and a row whose pattern equals a kept one takes its verdicts.
    // The pattern is the part of the bits the rules read (SearchTerms::judged_bits), so that
    // rows apart only in bits no rule reads (a term found inside a word, or found again in
    // the metadata where the name holds it) share one.
    const std::optional<Verdict>* judge() {
        const std::size_t n = where_.size();
        if (memo_keys_.empty()) {
            memo_keys_.assign(MEMO_SLOTS * n, 0);
            memo_hash_.assign(MEMO_SLOTS, 0);
            memo_verdicts_.resize(MEMO_SLOTS);
        }
        // The same for every order the texts were touched in.
        std::uint64_t h = 1;
        for (std::uint32_t id : touched_) {
            const std::uint8_t judged = judged_of_[std::size_t(reads_[id]) << 8 | where_[id]];
            judged_[id] = judged;
            if (judged == judged_always_[id]) continue;
            std::uint64_t x = (std::uint64_t(id) << 8 | judged) * 0x9E3779B97F4A7C15ULL;
            h += x ^ (x >> 31);
        }
        const std::size_t slot = std::size_t(h ^ (h >> 29)) & (MEMO_SLOTS - 1);
        std::uint8_t* key = memo_keys_.data() + slot * n;
        if (memo_hash_[slot] == h && std::memcmp(key, judged_.data(), n) == 0) {
            return memo_verdicts_[slot].data();
        }
        std::optional<Verdict>* verdicts = memo_verdicts_[slot].data();
        // Each set of rules reads the texts of its analysis that occur here and those that
        // occur everywhere; every other text's bits are zero. A search alone judges a row
        // only when one of its texts occurs there.
        judged_ids_ = always_ids_[0];
        for (std::uint32_t id : touched_) {
            if (id < first_count_) judged_ids_.push_back(id);
        }
        verdicts[0] =
            judged_ids_.empty()
                ? std::optional<Verdict>()
                : terms_[0]->judge_texts(judged_ids_.data(), judged_ids_.size(), where_.data());
        verdicts[1].reset();
        if (terms_[1]) {
            gather_second();
            judged_ids_ = always_ids_[1];
            judged_ids_.insert(judged_ids_.end(), touched_second_.begin(), touched_second_.end());
            if (!judged_ids_.empty()) {
                verdicts[1] = terms_[1]->judge_texts(judged_ids_.data(), judged_ids_.size(),
                                                     where_second_.data());
            }
        }
        memo_hash_[slot] = h;
        std::memcpy(key, judged_.data(), n);
        return verdicts;
    }
    bool any_match() const { return !touched_.empty() || any_always_[0] || any_always_[1]; }
    void clear() {
        for (std::uint32_t id : touched_) {
            where_[id] = always_[id];
            judged_[id] = judged_always_[id];
        }
        touched_.clear();
        for (std::uint32_t b : touched_second_) where_second_[b] = always_second_[b];
        touched_second_.clear();
        gathered_ = false;
    }

private:
    struct Inside {
        struct Found {
            std::uint32_t text;
            std::uint8_t bits;
        };
        std::vector<std::uint32_t> begin;  // per piece, into found; one more at the end
        std::vector<Found> found;
        std::vector<State> end_state;  // per piece: the state after it, read from the start
    };

    void find_inside(std::span<const Data::Piece> pieces, std::uint8_t field, Inside& out);
    // The same for pieces [from, to), into an Inside of their own.
    void find_inside(std::span<const Data::Piece> pieces, std::size_t from, std::size_t to,
                     std::uint8_t field, Inside& out) const;

    // What a row needs of its name, in one place.
    struct NameMatches {
        std::uint32_t found_begin, found_end;  // into names_.found
        State end_state;
    };

    void mark(std::uint32_t id, std::uint8_t bits) {
        if (where_[id] == 0) touched_.push_back(id);
        where_[id] |= bits;
    }
    // Copies the bits of the second analysis's texts into where_second_, once per row.
    void gather_second() {
        if (gathered_ || !second_ids_) return;
        for (std::uint32_t id : touched_) {
            const std::uint32_t b = (*second_ids_)[id];
            if (b == memory_index_parts::NONE) continue;
            where_second_[b] = where_[id];
            touched_second_.push_back(b);
        }
        gathered_ = true;
    }

    const Data& d_;
    std::shared_ptr<const SearchTerms> terms_[2];
    int side_ = 0;
    std::uint32_t first_count_ = 0;  // texts of the first analysis: ids [0, first_count_)
    // Per text id, the id of the same text among the second analysis's texts, or
    // memory_index_parts::NONE.
    std::shared_ptr<std::vector<std::uint32_t>> second_ids_;
    std::vector<std::uint8_t> always_second_;
    std::vector<std::uint8_t> where_second_;
    std::vector<std::uint32_t> touched_second_;
    bool gathered_ = false;
    std::vector<std::uint32_t> text_of_pattern_;
    std::vector<std::uint8_t> bound_;
    std::vector<std::uint8_t> always_;
    bool any_always_[2] = {false, false};
    std::shared_ptr<const TermMatcher> matcher_;
    const State* table_ = nullptr;
    const std::uint16_t* classes_ = nullptr;
    State first_output_ = 0;
    // The matches inside the distinct texts, shared by the copies that score parts of the rows.
    struct Insides {
        Inside names, folders, libraries, metadata;
        std::vector<NameMatches> name_matches;
    };
    std::shared_ptr<Insides> in_;
    std::vector<std::uint8_t> where_;
    std::vector<std::uint32_t> touched_;
    // Per analysis, the ids of its texts that occur everywhere (the empty ones); and the texts
    // one set of rules judges a row by.
    std::vector<std::uint32_t> always_ids_[2];
    std::vector<std::uint32_t> judged_ids_;
    // Per text, what the rules of either analysis read of its bits (SearchTerms::reads), and
    // the judged bits of all that may be read, by reads << 8 | bits.
    std::vector<std::uint8_t> reads_;
    std::vector<std::uint8_t> judged_of_;
    // The judged bits of where_ for the row being judged, and those of always_.
    std::vector<std::uint8_t> judged_;
    std::vector<std::uint8_t> judged_always_;
    // Recent patterns (judged_ as a whole, MEMO_SLOTS of them by hash) and their verdicts. An
    // empty slot (hash and bytes 0) never equals a row's pattern: one of zero bytes alone has
    // hash 1.
    static constexpr std::size_t MEMO_SLOTS = 256;
    std::vector<std::uint8_t> memo_keys_;
    std::vector<std::uint64_t> memo_hash_;
    std::vector<std::array<std::optional<Verdict>, 2>> memo_verdicts_;
};

}  // namespace tembrio
