// The search over the index: rows are scored as the database hands them out, with one
// multi-pattern pass per row. It must give exactly what rank_entries gives for the entries
// read_sounds returns; the reasoning that keeps it so:
//
// - The matcher reads the bytes of the lower-cased search text. It lower-cases ASCII A..Z
//   itself, and characters of caseless blocks (see is_caseless) stand as they are, so a row made
//   of these is matched as stored, and its stored bytes tell where words start. A row holding
//   any other non-ASCII byte is decoded as the plain path decodes it and lower-cased character
//   by character with for_each_lowered, which marks the word starts of the stored text.
// - A term occurs in a text exactly when its UTF-8 bytes occur in the text's UTF-8 bytes, for
//   texts without lone surrogates. Texts read from the database never hold one; a term that
//   does occurs nowhere (see holds_lone_surrogate) and is left out of the matcher.
// - UTF-8 byte order is code point order, so lower-cased names compare as bytes for the sort.
#include "search/index_search.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "search/score_rules.h"
#include "search/term_matcher.h"
#include "search/word_starts.h"

namespace tembrio {

namespace {

bool is_ascii(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        seen |= word;
    }
    for (; i < n; ++i) seen |= static_cast<unsigned char>(p[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

// True when lower-casing `text` changes nothing but ASCII letters (which the matcher folds
// itself): the text is valid UTF-8 made of ASCII and caseless characters only.
bool keeps_case(std::string_view text) {
    if (is_ascii(text)) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Only three-byte sequences can hold caseless characters.
        if ((b & 0xF0) != 0xE0 || i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 ||
            (p[i + 2] & 0xC0) != 0x80) {
            return false;
        }
        const char32_t c =
            char32_t(b & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | char32_t(p[i + 2] & 0x3F);
        if (!is_caseless(c)) return false;  // also rejects overlong forms (below U+0800)
        i += 3;
    }
    return true;
}

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Appends the UTF-8 form of `c` to `out`.
void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

bool is_caseless(char32_t c) {
    return (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3);
}

struct RowRanker::Impl {
    SearchTerms terms;
    // The texts the matcher looks for are its patterns; text_of_pattern gives each one's id.
    // The others, the empty text (which occurs everywhere) and texts that cannot occur at all,
    // have the same bits in every row.
    std::vector<std::uint32_t> text_of_pattern;
    std::vector<std::uint8_t> bound;   // per pattern: it occurs only where a word starts
    std::vector<std::uint8_t> always;  // per text: the bits it has in every row
    bool any_always = false;
    std::optional<TermMatcher> matcher;

    // The current row.
    std::string text;     // its search text as matched: as stored, or lower-cased
    bool lowered = false;
    std::string starts;   // when lowered: per byte of text, 1 where a word starts
    std::size_t name_end = 0, path_end = 0;  // the ends of name and path in text
    std::vector<std::uint8_t> where;         // per text: where it occurs in the row
    std::vector<std::uint32_t> touched;      // texts whose bits are not their `always` ones
    std::size_t row_count = 0;

    // A kept hit, small enough to sort directly; its ScoredResult is made in finish(), in
    // ranked order, straight into the result lists.
    struct Kept {
        std::uint64_t rank;    // bucket, then the negated score, as one number
        std::uint64_t prefix;  // the first eight bytes of the lower-cased name, big-endian
        std::size_t sequence;  // row number
        std::size_t key_begin, key_size;  // the lower-cased name (UTF-8) in keys
        std::size_t stored_begin;         // name and path as stored, in stored
        std::uint32_t name_size, path_size;
        std::uint32_t library;   // into libraries
        std::uint32_t lists[4];  // into lists: phrases, category, support, negative
        int score;
        Bucket bucket;
    };
    std::vector<Kept> kept;
    std::string keys;
    std::string stored;
    std::vector<QString> libraries;
    std::string last_library_bytes;
    // Hits with the same matches share one list (QStringList is implicitly shared).
    std::vector<QStringList> lists;
    std::unordered_map<std::string, std::uint32_t> list_ids[4];
    std::string list_key;

    explicit Impl(const QueryAnalysis& analysis);
    void add_row(const SoundRowView& row);
    void append_lowered(std::string_view field);
    bool at_word_start(std::size_t begin) const;
    void report(TermMatcher::State state, std::size_t end);
    void evaluate(const SoundRowView& row, std::string_view library);
};

RowRanker::Impl::Impl(const QueryAnalysis& analysis) : terms(analysis) {
    std::vector<std::string> patterns;
    const std::vector<QString>& texts = terms.texts();
    always.assign(texts.size(), 0);
    for (std::uint32_t id = 0; id < texts.size(); ++id) {
        const QString& text = texts[id];
        if (text.isEmpty()) {
            always[id] = IN_TEXT | IN_NAME | IN_PATH | IN_LIBRARY | ANYWHERE;
            any_always = true;
        } else if (!holds_lone_surrogate(text)) {
            const QByteArray bytes = text.toUtf8();
            patterns.emplace_back(bytes.constData(), std::size_t(bytes.size()));
            text_of_pattern.push_back(id);
            bound.push_back(bound_to_word_start(text) ? 1 : 0);
        }
    }
    where = always;
    touched.reserve(texts.size());
    matcher.emplace(patterns);
}

void RowRanker::Impl::append_lowered(std::string_view field) {
    for_each_lowered(from_utf8(field), [&](char32_t c, bool start) {
        const std::size_t at = text.size();
        append_utf8(c, text);
        starts.push_back(start ? 1 : 0);
        starts.append(text.size() - at - 1, 0);
    });
}

void RowRanker::Impl::add_row(const SoundRowView& row) {
    const std::string_view library = row.library_is_null ? std::string_view() : row.library;
    ++row_count;

    // The fields as stored, which is the search text when every field keeps its case (most
    // rows are plain ASCII, tested in one go).
    text.clear();
    text.append(row.name);
    text.push_back(' ');
    text.append(row.path);
    text.push_back(' ');
    text.append(library);
    name_end = row.name.size();
    path_end = name_end + 1 + row.path.size();
    lowered = !keeps_case(text);
    if (lowered) {
        text.clear();
        starts.clear();
        append_lowered(row.name);
        name_end = text.size();
        text.push_back(' ');
        starts.push_back(0);
        append_lowered(row.path);
        path_end = text.size();
        text.push_back(' ');
        starts.push_back(0);
        append_lowered(library);
    }

    const TermMatcher& m = *matcher;
    const TermMatcher::State* table = m.transitions();
    const std::uint16_t* classes = m.byte_classes();
    const TermMatcher::State first_output = m.first_output();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    TermMatcher::State s = m.start();
    for (std::size_t i = 0; i < n; ++i) {
        s = table[s + classes[bytes[i]]];
        if (s >= first_output) [[unlikely]]
            report(s, i + 1);
    }

    if (!touched.empty() || any_always) evaluate(row, library);
    for (std::uint32_t id : touched) where[id] = always[id];
    touched.clear();
}

inline bool RowRanker::Impl::at_word_start(std::size_t begin) const {
    if (lowered) return starts[begin] != 0;
    return begin == 0 || starts_word(static_cast<unsigned char>(text[begin - 1]),
                                     static_cast<unsigned char>(text[begin]));
}

// Records the matches that end at text position `end` in state `state`.
inline void RowRanker::Impl::report(TermMatcher::State state, std::size_t end) {
    matcher->for_each_output(state, [&](std::size_t pattern) {
        const std::size_t begin = end - matcher->pattern_length(pattern);
        std::uint8_t bits = ANYWHERE;
        if (!bound[pattern] || at_word_start(begin)) {
            bits |= IN_TEXT;
            if (end <= name_end) {
                bits |= IN_NAME;
            } else if (begin > path_end) {
                bits |= IN_LIBRARY;
            } else if (begin > name_end && end <= path_end) {
                bits |= IN_PATH;
            }
        }
        const std::uint32_t id = text_of_pattern[pattern];
        if (where[id] == 0) touched.push_back(id);
        where[id] |= bits;
    });
}

void RowRanker::Impl::evaluate(const SoundRowView& row, std::string_view library) {
    const std::optional<Verdict> verdict = terms.judge(where.data());
    if (!verdict) return;

    Kept hit;
    hit.sequence = row_count - 1;
    hit.score = verdict->score;
    hit.bucket = verdict->bucket;
    hit.rank = std::uint64_t(hit.bucket == Bucket::precise ? 0 : 1) << 40 |
               std::uint64_t(std::int64_t(INT32_MAX) - hit.score);
    hit.stored_begin = stored.size();
    stored.append(row.name);
    stored.append(row.path);
    hit.name_size = std::uint32_t(row.name.size());
    hit.path_size = std::uint32_t(row.path.size());

    // Rows come library by library: one QString serves a run of hits.
    if (libraries.empty() || library != last_library_bytes) {
        last_library_bytes.assign(library);
        libraries.push_back(shown_library(from_utf8(library)));
    }
    hit.library = std::uint32_t(libraries.size() - 1);

    using List = SearchTerms::List;
    const List kinds[4] = {List::phrases, List::category, List::support, List::negative};
    for (int k = 0; k < 4; ++k) {
        terms.matched_key(kinds[k], where.data(), list_key);
        auto found = list_ids[k].find(list_key);
        if (found == list_ids[k].end()) {
            lists.push_back(terms.matched(kinds[k], where.data()));
            found = list_ids[k].emplace(list_key, std::uint32_t(lists.size() - 1)).first;
        }
        hit.lists[k] = found->second;
    }

    hit.key_begin = keys.size();
    if (lowered) {
        keys.append(text, 0, name_end);
    } else {
        for (char c : row.name) keys.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
    }
    hit.key_size = keys.size() - hit.key_begin;
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned char c =
            i < hit.key_size ? static_cast<unsigned char>(keys[hit.key_begin + i]) : 0;
        prefix = prefix << 8 | c;
    }
    hit.prefix = prefix;
    kept.push_back(hit);
}

RowRanker::RowRanker(const QueryAnalysis& analysis) : impl_(std::make_unique<Impl>(analysis)) {}

RowRanker::~RowRanker() = default;

void RowRanker::add_row(const SoundRowView& row) { impl_->add_row(row); }

SearchOutcome RowRanker::finish() {
    Impl& d = *impl_;
    SearchOutcome outcome;
    if (d.row_count == 0) {
        outcome.index_empty = true;
        return outcome;
    }
    const std::string_view keys = d.keys;
    std::sort(d.kept.begin(), d.kept.end(), [&](const Impl::Kept& a, const Impl::Kept& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int by_name =
            keys.substr(a.key_begin, a.key_size).compare(keys.substr(b.key_begin, b.key_size));
        if (by_name != 0) return by_name < 0;
        return a.sequence < b.sequence;
    });

    std::size_t precise_count = 0;
    for (const Impl::Kept& k : d.kept) precise_count += k.bucket == Bucket::precise ? 1 : 0;
    outcome.precise.reserve(precise_count);
    outcome.broad.reserve(d.kept.size() - precise_count);
    const std::string_view stored = d.stored;
    for (const Impl::Kept& k : d.kept) {
        std::vector<ScoredResult>& list =
            k.bucket == Bucket::precise ? outcome.precise : outcome.broad;
        ScoredResult& r = list.emplace_back();
        r.name = from_utf8(stored.substr(k.stored_begin, k.name_size));
        r.path = from_utf8(stored.substr(k.stored_begin + k.name_size, k.path_size));
        r.library = d.libraries[k.library];
        r.score = k.score;
        r.bucket = k.bucket;
        r.matched_phrases = d.lists[k.lists[0]];
        r.matched_category = d.lists[k.lists[1]];
        r.matched_support = d.lists[k.lists[2]];
        r.matched_negative = d.lists[k.lists[3]];
    }
    d.kept.clear();
    return outcome;
}

SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis) {
    RowRanker ranker(analysis);
    visit_sound_rows(db_path, [&](const SoundRowView& row) { ranker.add_row(row); });
    return ranker.finish();
}

}  // namespace tembrio
