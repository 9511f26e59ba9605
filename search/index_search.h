#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

#include "index/index_database.h"
#include "search/query_analysis.h"
#include "search/scoring.h"

namespace tembrio {

// Scores index rows one by one as the database hands them out, with the same results as
// score_entry on the SoundEntry read from each row, and ranks them when the rows are done.
//
// All texts of the analysis (the four sets, the normalised query and the texts of the bonus
// rows) are found in one pass over each row's search text with one multi-pattern matcher,
// which also tells for every occurrence whether it lies in the name, the path or the library,
// and whether a word starts there. ASCII letters are lower-cased on the fly and caseless
// characters (CJK and the like) need nothing; a row holding other non-ASCII text is lower-cased
// by the Unicode mapping first. A row that matches nothing costs no allocation; QStrings are
// made only for kept hits. A row's metadata text follows its search text in the matched bytes,
// behind a byte that no pattern holds. The score rules are those of score_rules.h. A ranker serves one
// search and keeps nothing afterwards.
class RowRanker {
public:
    explicit RowRanker(const QueryAnalysis& analysis);
    ~RowRanker();
    RowRanker(const RowRanker&) = delete;
    RowRanker& operator=(const RowRanker&) = delete;

    void add_row(const SoundRowView& row);
    // A row with its metadata text (metadata_search_text, UTF-8), searched as a field of its
    // own; an empty text is a row without metadata.
    void add_row(const SoundRowView& row, std::string_view metadata_text);

    // Sorts and splits the kept hits; index_empty when no row was added.
    SearchOutcome finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True for the characters of blocks without any case (CJK radicals and punctuation, kana,
// bopomofo, enclosed and compatibility CJK, the ideographs, Yi, the Hangul syllables), which
// the Unicode lower-case mapping leaves as they are. Fields made of ASCII and these characters
// are matched without a trip through QString.
bool is_caseless(char32_t c);

// True when lower-casing `text` changes nothing but ASCII letters (which the matcher folds
// itself): the text is valid UTF-8 made of ASCII and caseless characters only.
bool keeps_case(std::string_view text);

// Appends the UTF-8 form of `c` to `out`.
void append_utf8(char32_t c, std::string& out);

// The metadata texts of an index (metadata_search_text, UTF-8) by stored path, in large blocks
// that never move (reading them copies nothing twice and leaves few allocations behind) with an
// open-addressing table of path hashes (finding a row's text costs one hash and, mostly, one
// probe).
class MetadataTexts {
public:
    MetadataTexts() = default;
    MetadataTexts(MetadataTexts&&) = default;
    MetadataTexts& operator=(MetadataTexts&&) = default;
    MetadataTexts(const MetadataTexts&) = delete;
    MetadataTexts& operator=(const MetadataTexts&) = delete;

    bool empty() const { return entries_.empty(); }
    // The number of paths with a text.
    std::size_t size() const { return entries_.size(); }
    // The text of `path`; empty when it has none.
    std::string_view find(std::string_view path) const;

    // Reads them from the index at `db_path`; none when it holds none. Throws DatabaseError.
    static MetadataTexts read(const QString& db_path);

private:
    struct Entry {
        const char* begin;  // into a block: the path, then the text
        std::uint32_t path_size, text_size;
    };
    // A slot holds the low half of a path's hash and one more than its entry's number; 0 is
    // a free slot. At most half of the slots are taken.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0;
    };
    // Room for `size` more bytes at the end of the last block, which never moves.
    char* room(std::size_t size);
    void build_slots(const std::vector<std::uint64_t>& hashes);
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_used_ = 0, block_size_ = 0;  // of the last block
    std::vector<Entry> entries_;
    std::vector<Slot> slots_;  // a power of two of them
};

}  // namespace tembrio
