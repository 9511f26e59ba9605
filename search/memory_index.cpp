// The in-memory index. A search must give exactly what rank_entries gives; the reasoning that
// keeps it so, beside that of index_search.cpp (which it shares: the texts are matched as the
// bytes of their lower-case form, ASCII letters folded by the matcher):
//
// - A row's search text is name, space, folder, file part, space, library, where the folder
//   ends with the path's last "\" or "/" and the file part is the rest. The path is cut only
//   when it is valid UTF-8, so that the two parts decode and lower-case as the whole path does;
//   a word starts at the first character of the file part, since a separator stands before
//   it. Each of these pieces is lower-cased (or not) on its own, as the fields are.
// - A match lies inside one piece or runs across the edge between two. The matches inside a
//   folder or a library are found once per search for each distinct text. Those that run
//   across an edge into a piece are found by reading the piece from the matcher's state at the
//   edge while that state still reaches back before the edge (depth greater than the bytes read
//   since). When it stops reaching back within the piece, the state after the piece is the one
//   its own pass from the start ended in (the longest suffix that starts a pattern lies inside
//   the piece); when it still reaches back at the piece's end, the crossing state is the state.
// - When the file part starts with the name (the same bytes and word starts), the matches inside
//   that start are the name's own, found in the name's pass; they count for the path as well.
//   The file part is read as a crossing up to the name's length and on from there.
// - Where a match lies is decided from its start and end in the row's search text, exactly as
//   index_search.cpp does; duplicates found by more than one pass set the same bits.
// - A metadata line with the bytes of a name is lower-cased with the same word starts, so its
//   matches are the name's: those whose start a term bound to a word start may take (the
//   name's IN_TEXT), which count there as IN_METADATA alone.
#include "search/memory_index.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "index/index_database.h"
#include "search/index_search.h"
#include "search/result_grouping.h"
#include "search/score_rules.h"
#include "search/term_matcher.h"
#include "search/word_starts.h"

namespace tembrio {

namespace {

constexpr std::uint32_t NONE = UINT32_MAX;

// How much of a file part after its name a row holds itself.
constexpr std::size_t SUFFIX_CAPACITY = 6;
// suffix_size of a row whose file part is read from the text.
constexpr std::uint8_t NO_SUFFIX = 0xFF;

// Rows scored between two looks at the cancel check.
constexpr std::size_t CANCEL_CHECK_ROWS = 4096;

// Indexes smaller than this are scored on one thread; larger ones in parts of at least half
// of it, on at most MAX_PARTS threads.
constexpr std::size_t ROWS_PER_PART = 100000;
constexpr std::size_t MAX_PARTS = 8;

inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

std::size_t part_count(std::size_t rows) {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(rows * 2 / ROWS_PER_PART, 1, std::min(cores, MAX_PARTS));
}

// The ids of distinct texts by their bytes: an open-addressed table of ids, the texts themselves
// kept by the caller (the index's buffer), so that a look-up costs one probe or two.
class TextIds {
public:
    // The id of `text`; when it has none yet, add() stores it and gives its id. `stored_of`
    // gives the text of an id.
    template <typename StoredOf, typename Add>
    std::uint32_t find_or_add(std::string_view text, const StoredOf& stored_of, const Add& add) {
        if ((count_ + 1) * 2 > slots_.size()) grow(stored_of);
        const std::uint64_t h = hash(text);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::size_t(h) & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                const std::uint32_t id = add();
                slots_[i] = (h & HIGH) | (std::uint64_t(id) + 1);
                ++count_;
                return id;
            }
            const std::uint32_t id = std::uint32_t(slot & ~HIGH) - 1;
            if ((slot & HIGH) == (h & HIGH) && stored_of(id) == text) return id;
        }
    }

    // The id of `text`, or NONE when it has none.
    template <typename StoredOf>
    std::uint32_t find(std::string_view text, const StoredOf& stored_of) const {
        if (slots_.empty()) return NONE;
        const std::uint64_t h = hash(text);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::size_t(h) & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return NONE;
            const std::uint32_t id = std::uint32_t(slot & ~HIGH) - 1;
            if ((slot & HIGH) == (h & HIGH) && stored_of(id) == text) return id;
        }
    }

    // Room for `count` texts without growing.
    template <typename StoredOf>
    void reserve(std::size_t count, const StoredOf& stored_of) {
        while ((count + 1) * 2 > slots_.size()) grow(stored_of);
    }

private:
    static constexpr std::uint64_t HIGH = 0xFFFFFFFF00000000ULL;

    static std::uint64_t hash(std::string_view text) {
        std::uint64_t h = std::hash<std::string_view>()(text);
        h ^= h >> 29;  // the probe uses the low bits, the check the high ones
        return h * 0x9E3779B97F4A7C15ULL;
    }

    template <typename StoredOf>
    void grow(const StoredOf& stored_of) {
        std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots_.size() * 2), 0);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t slot : old) {
            if (slot == 0) continue;
            const std::uint64_t h = hash(stored_of(std::uint32_t(slot & ~HIGH) - 1));
            std::size_t i = std::size_t(h) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = (h & HIGH) | (slot & ~HIGH);
        }
    }

    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

}  // namespace

struct MemoryIndex::Data {
    // A text as matched: its bytes in `text`; when lowered, its stored bytes and word starts too.
    struct Piece {
        std::uint64_t begin = 0;
        std::uint32_t size = 0;
        std::uint32_t lowered = NONE;  // into `lowered`
    };
    struct Lowered {
        std::uint64_t raw_begin;     // into raw
        std::uint64_t starts_begin;  // into starts, one per matched byte
        std::uint32_t raw_size;
    };
    // One row: its texts by their ids in the lists below.
    struct Row {
        std::uint32_t name;
        std::uint32_t rest;  // the path after its folder
        std::uint32_t folder;
        std::uint32_t library;
        std::uint32_t name_size;  // of its matched bytes
        bool rest_repeats_name : 1;  // rest starts with the name's bytes and word starts
        bool name_in_metadata : 1;   // a line of its metadata is its name's bytes
        // When it does and the rest of it is short (".nki"), that rest's matched bytes.
        std::uint8_t suffix_size;
        char suffix[SUFFIX_CAPACITY];
    };

    std::string text;
    std::string raw;
    std::vector<std::uint8_t> starts;
    std::vector<Lowered> lowered;
    std::vector<Piece> names, rests, folders, libraries;  // each distinct text once
    // Each distinct line of the metadata texts once: vendors, authors, tags and products repeat
    // over many rows and are matched once per search. A line that is the bytes of a name (a
    // file often carries its own name there) is that name's text, kept and matched once.
    std::vector<Piece> metadata;
    // The rows that have a metadata text, in row order, with its lines in metadata_lines.
    struct RowMetadata {
        std::uint32_t row;
        std::uint32_t begin, end;  // into metadata_lines
    };
    std::vector<RowMetadata> row_metadata;
    // Per line, its id in `metadata`, or NAME_LINE and the id of the name it is; a line that is
    // the row's own name is none of them (Row::name_in_metadata says so).
    static constexpr std::uint32_t NAME_LINE = 0x80000000u;
    std::vector<std::uint32_t> metadata_lines;
    // The metadata of row `i`, or null.
    const RowMetadata* metadata_of(std::size_t i) const {
        const auto found = std::lower_bound(
            row_metadata.begin(), row_metadata.end(), i,
            [](const RowMetadata& m, std::size_t row) { return m.row < row; });
        return found != row_metadata.end() && found->row == i ? &*found : nullptr;
    }
    // Per name: its place in the order of the lower-cased names by code point (their UTF-8
    // bytes), the same for names that lower-case alike.
    std::vector<std::uint32_t> name_rank;
    std::vector<Row> rows;
    // Per row, the first row with the same path and name (as texts: invalid UTF-8 as it
    // decodes); empty when every row's is its own.
    std::vector<std::uint32_t> first_same;

    // A row's path and name as the texts a list tells its hits apart by, in UTF-8.
    std::string identity_text(const Row& row) const {
        const auto valid = [](std::string_view bytes) {
            if (is_valid_utf8(bytes)) return std::string(bytes);
            const QByteArray decoded = text_from_utf8(bytes).toUtf8();
            return std::string(decoded.constData(), std::size_t(decoded.size()));
        };
        std::string path(stored(folders[row.folder]));
        path.append(stored(rests[row.rest]));
        std::string out = valid(path);
        out.push_back('\0');
        out.append(valid(stored(names[row.name])));
        return out;
    }

    Piece add_piece(std::string_view stored) {
        Piece p;
        p.begin = text.size();
        if (keeps_case(stored)) {
            text.append(stored);
        } else {
            Lowered l;
            l.raw_begin = raw.size();
            l.raw_size = std::uint32_t(stored.size());
            l.starts_begin = starts.size();
            raw.append(stored);
            for_each_lowered(text_from_utf8(stored), [&](char32_t c, bool start) {
                const std::size_t at = text.size();
                append_utf8(c, text);
                starts.push_back(start ? 1 : 0);
                starts.insert(starts.end(), text.size() - at - 1, 0);
            });
            p.lowered = std::uint32_t(lowered.size());
            lowered.push_back(l);
        }
        p.size = std::uint32_t(text.size() - p.begin);
        return p;
    }

    std::string_view matched(const Piece& p) const {
        return std::string_view(text.data() + p.begin, p.size);
    }
    std::string_view stored(const Piece& p) const {
        if (p.lowered == NONE) return matched(p);
        const Lowered& l = lowered[p.lowered];
        return std::string_view(raw.data() + l.raw_begin, l.raw_size);
    }
    // Whether a word starts at byte `at` of the piece's matched text.
    bool word_start(const Piece& p, std::size_t at) const {
        if (p.lowered != NONE) return starts[lowered[p.lowered].starts_begin + at] != 0;
        if (at == 0) return true;
        const char* t = text.data() + p.begin;
        return starts_word(static_cast<unsigned char>(t[at - 1]),
                           static_cast<unsigned char>(t[at]));
    }
    // The byte at `at` of the piece's lower-cased text (ASCII letters folded here).
    unsigned char lower_byte(const Piece& p, std::size_t at) const {
        const unsigned char c = static_cast<unsigned char>(text[p.begin + at]);
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    }

    bool repeats(const Piece& name, const Piece& rest) const {
        if ((name.lowered == NONE) != (rest.lowered == NONE)) return false;
        if (rest.size < name.size) return false;
        if (std::memcmp(text.data() + name.begin, text.data() + rest.begin, name.size) != 0) {
            return false;
        }
        if (name.lowered == NONE) return true;
        const std::uint8_t* a = starts.data() + lowered[name.lowered].starts_begin;
        const std::uint8_t* b = starts.data() + lowered[rest.lowered].starts_begin;
        return std::memcmp(a, b, name.size) == 0;
    }
};

MemoryIndex::MemoryIndex() : d_(std::make_unique<Data>()) {}

MemoryIndex::~MemoryIndex() = default;

std::size_t MemoryIndex::size() const { return d_->rows.size(); }

std::size_t MemoryIndex::memory_bytes() const {
    const Data& d = *d_;
    return d.text.capacity() + d.raw.capacity() + d.starts.capacity() +
           d.lowered.capacity() * sizeof(Data::Lowered) +
           (d.names.capacity() + d.rests.capacity() + d.folders.capacity() +
            d.libraries.capacity() + d.metadata.capacity()) *
               sizeof(Data::Piece) +
           d.name_rank.capacity() * sizeof(std::uint32_t) + d.rows.capacity() * sizeof(Data::Row) +
           d.row_metadata.capacity() * sizeof(Data::RowMetadata) +
           (d.metadata_lines.capacity() + d.first_same.capacity()) * sizeof(std::uint32_t);
}

std::shared_ptr<const MemoryIndex> MemoryIndex::load(const QString& db_path) {
    const MetadataTexts metadata = MetadataTexts::read(db_path);
    return build([&](const RowSink& add) {
        visit_sound_rows(db_path,
                         [&](const SoundRowView& row) { add(row, metadata.find(row.path)); });
    });
}

std::shared_ptr<const MemoryIndex> MemoryIndex::from_rows(
    const std::vector<SoundRowView>& rows, const std::vector<std::string>& metadata_texts) {
    return build([&](const RowSink& add) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            add(rows[i], i < metadata_texts.size() ? std::string_view(metadata_texts[i])
                                                   : std::string_view());
        }
    });
}

std::shared_ptr<const MemoryIndex> MemoryIndex::build(
    const std::function<void(const RowSink&)>& source) {
    std::shared_ptr<MemoryIndex> index(new MemoryIndex());
    Data& d = *index->d_;
    // Each distinct text once, looked up by its bytes; a text equal to the previous row's
    // (rows come folder by folder, library by library) is taken without a look-up.
    struct Interned {
        TextIds ids;
        std::uint32_t last_id = NONE;
    };
    const auto intern = [&](Interned& in, std::vector<Data::Piece>& pieces,
                            std::string_view stored) {
        const auto stored_of = [&](std::uint32_t id) { return d.stored(pieces[id]); };
        if (in.last_id != NONE && stored_of(in.last_id) == stored) return in.last_id;
        in.last_id = in.ids.find_or_add(stored, stored_of, [&] {
            pieces.push_back(d.add_piece(stored));
            return std::uint32_t(pieces.size() - 1);
        });
        return in.last_id;
    };
    Interned name_ids, rest_ids, folder_ids, library_ids;
    // The metadata lines by their bytes, each to its entry of metadata_lines: a name's id with
    // NAME_LINE when a name seen before has those bytes, else its own piece.
    Interned metadata_ids;
    const auto metadata_line_of = [&](std::string_view line) {
        const auto name_of = [&](std::uint32_t id) { return d.stored(d.names[id]); };
        const auto stored_of = [&](std::uint32_t code) {
            return code & Data::NAME_LINE ? name_of(code & ~Data::NAME_LINE)
                                          : d.stored(d.metadata[code]);
        };
        Interned& in = metadata_ids;
        if (in.last_id != NONE && stored_of(in.last_id) == line) return in.last_id;
        in.last_id = in.ids.find_or_add(line, stored_of, [&] {
            const std::uint32_t name = name_ids.ids.find(line, name_of);
            if (name != NONE) return Data::NAME_LINE | name;
            d.metadata.push_back(d.add_piece(line));
            return std::uint32_t(d.metadata.size() - 1);
        });
        return in.last_id;
    };
    std::vector<std::uint32_t> rest_of_name;
    source([&](const SoundRowView& row, std::string_view metadata) {
        Data::Row r;
        r.name = intern(name_ids, d.names, row.name);
        r.name_in_metadata = false;
        if (!metadata.empty()) {
            // Line by line: a term never counts across a line break.
            Data::RowMetadata m;
            m.row = std::uint32_t(d.rows.size());
            m.begin = std::uint32_t(d.metadata_lines.size());
            std::size_t from = 0;
            while (from <= metadata.size()) {
                std::size_t to = metadata.find('\n', from);
                if (to == std::string_view::npos) to = metadata.size();
                const std::string_view line = metadata.substr(from, to - from);
                if (line.empty()) {
                    // Nothing counts in an empty line.
                } else if (line == d.stored(d.names[r.name])) {
                    // The row's own name: its matches are marked with the name's.
                    r.name_in_metadata = true;
                } else {
                    d.metadata_lines.push_back(metadata_line_of(line));
                }
                from = to + 1;
            }
            m.end = std::uint32_t(d.metadata_lines.size());
            d.row_metadata.push_back(m);
        }
        const std::string_view path = row.path;
        std::size_t cut = 0;
        const std::size_t last = path.find_last_of("\\/");
        if (last != std::string_view::npos && is_valid_utf8(path)) cut = last + 1;
        r.folder = intern(folder_ids, d.folders, path.substr(0, cut));
        // The file part is nearly always the name and ".nki": the one last seen with this name
        // is tried before a look-up.
        const std::string_view tail = path.substr(cut);
        if (rest_of_name.size() <= r.name) rest_of_name.resize(r.name + 1, NONE);
        const std::uint32_t seen = rest_of_name[r.name];
        if (seen != NONE && d.stored(d.rests[seen]) == tail) {
            r.rest = seen;
        } else {
            r.rest = intern(rest_ids, d.rests, tail);
            rest_of_name[r.name] = r.rest;
        }
        r.library = intern(library_ids, d.libraries,
                           row.library_is_null ? std::string_view() : row.library);
        const Data::Piece& name = d.names[r.name];
        const Data::Piece& rest = d.rests[r.rest];
        r.name_size = name.size;
        r.rest_repeats_name = d.repeats(name, rest);
        r.suffix_size = NO_SUFFIX;
        if (r.rest_repeats_name && rest.size - name.size <= SUFFIX_CAPACITY) {
            r.suffix_size = std::uint8_t(rest.size - name.size);
            std::memcpy(r.suffix, d.text.data() + rest.begin + name.size, r.suffix_size);
        }
        d.rows.push_back(r);
    });
    // Each name's place among the lower-cased names (equal for equal ones), for the sort.
    const auto lower_less = [&](std::uint32_t a, std::uint32_t b) {
        const Data::Piece& x = d.names[a];
        const Data::Piece& y = d.names[b];
        const std::size_t n = std::min(x.size, y.size);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char p = d.lower_byte(x, i), q = d.lower_byte(y, i);
            if (p != q) return p < q;
        }
        return x.size < y.size;
    };
    // Sorted by their first eight lower-cased bytes first, the rest only where those are equal.
    struct Keyed {
        std::uint64_t prefix;
        std::uint32_t id;
    };
    std::vector<Keyed> keyed(d.names.size());
    for (std::uint32_t i = 0; i < keyed.size(); ++i) {
        const Data::Piece& name = d.names[i];
        std::uint64_t prefix = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            prefix = prefix << 8 | (k < name.size ? d.lower_byte(name, k) : 0);
        }
        keyed[i] = {prefix, i};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : lower_less(a.id, b.id);
    });
    std::vector<std::uint32_t> by_name(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) by_name[i] = keyed[i].id;
    keyed = {};
    d.name_rank.assign(d.names.size(), 0);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < by_name.size(); ++i) {
        if (i > 0 && lower_less(by_name[i - 1], by_name[i])) ++rank;
        d.name_rank[by_name[i]] = rank;
    }
    // Rows with the same path and name: nearly always none. Each row's texts are made only
    // while it is looked up.
    {
        TextIds ids;
        ids.reserve(d.rows.size(), [](std::uint32_t) { return std::string(); });
        bool any = false;
        std::vector<std::uint32_t> first_same(d.rows.size());
        for (std::uint32_t i = 0; i < d.rows.size(); ++i) {
            const std::string text = d.identity_text(d.rows[i]);
            first_same[i] = ids.find_or_add(
                text, [&](std::uint32_t id) { return d.identity_text(d.rows[id]); },
                [&] { return i; });
            any = any || first_same[i] != i;
        }
        if (any) d.first_same = std::move(first_same);
    }
    d.text.shrink_to_fit();
    d.raw.shrink_to_fit();
    d.starts.shrink_to_fit();
    d.lowered.shrink_to_fit();
    d.metadata.shrink_to_fit();
    d.rows.shrink_to_fit();
    d.row_metadata.shrink_to_fit();
    d.metadata_lines.shrink_to_fit();
    return index;
}

namespace {

using State = TermMatcher::State;

}  // namespace

// One search: the matcher for the analysis's texts, the matches inside each distinct name,
// folder and library, and the rows' bits, evaluated one row at a time.
class MemoryIndex::Searcher {
public:
    // With `second`, one pass serves the rules of both analyses: their texts are matched as
    // one set (the first analysis's ids first, then the second's texts the first lacks), and
    // each set of rules reads the bits of its own texts.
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
                if (second_ids_->size() <= *found) second_ids_->resize(*found + 1, NONE);
                (*second_ids_)[*found] = b;
            }
            second_ids_->resize(texts.size(), NONE);
            always_second_.assign(more.size(), 0);
        }
        std::vector<std::string> patterns;
        always_.assign(texts.size(), 0);
        for (std::uint32_t id = 0; id < texts.size(); ++id) {
            const QString& t = texts[id];
            if (t.isEmpty()) {
                always_[id] = IN_TEXT | IN_NAME | IN_PATH | IN_LIBRARY | ANYWHERE;
                if (id < first_count_) any_always_[0] = true;
                if (second_ids_ && (*second_ids_)[id] != NONE) {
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
            if (second_ids_ && (*second_ids_)[id] != NONE) {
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
        if (i + 16 < rows) prefetch(&in_->name_matches[d_.rows[i + 16].name]);
        if (i + 8 < rows) {
            const NameMatches& m = in_->name_matches[d_.rows[i + 8].name];
            if (m.found_begin != m.found_end) prefetch(&in_->names.found[m.found_begin]);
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

    void find_inside(const std::vector<Data::Piece>& pieces, std::uint8_t field, Inside& out);
    // The same for pieces [from, to), into an Inside of their own.
    void find_inside(const std::vector<Data::Piece>& pieces, std::size_t from, std::size_t to,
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
            if (b == NONE) continue;
            where_second_[b] = where_[id];
            touched_second_.push_back(b);
        }
        gathered_ = true;
    }

    const Data& d_;
    std::shared_ptr<const SearchTerms> terms_[2];
    int side_ = 0;
    std::uint32_t first_count_ = 0;  // texts of the first analysis: ids [0, first_count_)
    // Per text id, the id of the same text among the second analysis's texts, or NONE.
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

void MemoryIndex::Searcher::find_inside(const std::vector<Data::Piece>& pieces,
                                        std::uint8_t field, Inside& out) {
    // Many texts are matched in parts on several threads, then joined in order.
    constexpr std::size_t PIECES_PER_PART = 4096;
    const std::size_t parts = std::clamp<std::size_t>(
        pieces.size() / PIECES_PER_PART, 1,
        std::min<std::size_t>(MAX_PARTS, std::max(1u, std::thread::hardware_concurrency())));
    if (parts == 1) {
        find_inside(pieces, 0, pieces.size(), field, out);
        return;
    }
    const auto part_begin = [&](std::size_t t) { return pieces.size() * t / parts; };
    std::vector<Inside> found(parts);
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < parts; ++t) {
        workers.emplace_back([&, t] {
            try {
                find_inside(pieces, part_begin(t), part_begin(t + 1), field, found[t]);
            } catch (...) {
                errors[t] = std::current_exception();
            }
        });
    }
    try {
        find_inside(pieces, 0, part_begin(1), field, found[0]);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    std::size_t total = 0;
    for (const Inside& part : found) total += part.found.size();
    out.found.reserve(total);
    out.begin.reserve(pieces.size() + 1);
    out.end_state.reserve(pieces.size());
    out.begin.push_back(0);
    for (Inside& part : found) {
        const std::uint32_t offset = std::uint32_t(out.found.size());
        for (std::size_t k = 1; k < part.begin.size(); ++k) {
            out.begin.push_back(part.begin[k] + offset);
        }
        out.found.insert(out.found.end(), part.found.begin(), part.found.end());
        out.end_state.insert(out.end_state.end(), part.end_state.begin(), part.end_state.end());
        part = {};
    }
}

void MemoryIndex::Searcher::find_inside(const std::vector<Data::Piece>& all, std::size_t from,
                                        std::size_t to, std::uint8_t field, Inside& out) const {
    const TermMatcher& m = *matcher_;
    const auto pieces = std::span<const Data::Piece>(all.data() + from, to - from);
    std::vector<std::uint8_t> scratch(always_.size(), 0);
    std::vector<std::uint32_t> touched;
    out.begin.reserve(pieces.size() + 1);
    out.end_state.reserve(pieces.size());
    out.begin.push_back(0);
    for (const Data::Piece& piece : pieces) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(d_.text.data() + piece.begin);
        State s = m.start();
        for (std::size_t k = 0; k < piece.size; ++k) {
            s = table_[s + classes_[bytes[k]]];
            if (s < first_output_) continue;
            m.for_each_output(s, [&](std::size_t pattern) {
                const std::size_t at = k + 1 - m.pattern_length(pattern);
                std::uint8_t bits = ANYWHERE;
                if (!bound_[pattern] || d_.word_start(piece, at)) bits |= IN_TEXT | field;
                // A metadata text is no part of the search text: it counts there only.
                if (field == IN_METADATA) {
                    if (!(bits & IN_METADATA)) return;
                    bits = IN_METADATA;
                }
                const std::uint32_t id = text_of_pattern_[pattern];
                if (scratch[id] == 0) touched.push_back(id);
                scratch[id] |= bits;
            });
        }
        for (std::uint32_t id : touched) {
            out.found.push_back({id, scratch[id]});
            scratch[id] = 0;
        }
        touched.clear();
        out.begin.push_back(std::uint32_t(out.found.size()));
        out.end_state.push_back(s);
    }
}

void MemoryIndex::Searcher::match_row(std::size_t i) {
    const TermMatcher& m = *matcher_;
    const Insides& in = *in_;
    const Data::Row& row = d_.rows[i];
    const NameMatches& name_matches = in.name_matches[row.name];
    const Data::Piece& folder = d_.folders[row.folder];
    const Data::Piece& library = d_.libraries[row.library];

    // The matches inside the name count for the path too when the file part repeats it.
    const std::uint8_t name_extra = row.rest_repeats_name ? IN_PATH : 0;
    // When a line of its metadata is the name, those of them a term bound to a word start may
    // take count there as well (as match_metadata counts a line that is a name).
    const std::uint8_t name_metadata = row.name_in_metadata ? IN_METADATA : 0;
    for (std::uint32_t k = name_matches.found_begin; k < name_matches.found_end; ++k) {
        const Inside::Found& f = in.names.found[k];
        mark(f.text, (f.bits & IN_TEXT) ? f.bits | name_extra | name_metadata : f.bits);
    }
    for (std::uint32_t k = in.folders.begin[row.folder]; k < in.folders.begin[row.folder + 1]; ++k) {
        mark(in.folders.found[k].text, in.folders.found[k].bits);
    }
    for (std::uint32_t k = in.libraries.begin[row.library]; k < in.libraries.begin[row.library + 1];
         ++k) {
        mark(in.libraries.found[k].text, in.libraries.found[k].bits);
    }

    // Positions in the row's search text.
    const std::size_t name_end = row.name_size;
    const std::size_t path_begin = name_end + 1;
    const std::size_t rest_begin = path_begin + folder.size;
    const std::size_t rest_size = row.suffix_size != NO_SUFFIX
                                      ? std::size_t(row.name_size) + row.suffix_size
                                      : std::size_t(d_.rests[row.rest].size);
    const std::size_t path_end = rest_begin + rest_size;
    const std::size_t library_begin = path_end + 1;
    const auto word_start_at = [&](std::size_t at) {
        if (at < name_end) return d_.word_start(d_.names[row.name], at);
        if (at < path_begin) return true;
        if (at < rest_begin) return d_.word_start(folder, at - path_begin);
        if (at < path_end) return d_.word_start(d_.rests[row.rest], at - rest_begin);
        if (at < library_begin) return true;
        return d_.word_start(library, at - library_begin);
    };
    const auto report = [&](State s, std::size_t end) {
        m.for_each_output(s, [&](std::size_t pattern) {
            const std::size_t begin = end - m.pattern_length(pattern);
            std::uint8_t bits = ANYWHERE;
            if (!bound_[pattern] || word_start_at(begin)) {
                bits |= IN_TEXT;
                if (end <= name_end) {
                    bits |= IN_NAME | name_extra;
                } else if (begin >= library_begin) {
                    bits |= IN_LIBRARY;
                } else if (begin >= path_begin && end <= path_end) {
                    bits |= IN_PATH;
                }
            }
            mark(text_of_pattern_[pattern], bits);
        });
    };
    // Reads `size` bytes (at `offset` in the search text) from `s` to their end.
    const auto feed = [&](const char* bytes, std::size_t size, std::size_t offset, State s) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes);
        for (std::size_t k = 0; k < size; ++k) {
            s = table_[s + classes_[p[k]]];
            if (s >= first_output_) [[unlikely]]
                report(s, offset + k + 1);
        }
        return s;
    };
    // Reads the bytes only while a match may still have begun before them; gives the state
    // after all `size` bytes when it still reaches back before them, else `own_end` (the
    // state after the bytes read from the start, which is then the same).
    const auto pass = [&](const char* bytes, std::size_t size, std::size_t offset, State s,
                          State own_end) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes);
        for (std::size_t k = 0; k < size; ++k) {
            if (m.depth(s) <= k) return own_end;
            s = table_[s + classes_[p[k]]];
            if (s >= first_output_) report(s, offset + k + 1);
        }
        return m.depth(s) > size ? s : own_end;
    };

    const auto rest_bytes = [&] { return d_.text.data() + d_.rests[row.rest].begin; };
    const State after_name = name_matches.end_state;
    State s = feed(" ", 1, name_end, after_name);
    s = pass(d_.text.data() + folder.begin, folder.size, path_begin, s,
             in.folders.end_state[row.folder]);
    if (row.rest_repeats_name) {
        s = m.depth(s) > 0 ? pass(rest_bytes(), name_end, rest_begin, s, after_name) : after_name;
        const char* suffix =
            row.suffix_size != NO_SUFFIX ? row.suffix : rest_bytes() + name_end;
        s = feed(suffix, rest_size - name_end, rest_begin + name_end, s);
    } else {
        s = feed(rest_bytes(), rest_size, rest_begin, s);
    }
    s = feed(" ", 1, path_end, s);
    pass(d_.text.data() + library.begin, library.size, library_begin, s, s);
}

struct RankedSearch::Impl {
    std::shared_ptr<const MemoryIndex> index;  // keeps `data`
    const MemoryIndex::Data* data = nullptr;
    std::unique_ptr<MemoryIndex::Searcher> searcher;
    bool index_empty = false;
    bool cancelled = false;
    std::size_t limit = 0;
    // A kept hit: its row and what the sort needs. Its matched lists are found again, for the
    // hits that are shown, by matching the row once more.
    struct Kept {
        std::uint64_t rank;   // bucket, then the negated score, as one number
        std::uint64_t order;  // the name's rank, then the row, as one number
        std::uint32_t row;
        int score;
        Bucket bucket;
    };
    std::vector<Kept> kept;  // precise hits, then broad ones
    std::size_t precise_count = 0;
    // How many hits at the start of each list are in order; those after are not before them.
    std::size_t ordered[2] = {0, 0};

    // Hands the hit to `visit`, its matched lists made in `lists`.
    void visit(const Kept& k, std::vector<std::uint32_t> (&lists)[5],
               const std::function<void(const HitView&)>& visit) const;

    static bool before(const Kept& a, const Kept& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
    }
    std::pair<std::size_t, std::size_t> span(Bucket bucket) const {
        return bucket == Bucket::precise ? std::pair{std::size_t(0), precise_count}
                                         : std::pair{precise_count, kept.size()};
    }
    // Puts at least the first `n` hits of the bucket's list in order.
    void order_front(Bucket bucket, std::size_t n) {
        std::size_t& done = ordered[bucket == Bucket::precise ? 0 : 1];
        const auto [begin, end] = span(bucket);
        const std::size_t size = end - begin;
        n = std::min(n, size);
        if (n <= done) return;
        const auto first = kept.begin() + std::ptrdiff_t(begin + done);
        const auto last = kept.begin() + std::ptrdiff_t(end);
        // Hits past a front put in order are never before it: the rest is ordered on its own.
        // A short front is taken by a partial sort, a longer one by sorting the whole rest.
        if (n - done < (size - done) / 4) {
            std::partial_sort(first, kept.begin() + std::ptrdiff_t(begin + n), last, before);
            done = n;
        } else {
            std::sort(first, last, before);
            done = size;
        }
    }
};

RankedSearch::RankedSearch() : impl_(std::make_unique<Impl>()) {}
RankedSearch::~RankedSearch() = default;
bool RankedSearch::index_empty() const { return impl_->index_empty; }
bool RankedSearch::cancelled() const { return impl_->cancelled; }
std::size_t RankedSearch::precise_count() const { return impl_->precise_count; }
std::size_t RankedSearch::broad_count() const {
    return impl_->kept.size() - impl_->precise_count;
}
const SearchTerms& RankedSearch::terms() const { return impl_->searcher->terms(); }
std::size_t RankedSearch::limit() const { return impl_->limit; }
void RankedSearch::set_limit(std::size_t limit) { impl_->limit = limit; }

void RankedSearch::for_each_hit(Bucket bucket, const std::function<void(const HitView&)>& visit,
                                std::size_t first) const {
    for_each_hit(bucket, 0, first, visit);
}

void RankedSearch::for_each_hit(Bucket bucket, std::size_t from, std::size_t first,
                                const std::function<void(const HitView&)>& visit) const {
    Impl& r = *impl_;
    if (!r.searcher) return;
    const auto [begin, end] = r.span(bucket);
    const std::size_t count = std::min(std::min(r.limit, first), end - begin);
    if (from >= count) return;
    r.order_front(bucket, count);
    std::vector<std::uint32_t> lists[5];
    for (std::size_t i = begin + from; i < begin + count; ++i) r.visit(r.kept[i], lists, visit);
}

void RankedSearch::Impl::visit(const Kept& k, std::vector<std::uint32_t> (&lists)[5],
                               const std::function<void(const HitView&)>& visit) const {
    using List = SearchTerms::List;
    const List kinds[5] = {List::phrases, List::category, List::support, List::negative,
                           List::metadata};
    const MemoryIndex::Data& d = *data;
    const MemoryIndex::Data::Row& row = d.rows[k.row];
    searcher->match_row(k.row);
    searcher->match_metadata(d.metadata_of(k.row));
    for (int list = 0; list < 5; ++list) {
        searcher->terms().matched_ids(kinds[list], searcher->where(), lists[list]);
    }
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

bool MemoryIndex::score_into(RankedSearch& ranked, const QueryAnalysis& analysis,
                             const SearchCancel& cancel, RankedSearch* second_ranked,
                             const QueryAnalysis* second) const {
    RankedSearch::Impl* out[2] = {ranked.impl_.get(),
                                  second != nullptr ? second_ranked->impl_.get() : nullptr};
    const int sides = second != nullptr ? 2 : 1;
    const Data& d = *d_;
    for (int side = 0; side < sides; ++side) {
        out[side]->index = shared_from_this();
        out[side]->data = &d;
    }
    if (d.rows.empty()) {
        for (int side = 0; side < sides; ++side) out[side]->index_empty = true;
        return false;
    }
    const std::function<bool()> stopped = [&] {
        if (!cancel || !cancel()) return false;
        for (int side = 0; side < sides; ++side) out[side]->cancelled = true;
        return true;
    };
    if (stopped()) return false;

    // Whatever a stopped search built goes with `searcher` and `kept` when it returns.
    auto searcher = std::make_unique<Searcher>(d, analysis, second);
    if (!searcher->find_inside(stopped)) return false;

    using Kept = RankedSearch::Impl::Kept;
    // Per side, the hits of one part: its precise ones first once the part is scored.
    struct Found {
        std::array<std::vector<Kept>, 2> kept;
        std::array<std::size_t, 2> precise = {0, 0};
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
            if ((i - begin) % CANCEL_CHECK_ROWS == 0 && i > begin && halt()) return false;
            searcher.prefetch_after(i);
            searcher.match_row(i);
            if (metadata != d.row_metadata.end() && metadata->row == i) {
                searcher.match_metadata(&*metadata);
                ++metadata;
            }
            if (searcher.any_match()) {
                const std::optional<Verdict>* verdicts = searcher.judge();
                for (int side = 0; side < sides; ++side) {
                    const std::optional<Verdict>& verdict = verdicts[side];
                    if (!verdict) continue;
                    Kept k;
                    k.rank = std::uint64_t(verdict->bucket == Bucket::precise ? 0 : 1) << 40 |
                             std::uint64_t(std::int64_t(INT32_MAX) - verdict->score);
                    k.order = std::uint64_t(d.name_rank[d.rows[i].name]) << 32 | i;
                    k.row = std::uint32_t(i);
                    k.score = verdict->score;
                    k.bucket = verdict->bucket;
                    found.kept[side].push_back(k);
                }
            }
            searcher.clear();
        }
        return true;
    };

    // Large indexes are scored in parts on several threads, each with its own copy of the
    // searcher's per-row state; the cancel check is asked on this thread only.
    const std::size_t row_count = d.rows.size();
    const std::size_t parts = part_count(row_count);
    const auto part_begin = [&](std::size_t t) { return row_count * t / parts; };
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
        for (std::size_t t = 1; t < parts; ++t) {
            workers.emplace_back([&, t] {
                try {
                    if (score_rows(copies[t - 1], part_begin(t), part_begin(t + 1), found[t],
                                   [&] { return halt.load(std::memory_order_relaxed); })) {
                        found[t].split(sides);
                    }
                } catch (...) {
                    errors[t] = std::current_exception();
                    halt = true;
                }
            });
        }
        whole = score_rows(*searcher, 0, part_begin(1), found[0], [&] {
            if (halt.load(std::memory_order_relaxed)) return true;
            if (!stopped()) return false;
            halt = true;
            return true;
        });
        if (whole) found[0].split(sides);
    } catch (...) {
        halt = true;
        join();
        throw;
    }
    if (!whole) halt = true;
    join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    if (!whole || stopped()) return false;
    copies.clear();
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
        const std::size_t front = std::min(limit, ordered_first);
        ranked->impl_->order_front(Bucket::precise, front);
        ranked->impl_->order_front(Bucket::broad, front);
    }
    return ranked;
}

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
    const auto identity = [&d](std::uint32_t row) {
        return d.first_same.empty() ? row : d.first_same[row];
    };
    std::vector<std::uint64_t> listed((d.rows.size() + 63) / 64, 0);
    for (const RankedSearch::Impl::Kept& k : o.kept) {
        const std::uint32_t id = identity(k.row);
        listed[id / 64] |= std::uint64_t(1) << (id % 64);
    }
    std::size_t kept_precise = 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < x.kept.size(); ++i) {
        const std::uint32_t id = identity(x.kept[i].row);
        if ((listed[id / 64] >> (id % 64)) & 1) continue;
        if (i < x.precise_count) ++kept_precise;
        x.kept[out++] = x.kept[i];
    }
    x.kept.resize(out);
    x.precise_count = kept_precise;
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
    if (answer.index_empty || answer.cancelled) return answer;
    answer.hits = collect_hits(*ranked);
    return answer;
}

namespace {

// Makes the ScoredResults of hits handed out by one ranked search. Hits with the same matches
// share one list, and hits of one library one QString.
class ResultMaker {
public:
    explicit ResultMaker(const SearchTerms& terms) : terms_(terms) {}

    void make(const HitView& hit, ScoredResult& r) {
        r.name = text_from_utf8(hit.name);
        key_.assign(hit.path_head);
        key_.append(hit.path_tail);
        r.path = text_from_utf8(key_);
        key_.assign(hit.library);
        auto library = libraries_.find(key_);
        if (library == libraries_.end()) {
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
    QStringList list_of(int slot, const std::vector<std::uint32_t>& ids) {
        // Hits in ranked order often have the lists of the hit before: those are taken as
        // they are.
        if (have_last_[slot] && last_ids_[slot] == ids) return last_list_[slot];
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
    const std::size_t first = count >= end - from ? end : from + count;
    out.reserve(first - from);
    ResultMaker maker(ranked.terms());
    ranked.for_each_hit(bucket, from, first,
                        [&](const HitView& hit) { maker.make(hit, out.emplace_back()); });
    return out;
}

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
        if (!added && RankedSearch::Impl::before(r.kept[i], r.kept[found->second.first])) {
            found->second.first = i;
        }
        ++found->second.hits;
    }
    // The view orders libraries by their shown text and first appearance: grouping the first
    // hit of each library, in ranked order, gives that order.
    std::vector<std::pair<std::size_t, std::uint32_t>> firsts;  // kept index, library
    for (const auto& [library, l] : libraries) firsts.emplace_back(l.first, library);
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
            cut[found->second].push_back(r.kept[i]);
        }
    }
    for (std::size_t g = 0; g < cut.size(); ++g) {
        std::vector<Kept>& part = cut[g];
        if (part.empty()) continue;
        const auto n = std::ptrdiff_t(group_taken[g]);
        std::partial_sort(part.begin(), part.begin() + n, part.end(), RankedSearch::Impl::before);
        hits.insert(hits.end(), part.begin(), part.begin() + n);
    }
    std::sort(hits.begin(), hits.end(), RankedSearch::Impl::before);
    out.reserve(hits.size());
    ResultMaker maker(ranked.terms());
    std::vector<std::uint32_t> lists[5];
    for (const Kept& k : hits) {
        r.visit(k, lists, [&](const HitView& hit) { maker.make(hit, out.emplace_back()); });
    }
    return out;
}

SearchOutcome MemoryIndex::search_all(const QueryAnalysis& analysis) const {
    SearchAnswer answer = search(analysis);
    SearchOutcome outcome;
    outcome.index_empty = answer.index_empty;
    outcome.precise = std::move(answer.hits.precise);
    outcome.broad = std::move(answer.hits.broad);
    return outcome;
}

MemoryIndexStore::MemoryIndexStore(QString db_path) : db_path_(std::move(db_path)) {}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::held() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return index_;
}

namespace {

MemoryIndexStore::FileState file_state(const QString& db_path) {
    MemoryIndexStore::FileState state;
    const QFileInfo db(db_path);
    if (db.exists()) {
        state.size = db.size();
        state.changed_ms = db.lastModified().toMSecsSinceEpoch();
    }
    const QFileInfo wal(db_path + QStringLiteral("-wal"));
    if (wal.exists()) {
        state.wal_size = wal.size();
        state.wal_changed_ms = wal.lastModified().toMSecsSinceEpoch();
    }
    QFile file(db_path);
    if (file.open(QIODevice::ReadOnly)) state.header = file.read(28);
    return state;
}

}  // namespace

std::shared_ptr<const MemoryIndex> MemoryIndexStore::load_locked(bool keep_held) {
    if (keep_held) {
        if (auto index = held()) return index;  // loaded meanwhile
    }
    FileState state = file_state(db_path_);
    std::shared_ptr<const MemoryIndex> index = MemoryIndex::load(db_path_);
    std::shared_ptr<const MemoryIndex> old;  // freed after the lock, unless a search holds it
    const std::lock_guard<std::mutex> lock(mutex_);
    old = std::exchange(index_, index);
    loaded_state_ = std::move(state);
    return index;
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::get() {
    if (auto index = held()) return index;
    const std::lock_guard<std::mutex> loading(load_mutex_);
    return load_locked(true);
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::reload() {
    const std::lock_guard<std::mutex> loading(load_mutex_);
    return load_locked(false);
}

std::shared_ptr<const MemoryIndex> MemoryIndexStore::current() {
    const std::lock_guard<std::mutex> loading(load_mutex_);
    const FileState now = file_state(db_path_);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (index_ && now == loaded_state_) return index_;
    }
    return load_locked(false);
}

void MemoryIndexStore::drop() {
    std::shared_ptr<const MemoryIndex> old;
    const std::lock_guard<std::mutex> lock(mutex_);
    old.swap(index_);
}

}  // namespace tembrio
