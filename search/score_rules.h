#pragma once

// The score rules of a search, in one place for the plain scoring of one entry (scoring.cpp)
// and the search over the database rows (index_search.cpp): the texts a search looks for, the
// category and strict filters, the score table with its bonuses, the bucket rule, the matched
// lists and the library shown for a hit. Each path only finds where every text occurs.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/query_analysis.h"
#include "search/scoring.h"

namespace tembrio {

// Where a text occurs in an entry, as bits. The first four count a term only where a word
// starts if the term is bound to one (see word_starts.h); ANYWHERE counts every occurrence.
constexpr std::uint8_t IN_TEXT = 1;     // the search text: name, space, path, space, library
constexpr std::uint8_t IN_NAME = 2;     // the lower-cased name alone
constexpr std::uint8_t IN_PATH = 4;     // the lower-cased path alone
constexpr std::uint8_t IN_LIBRARY = 8;  // the lower-cased library alone
constexpr std::uint8_t ANYWHERE = 16;   // the search text, word starts or not
// The entry's metadata text (see metadata_search_text), a field of its own beside the search
// text: a term found there counts as matched, with the placement points of the path. The
// metadata text holds one part a line, and a term counts only inside one part: the empty text
// and a text holding a line break never count there. The bonus rows look at the search text
// only.
constexpr std::uint8_t IN_METADATA = 32;
constexpr std::uint8_t MATCHED = IN_TEXT | IN_METADATA;
constexpr std::uint32_t NO_TERM = UINT32_MAX;

struct Verdict {
    int score = 0;
    Bucket bucket = Bucket::broad;
};

// The texts one search looks for in every entry, each once: the terms of the four sets, the
// normalised query (a phrase) and the texts of the bonus rows ("mixwave", "studio drummer",
// "drumkit", "drum kit", "kontakt 8"), which count wherever they occur. A path tells for each
// text, by its id (its index in texts()), where it occurs; the rules take it from there.
class SearchTerms {
public:
    explicit SearchTerms(const QueryAnalysis& analysis);

    const std::vector<QString>& texts() const { return texts_; }

    // The filters, the score table and the bucket rule; nullopt when the entry is dropped.
    // `where` holds the bits of every text by id.
    std::optional<Verdict> judge(const std::uint8_t* where) const;

    // judge() for bits that are zero but for the texts `ids` (each at most once): the same
    // verdict, read from those texts alone.
    std::optional<Verdict> judge_texts(const std::uint32_t* ids, std::size_t count,
                                       const std::uint8_t* where) const;

    // What judge() reads of a text's bits: whether a term occurs and where it earns its
    // placement, and whether a bonus row's text occurs anywhere (both for a text that is both).
    static constexpr std::uint8_t READS_PLACEMENT = 1;
    static constexpr std::uint8_t READS_ANYWHERE = 2;
    std::uint8_t reads(std::uint32_t id) const { return reads_[id]; }
    // The part of a text's bits `where` that judge() reads when it reads `reads` of them: two
    // rows whose texts have equal judged bits get the same verdict. Zero for bits judge() does
    // not read (and every text zero gives no verdict).
    static std::uint8_t judged_bits(std::uint8_t reads, std::uint8_t where);

    enum class List { phrases, category, support, negative, metadata };
    // The terms of one set that occur in the search text or the metadata text, sorted; the
    // matched phrases are followed by the normalised query when it occurs, also when it is
    // among them. `metadata` is the texts of all four sets and the normalised query that occur
    // in the metadata text, each once, sorted.
    QStringList matched(List list, const std::uint8_t* where) const;
    // The same list as the ids of its texts, in its order.
    void matched_ids(List list, const std::uint8_t* where, std::vector<std::uint32_t>& out) const;
    // The same list as a key: entries with equal keys have equal lists.
    void matched_key(List list, const std::uint8_t* where, std::string& key) const;

private:
    const std::vector<std::uint32_t>& ids(List list) const;

    std::vector<QString> texts_;
    std::vector<std::uint32_t> phrases_, category_, support_, negative_;  // in code point order
    std::vector<std::uint32_t> terms_;  // the ids of the four sets and the query, by text
    std::vector<std::uint8_t> reads_;   // per text, what judge() reads of its bits
    std::vector<std::uint16_t> roles_;  // per text, the parts it plays in judge() (ROLE_*)
    std::uint32_t query_ = NO_TERM;
    bool query_among_phrases_ = false;
    std::uint32_t mixwave_ = NO_TERM, studio_drummer_ = NO_TERM, drumkit_ = NO_TERM,
                  drum_kit_ = NO_TERM, kontakt_8_ = NO_TERM;
    bool has_categories_ = false;
    bool strict_mode_ = false;
    bool drumkit_category_ = false;
};

// The library a hit shows: the entry's own, or "Library" when that is empty or absent.
QString shown_library(const QString& library);
// The same for a library's stored UTF-8 bytes.
std::string_view shown_library(std::string_view library);

// Splits sorted results into the precise and the broad list, each keeping the sorted order.
SearchOutcome split_results(std::vector<ScoredResult> results);

}  // namespace tembrio
