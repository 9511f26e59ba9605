#pragma once

// The tables of a MemoryIndex, shared by its builder, its matcher, its scorer and its file.
// Only the units of the index include this header.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/utf8.h"
#include "search/index_search.h"
#include "search/memory_index.h"
#include "search/word_starts.h"

namespace tembrio {

class MappedFile;

namespace memory_index_parts {

inline constexpr std::uint32_t NONE = UINT32_MAX;

// How much of a file part after its name a row holds itself.
inline constexpr std::size_t SUFFIX_CAPACITY = 6;
// suffix_size of a row whose file part is read from the text.
inline constexpr std::uint8_t NO_SUFFIX = 0xFF;

// Rows scored between two looks at the cancel check.
inline constexpr std::size_t CANCEL_CHECK_ROWS = 4096;

// Indexes smaller than this are scored on one thread; larger ones in parts of at least half
// of it, on at most MAX_PARTS threads.
inline constexpr std::size_t ROWS_PER_PART = 100000;
inline constexpr std::size_t MAX_PARTS = 8;

inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

inline std::size_t part_count(std::size_t rows) {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(rows * 2 / ROWS_PER_PART, 1, std::min(cores, MAX_PARTS));
}

// The records below are written to the index file as they lie in memory: each has a fixed size
// with no padding the compiler chooses (the file's header names their sizes).

// A text as matched: its bytes in `text`; when lowered, its stored bytes and word starts too.
struct Piece {
    std::uint64_t begin = 0;
    std::uint32_t size = 0;
    std::uint32_t lowered = NONE;  // into `lowered`
};
struct Lowered {
    std::uint64_t raw_begin = 0;     // into raw
    std::uint64_t starts_begin = 0;  // into starts, one per matched byte
    std::uint32_t raw_size = 0;
    std::uint32_t unused = 0;
};
// One row: its texts by their ids in the lists below.
struct Row {
    static constexpr std::uint8_t REST_REPEATS_NAME = 1;
    static constexpr std::uint8_t NAME_IN_METADATA = 2;

    std::uint32_t name;
    std::uint32_t rest;  // the path after its folder
    std::uint32_t folder;
    std::uint32_t library;
    std::uint32_t name_size;  // of its matched bytes
    std::uint8_t flags;
    // When the rest repeats the name and the rest of it is short (".nki"), that rest's matched
    // bytes.
    std::uint8_t suffix_size;
    char suffix[SUFFIX_CAPACITY];

    // The rest starts with the name's bytes and word starts.
    bool rest_repeats_name() const { return (flags & REST_REPEATS_NAME) != 0; }
    // A line of its metadata is its name's bytes.
    bool name_in_metadata() const { return (flags & NAME_IN_METADATA) != 0; }
};
// The rows that have a metadata text, in row order, with its lines in metadata_lines.
struct RowMetadata {
    std::uint32_t row;
    std::uint32_t begin, end;  // into metadata_lines
};

static_assert(sizeof(Piece) == 16 && sizeof(Lowered) == 24 && sizeof(Row) == 28 &&
              sizeof(RowMetadata) == 12);

template <typename T>
using ConstSpan = std::span<const T>;
template <typename T>
using Vector = std::vector<T>;

// The tables themselves, as the builder grows them (std::string, std::vector) or as a search
// reads them (views into the builder's tables or into a mapped index file).
template <typename Text, template <typename> typename Seq>
struct Tables {
    using Piece = memory_index_parts::Piece;
    using Lowered = memory_index_parts::Lowered;
    using Row = memory_index_parts::Row;
    using RowMetadata = memory_index_parts::RowMetadata;

    Text text;
    Text raw;
    Seq<std::uint8_t> starts;
    Seq<Lowered> lowered;
    Seq<Piece> names, rests, folders, libraries;  // each distinct text once
    // Each distinct line of the metadata texts once: vendors, authors, tags and products repeat
    // over many rows and are matched once per search. A line that is the bytes of a name (a
    // file often carries its own name there) is that name's text, kept and matched once.
    Seq<Piece> metadata;
    Seq<RowMetadata> row_metadata;
    // Per line, its id in `metadata`, or NAME_LINE and the id of the name it is; a line that is
    // the row's own name is none of them (Row::name_in_metadata says so).
    static constexpr std::uint32_t NAME_LINE = 0x80000000u;
    Seq<std::uint32_t> metadata_lines;
    // Per name: its place in the order of the lower-cased names by code point (their UTF-8
    // bytes), the same for names that lower-case alike.
    Seq<std::uint32_t> name_rank;
    Seq<Row> rows;
    // Per row, the first row with the same path and name (as texts: invalid UTF-8 as it
    // decodes); empty when every row's is its own.
    Seq<std::uint32_t> first_same;

    // The metadata of row `i`, or null.
    const RowMetadata* metadata_of(std::size_t i) const {
        const auto found =
            std::lower_bound(row_metadata.begin(), row_metadata.end(), i,
                             [](const RowMetadata& m, std::size_t row) { return m.row < row; });
        return found != row_metadata.end() && found->row == i ? &*found : nullptr;
    }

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

    // Adds a text's bytes (and, when lower-casing changes it, its stored bytes and word starts).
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

using BuiltTables = Tables<std::string, Vector>;
using TableViews = Tables<std::string_view, ConstSpan>;

}  // namespace memory_index_parts

// The tables a search reads, viewing either the tables a build made (held here) or a mapped
// index file (held here too).
struct MemoryIndex::Data : memory_index_parts::TableViews {
    std::unique_ptr<memory_index_parts::BuiltTables> built;
    std::unique_ptr<MappedFile> mapped;

    Data();
    ~Data();
    // Views the tables of `built`.
    void view_built();
};

}  // namespace tembrio
