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
// - A word start in a field is one in the whole search text (the fields start a text, or
//   follow a space), so one check at the start of each occurrence serves the search text and
//   the field that holds it. In a row matched as stored, the byte before an ASCII letter or
//   digit is either an ASCII character or the last byte of a character outside ASCII, which is
//   no letter or digit: starts_word decides on the stored bytes.
// - UTF-8 byte order is code point order, so lower-cased names compare as bytes for the sort.
#include "search/index_search.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "common/utf8.h"
#include "index/metadata_store.h"
#include "search/hit_collector.h"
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

QString from_utf8(std::string_view text) { return text_from_utf8(text); }

}  // namespace

bool is_caseless(char32_t c) {
    return (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3);
}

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


// Rows are gathered in batches. The search texts of a batch lie one after another in one
// stream, each followed by SEPARATOR, and the stream is cut at row starts into LANES runs of
// about equal length that are matched at the same time, so that the table look-ups of the runs
// overlap instead of waiting for one another. SEPARATOR occurs in no pattern (patterns are valid
// UTF-8, which never holds 0xFF) and in no search text, so it leads every state back to the
// start: a run is matched straight through without stopping at its row boundaries, and a
// lane finds which row a match belongs to only when one is reported. Each lane has its own
// per-text bits. Kept hits carry their row number, which the sort uses as its last key, so the
// order equals that of a stable sort in reading order.
constexpr std::size_t LANES = 4;
constexpr std::size_t BATCH_ROWS = 256;
constexpr char SEPARATOR = char(0xFF);
// Stands between a row's search text and its metadata text; like SEPARATOR it is in no pattern.
constexpr char METADATA_SEPARATOR = char(0xFE);

struct RowRanker::Impl {
    SearchTerms terms;
    // The texts the matcher looks for are its patterns; text_of_pattern gives each one's id.
    // The others, the empty text (which occurs everywhere) and texts that cannot occur at all,
    // have the same bits in every row.
    std::vector<std::uint32_t> text_of_pattern;
    std::vector<std::uint8_t> bound;   // per pattern: it occurs only where a word starts
    std::vector<std::uint8_t> line_break;  // per pattern: it holds one (never in metadata)
    std::vector<std::uint8_t> always;  // per text: the bits it has in every row
    bool any_always = false;
    std::optional<TermMatcher> matcher;

    // One row of the current batch.
    struct BatchRow {
        std::size_t sequence;  // row number in reading order
        std::size_t name_size, path_size, library_size;
        bool lowered;                               // the search text is lower-cased, not as stored
        std::size_t raw_begin;                      // when lowered, into raw: the fields as stored
        std::size_t starts_begin;                   // when lowered, into starts: its word starts
        std::size_t text_begin;                     // into stream: the search text as matched
        std::size_t name_end, path_end, text_size;  // name, path and library ends in it
        std::size_t row_size;  // the search text, then METADATA_SEPARATOR and the metadata text
    };
    std::vector<BatchRow> batch;
    std::string stream;  // the batch's search texts, each followed by SEPARATOR
    std::string raw;     // name, space, path, space, library as stored, for lowered rows
    std::string starts;  // per byte of a lowered row's search text, 1 where a word starts
    std::size_t row_count = 0;

    struct Lane {
        std::size_t row = 0;           // the batch row the lane is in
        std::size_t last_row = 0;      // one past the lane's rows
        std::size_t pos = 0, end = 0;  // the lane's run in the stream
        TermMatcher::State state = 0;
        std::vector<std::uint8_t> where;     // per text: where it occurs in the lane's row
        std::vector<std::uint32_t> touched;  // texts whose bits are not their `always` ones
    };
    Lane lanes[LANES];

    HitCollector hits{terms};

    explicit Impl(const QueryAnalysis& analysis);
    void add_row(const SoundRowView& row, std::string_view metadata);
    void append_lowered(std::string_view field);
    bool at_word_start(const BatchRow& row, std::size_t begin) const;
    void match_batch();
    void report(Lane& lane, TermMatcher::State state, std::size_t end);
    void finish_row(Lane& lane);
    void evaluate(const BatchRow& row, const std::vector<std::uint8_t>& where);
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
            line_break.push_back(text.contains(u'\n') ? 1 : 0);
        }
    }
    for (Lane& lane : lanes) {
        lane.where = always;
        lane.touched.reserve(always.size());
    }
    matcher.emplace(patterns);
    if (matcher->next(matcher->start(), static_cast<unsigned char>(SEPARATOR)) !=
            matcher->start() ||
        matcher->byte_classes()[static_cast<unsigned char>(SEPARATOR)] != 0) {
        throw std::logic_error("RowRanker: a pattern holds the row separator");
    }
    if (matcher->next(matcher->start(), static_cast<unsigned char>(METADATA_SEPARATOR)) !=
            matcher->start() ||
        matcher->byte_classes()[static_cast<unsigned char>(METADATA_SEPARATOR)] != 0) {
        throw std::logic_error("RowRanker: a pattern holds the metadata separator");
    }
    batch.reserve(BATCH_ROWS);
}

void RowRanker::Impl::append_lowered(std::string_view field) {
    for_each_lowered(from_utf8(field), [&](char32_t c, bool start) {
        const std::size_t at = stream.size();
        append_utf8(c, stream);
        starts.push_back(start ? 1 : 0);
        starts.append(stream.size() - at - 1, 0);
    });
}

void RowRanker::Impl::add_row(const SoundRowView& row, std::string_view metadata) {
    const std::string_view library = row.library_is_null ? std::string_view() : row.library;
    BatchRow b;
    b.sequence = row_count++;
    b.name_size = row.name.size();
    b.path_size = row.path.size();
    b.library_size = library.size();
    b.raw_begin = 0;
    b.starts_begin = 0;
    b.name_end = b.name_size;
    b.path_end = b.name_size + 1 + b.path_size;

    // The fields as stored, which is the search text when every field keeps its case (most
    // rows are plain ASCII, tested in one go).
    b.text_begin = stream.size();
    stream.append(row.name);
    stream.push_back(' ');
    stream.append(row.path);
    stream.push_back(' ');
    stream.append(library);
    b.text_size = stream.size() - b.text_begin;
    b.lowered = !keeps_case(std::string_view(stream).substr(b.text_begin)) ||
                (!metadata.empty() && !keeps_case(metadata));
    if (b.lowered) {
        // Keep the stored fields aside and put the lower-cased search text in their place.
        b.raw_begin = raw.size();
        raw.append(stream, b.text_begin, b.text_size);
        stream.resize(b.text_begin);
        b.starts_begin = starts.size();
        append_lowered(row.name);
        b.name_end = stream.size() - b.text_begin;
        stream.push_back(' ');
        starts.push_back(0);
        append_lowered(row.path);
        b.path_end = stream.size() - b.text_begin;
        stream.push_back(' ');
        starts.push_back(0);
        append_lowered(library);
        b.text_size = stream.size() - b.text_begin;
    }
    if (!metadata.empty()) {
        stream.push_back(METADATA_SEPARATOR);
        if (b.lowered) {
            starts.push_back(0);
            append_lowered(metadata);
        } else {
            stream.append(metadata);
        }
    }
    b.row_size = stream.size() - b.text_begin;
    stream.push_back(SEPARATOR);

    batch.push_back(b);
    if (batch.size() == BATCH_ROWS) match_batch();
}

inline bool RowRanker::Impl::at_word_start(const BatchRow& row, std::size_t begin) const {
    if (row.lowered) return starts[row.starts_begin + begin] != 0;
    const char* text = stream.data() + row.text_begin;
    return begin == 0 || starts_word(static_cast<unsigned char>(text[begin - 1]),
                                     static_cast<unsigned char>(text[begin]));
}

// Records a match ending at stream position `end` in state `state`, first finishing the rows
// the lane has left behind.
inline void RowRanker::Impl::report(Lane& lane, TermMatcher::State state, std::size_t end) {
    while (end > batch[lane.row].text_begin + batch[lane.row].row_size) finish_row(lane);
    const BatchRow& r = batch[lane.row];
    end -= r.text_begin;
    matcher->for_each_output(state, [&](std::size_t pattern) {
        const std::size_t begin = end - matcher->pattern_length(pattern);
        std::uint8_t bits = ANYWHERE;
        if (begin > r.text_size) {
            // In the metadata text: it counts there only.
            if (line_break[pattern] || (bound[pattern] && !at_word_start(r, begin))) return;
            bits = IN_METADATA;
        } else if (!bound[pattern] || at_word_start(r, begin)) {
            bits |= IN_TEXT;
            if (end <= r.name_end) {
                bits |= IN_NAME;
            } else if (begin > r.path_end) {
                bits |= IN_LIBRARY;
            } else if (begin > r.name_end && end <= r.path_end) {
                bits |= IN_PATH;
            }
        }
        const std::uint32_t id = text_of_pattern[pattern];
        if (lane.where[id] == 0) lane.touched.push_back(id);
        lane.where[id] |= bits;
    });
}

// Evaluates the lane's current row and moves the lane on to the next one.
void RowRanker::Impl::finish_row(Lane& lane) {
    if (!lane.touched.empty() || any_always) evaluate(batch[lane.row], lane.where);
    for (std::uint32_t id : lane.touched) lane.where[id] = always[id];
    lane.touched.clear();
    ++lane.row;
}

void RowRanker::Impl::match_batch() {
    const TermMatcher& m = *matcher;
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());

    // Cut the stream at row starts into runs of about equal length.
    const std::size_t total = stream.size();
    std::size_t next = 0;
    for (std::size_t l = 0; l < LANES; ++l) {
        Lane& lane = lanes[l];
        const std::size_t target = total * (l + 1) / LANES;
        lane.row = next;
        lane.pos = next < batch.size() ? batch[next].text_begin : total;
        while (next < batch.size() && (l + 1 == LANES || batch[next].text_begin < target)) ++next;
        lane.last_row = next;
        lane.end = next < batch.size() ? batch[next].text_begin : total;
        lane.state = m.start();
    }

    // All lanes together up to the end of the shortest run.
    static_assert(LANES == 4);
    std::size_t steps = SIZE_MAX;
    for (const Lane& lane : lanes) steps = std::min(steps, lane.end - lane.pos);
    {
        const unsigned char* p0 = bytes + lanes[0].pos;
        const unsigned char* p1 = bytes + lanes[1].pos;
        const unsigned char* p2 = bytes + lanes[2].pos;
        const unsigned char* p3 = bytes + lanes[3].pos;
        TermMatcher::State s0 = lanes[0].state, s1 = lanes[1].state, s2 = lanes[2].state,
                           s3 = lanes[3].state;
        const TermMatcher::State* table = m.transitions();
        const std::uint16_t* classes = m.byte_classes();
        const TermMatcher::State first_output = m.first_output();
        for (std::size_t k = 0; k < steps; ++k) {
            s0 = table[s0 + classes[p0[k]]];
            s1 = table[s1 + classes[p1[k]]];
            s2 = table[s2 + classes[p2[k]]];
            s3 = table[s3 + classes[p3[k]]];
            if (s0 >= first_output) [[unlikely]]
                report(lanes[0], s0, lanes[0].pos + k + 1);
            if (s1 >= first_output) [[unlikely]]
                report(lanes[1], s1, lanes[1].pos + k + 1);
            if (s2 >= first_output) [[unlikely]]
                report(lanes[2], s2, lanes[2].pos + k + 1);
            if (s3 >= first_output) [[unlikely]]
                report(lanes[3], s3, lanes[3].pos + k + 1);
        }
        lanes[0].state = s0;
        lanes[1].state = s1;
        lanes[2].state = s2;
        lanes[3].state = s3;
    }

    // The rest of each run on its own, then the rows after the lane's last match.
    for (Lane& lane : lanes) {
        TermMatcher::State s = lane.state;
        for (std::size_t k = lane.pos + steps; k < lane.end; ++k) {
            s = m.next(s, bytes[k]);
            if (m.is_output(s)) report(lane, s, k + 1);
        }
        while (lane.row < lane.last_row) finish_row(lane);
    }
    batch.clear();
    raw.clear();
    starts.clear();
    stream.clear();
}

void RowRanker::Impl::evaluate(const BatchRow& row, const std::vector<std::uint8_t>& where) {
    const std::optional<Verdict> verdict = terms.judge(where.data());
    if (!verdict) return;

    const std::string_view bytes(
        (row.lowered ? raw.data() + row.raw_begin : stream.data() + row.text_begin),
        row.name_size + row.path_size + row.library_size + 2);
    hits.add(row.sequence, *verdict, where.data(), bytes.substr(0, row.name_size),
             bytes.substr(row.name_size + 1, row.path_size), {},
             bytes.substr(row.name_size + row.path_size + 2), row.lowered,
             std::string_view(stream).substr(row.text_begin, row.name_end));
}

RowRanker::RowRanker(const QueryAnalysis& analysis) : impl_(std::make_unique<Impl>(analysis)) {}

RowRanker::~RowRanker() = default;

void RowRanker::add_row(const SoundRowView& row) { impl_->add_row(row, {}); }

void RowRanker::add_row(const SoundRowView& row, std::string_view metadata_text) {
    impl_->add_row(row, metadata_text);
}

namespace {

std::uint64_t path_hash(std::string_view path) { return std::hash<std::string_view>()(path); }
// A hash's first slot comes from its high half; the slot keeps the low half to compare.
std::size_t slot_of(std::uint64_t hash) { return std::size_t(hash >> 32); }

// Writes `part` at `out` after a line break unless it is the first part written at `text`;
// gives the end of what was written. metadata_search_text's joining, on UTF-8 bytes.
char* put_part(std::string_view part, const char* text, char* out) {
    if (out != text) *out++ = '\n';
    std::memcpy(out, part.data(), part.size());
    return out + part.size();
}

// The same for each entry of a list (one entry a line) that is not empty.
char* put_entries(std::string_view list, const char* text, char* out) {
    std::size_t from = 0;
    while (from < list.size()) {
        const void* found = std::memchr(list.data() + from, '\n', list.size() - from);
        const std::size_t to =
            found != nullptr ? std::size_t(static_cast<const char*>(found) - list.data())
                             : list.size();
        if (to > from) out = put_part(list.substr(from, to - from), text, out);
        from = to + 1;
    }
    return out;
}

}  // namespace

// Texts are kept in blocks of this size (a longer path and text in a block of its own), so that
// reading them never copies what was read before.
constexpr std::size_t METADATA_BLOCK_BYTES = std::size_t(1) << 18;

char* MetadataTexts::room(std::size_t size) {
    if (blocks_.empty() || block_size_ - block_used_ < size) {
        block_size_ = std::max(size, METADATA_BLOCK_BYTES);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size_));
        block_used_ = 0;
    }
    return blocks_.back().get() + block_used_;
}

void MetadataTexts::build_slots(const std::vector<std::uint64_t>& hashes) {
    std::size_t capacity = 16;
    while (capacity < 2 * entries_.size()) capacity *= 2;
    slots_.assign(capacity, Slot());
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string_view path(entries_[i].begin, entries_[i].path_size);
        const std::uint64_t h = hashes[i];
        std::size_t at = slot_of(h) & mask;
        bool stored_before = false;
        for (; slots_[at].entry != 0; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            const Entry& other = entries_[slot.entry - 1];
            if (slot.hash == std::uint32_t(h) &&
                std::string_view(other.begin, other.path_size) == path) {
                stored_before = true;  // never, as paths are the table's key; the first wins
                break;
            }
        }
        if (!stored_before) slots_[at] = Slot{std::uint32_t(h), std::uint32_t(i + 1)};
    }
}

MetadataTexts MetadataTexts::read(const QString& db_path) {
    MetadataTexts out;
    std::vector<std::uint64_t> hashes;
    visit_metadata_search_rows(db_path, [&](const MetadataRowView& row) {
        // metadata_search_text's parts joined straight from the bytes when they are valid
        // UTF-8 (decoding and encoding them again gives the same bytes); through QString else.
        const std::string_view fields[] = {row.name,       row.vendor,  row.author, row.bank_chain,
                                           row.attributes, row.product, row.company};
        bool valid = true;
        std::size_t most = row.path.size();  // what the path and text can take
        for (const std::string_view field : fields) {
            valid = valid && (is_ascii(field) || is_valid_utf8(field));
            most += field.size() + 1;
        }
        QByteArray joined;
        if (!valid) {
            joined = metadata_search_text(stored_metadata_from(row)).toUtf8();
            most = row.path.size() + std::size_t(joined.size());
        }
        char* const at = out.room(most);
        std::memcpy(at, row.path.data(), row.path.size());
        char* const text = at + row.path.size();
        char* end = text;
        if (valid) {
            for (const std::string_view field : {row.name, row.vendor, row.author}) {
                if (!field.empty()) end = put_part(field, text, end);
            }
            end = put_entries(row.bank_chain, text, end);
            end = put_entries(row.attributes, text, end);
            for (const std::string_view field : {row.product, row.company}) {
                if (!field.empty()) end = put_part(field, text, end);
            }
        } else {
            std::memcpy(text, joined.constData(), std::size_t(joined.size()));
            end += joined.size();
        }
        if (end == text) return;  // no text: the room is left for the next row
        out.block_used_ += std::size_t(end - at);
        out.entries_.push_back(
            {at, std::uint32_t(row.path.size()), std::uint32_t(end - text)});
        hashes.push_back(path_hash(row.path));
    });
    out.build_slots(hashes);
    return out;
}

std::string_view MetadataTexts::find(std::string_view path) const {
    if (entries_.empty()) return {};
    const std::uint64_t h = path_hash(path);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = slot_of(h) & mask; slots_[at].entry != 0; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.hash != std::uint32_t(h)) continue;
        const Entry& e = entries_[slot.entry - 1];
        if (std::string_view(e.begin, e.path_size) == path) {
            return std::string_view(e.begin + e.path_size, e.text_size);
        }
    }
    return {};
}

SearchOutcome RowRanker::finish() {
    Impl& d = *impl_;
    d.match_batch();
    SearchOutcome outcome;
    if (d.row_count == 0) {
        outcome.index_empty = true;
        return outcome;
    }
    RankedHits ranked = d.hits.finish();
    outcome.precise = std::move(ranked.precise);
    outcome.broad = std::move(ranked.broad);
    return outcome;
}

SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis) {
    const MetadataTexts metadata = MetadataTexts::read(db_path);
    RowRanker ranker(analysis);
    visit_sound_rows(db_path, [&](const SoundRowView& row) {
        ranker.add_row(row, metadata.find(row.path));
    });
    return ranker.finish();
}

namespace {

// Rows scored between two looks at the cancel flag.
constexpr std::size_t CANCEL_CHECK_ROWS = 4096;

struct SearchStopped {};

}  // namespace

SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis,
                           const std::atomic<bool>& cancel) {
    SearchOutcome stopped;
    stopped.cancelled = true;
    if (cancel.load(std::memory_order_relaxed)) return stopped;
    const MetadataTexts metadata = MetadataTexts::read(db_path);
    RowRanker ranker(analysis);
    std::size_t rows = 0;
    try {
        visit_sound_rows(db_path, [&](const SoundRowView& row) {
            if (++rows % CANCEL_CHECK_ROWS == 0 && cancel.load(std::memory_order_relaxed)) {
                throw SearchStopped{};
            }
            ranker.add_row(row, metadata.find(row.path));
        });
    } catch (const SearchStopped&) {
        return stopped;
    }
    if (cancel.load(std::memory_order_relaxed)) return stopped;
    return ranker.finish();
}

}  // namespace tembrio
