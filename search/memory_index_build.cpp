// The build of a MemoryIndex: every row read once, each distinct text stored once.
#include <QFile>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/mapped_file.h"
#include "common/utf8.h"
#include "index/index_database.h"
#include "search/index_search.h"
#include "search/memory_index.h"
#include "search/memory_index_data.h"

namespace tembrio {

using namespace memory_index_parts;

namespace {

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

MemoryIndex::Data::Data() = default;
MemoryIndex::Data::~Data() = default;

void MemoryIndex::Data::view_built() {
    const BuiltTables& b = *built;
    text = b.text;
    raw = b.raw;
    starts = b.starts;
    lowered = b.lowered;
    names = b.names;
    rests = b.rests;
    folders = b.folders;
    libraries = b.libraries;
    metadata = b.metadata;
    row_metadata = b.row_metadata;
    metadata_lines = b.metadata_lines;
    name_rank = b.name_rank;
    rows = b.rows;
    first_same = b.first_same;
}

MemoryIndex::MemoryIndex() : d_(std::make_unique<Data>()) {}

MemoryIndex::~MemoryIndex() = default;

std::size_t MemoryIndex::size() const { return d_->rows.size(); }

std::size_t MemoryIndex::memory_bytes() const {
    const Data& d = *d_;
    return d.text.size() + d.raw.size() + d.starts.size_bytes() + d.lowered.size_bytes() +
           d.names.size_bytes() + d.rests.size_bytes() + d.folders.size_bytes() +
           d.libraries.size_bytes() + d.metadata.size_bytes() + d.name_rank.size_bytes() +
           d.rows.size_bytes() + d.row_metadata.size_bytes() + d.metadata_lines.size_bytes() +
           d.first_same.size_bytes();
}

bool MemoryIndex::mapped() const { return d_->mapped != nullptr; }

std::shared_ptr<const MemoryIndex> MemoryIndex::load(const QString& db_path) {
    const MetadataTexts metadata = MetadataTexts::read(db_path);
    return build([&](const RowSink& add) {
        visit_sound_rows(db_path,
                         [&](const SoundRowView& row) { add(row, metadata.find(row.path)); });
    });
}

std::shared_ptr<const MemoryIndex> MemoryIndex::from_found(const FoundSounds& rows,
                                                           const MetadataTexts& metadata) {
    return build([&](const RowSink& add) {
        std::string path;
        SoundRowView row;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows.path_into(i, path);
            row.name = rows.name_utf8(i);
            row.path = path;
            row.library_is_null = rows.library_is_null(i);
            row.library = rows.library_utf8(i);
            add(row, metadata.find(path));
        }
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
    index->d_->built = std::make_unique<BuiltTables>();
    BuiltTables& d = *index->d_->built;
    // Each distinct text once, looked up by its bytes; a text equal to the previous row's
    // (rows come folder by folder, library by library) is taken without a look-up.
    struct Interned {
        TextIds ids;
        std::uint32_t last_id = NONE;
    };
    const auto intern = [&](Interned& in, std::vector<Piece>& pieces, std::string_view stored) {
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
            return code & BuiltTables::NAME_LINE ? name_of(code & ~BuiltTables::NAME_LINE)
                                                 : d.stored(d.metadata[code]);
        };
        Interned& in = metadata_ids;
        if (in.last_id != NONE && stored_of(in.last_id) == line) return in.last_id;
        in.last_id = in.ids.find_or_add(line, stored_of, [&] {
            const std::uint32_t name = name_ids.ids.find(line, name_of);
            if (name != NONE) return BuiltTables::NAME_LINE | name;
            d.metadata.push_back(d.add_piece(line));
            return std::uint32_t(d.metadata.size() - 1);
        });
        return in.last_id;
    };
    std::vector<std::uint32_t> rest_of_name;
    source([&](const SoundRowView& row, std::string_view metadata) {
        Row r{};
        r.name = intern(name_ids, d.names, row.name);
        if (!metadata.empty()) {
            // Line by line: a term never counts across a line break.
            RowMetadata m;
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
                    r.flags |= Row::NAME_IN_METADATA;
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
        const Piece& name = d.names[r.name];
        const Piece& rest = d.rests[r.rest];
        r.name_size = name.size;
        if (d.repeats(name, rest)) r.flags |= Row::REST_REPEATS_NAME;
        r.suffix_size = NO_SUFFIX;
        if (r.rest_repeats_name() && rest.size - name.size <= SUFFIX_CAPACITY) {
            r.suffix_size = std::uint8_t(rest.size - name.size);
            std::memcpy(r.suffix, d.text.data() + rest.begin + name.size, r.suffix_size);
        }
        d.rows.push_back(r);
    });
    // Each name's place among the lower-cased names (equal for equal ones), for the sort.
    const auto lower_less = [&](std::uint32_t a, std::uint32_t b) {
        const Piece& x = d.names[a];
        const Piece& y = d.names[b];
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
        const Piece& name = d.names[i];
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
    index->d_->view_built();
    return index;
}

}  // namespace tembrio
