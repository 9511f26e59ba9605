// The memory index as a file: its tables as they lie in memory, each at an offset named in the
// header, so that an opened file is searched in place. Nothing in a file is trusted before it
// has been checked: its header (format, size, source), a checksum of every byte after it, and
// every id and offset the search follows.
#include <QSaveFile>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "common/checksum.h"
#include "common/mapped_file.h"
#include "search/memory_index.h"
#include "search/memory_index_data.h"

namespace tembrio {

using namespace memory_index_parts;

namespace {

// Raised whenever the layout of a table or the meaning of a field changes.
constexpr std::uint32_t FILE_VERSION = 1;
// Eight bytes with no terminating null, so it is copied and compared by `sizeof MAGIC`, never as a
// C string.
constexpr char MAGIC[8] = {'T', 'M', 'B', 'R', 'I', 'N', 'D', 'X'};
// Stored as a native integer: a machine of the other byte order reads it as 0x04030201, and
// open_file then answers other_version.
constexpr std::uint32_t BYTE_ORDER_MARK = 0x01020304u;

// The order here is the order of the sections in the file. write_file lays them out by this index
// and open_file requires each to begin where the one before it ends, so a new, moved or removed
// entry changes the format.
enum Section : std::size_t {
    DB_PATH,
    DB_STATE,
    TEXT,
    RAW,
    STARTS,
    LOWERED,
    NAMES,
    RESTS,
    FOLDERS,
    LIBRARIES,
    METADATA,
    ROW_METADATA,
    METADATA_LINES,
    NAME_RANK,
    ROWS,
    FIRST_SAME,
    SECTION_COUNT
};

struct SectionPlace {
    std::uint64_t offset;  // from the file's start, a multiple of 8
    std::uint64_t size;    // in bytes
};

struct FileHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t byte_order;
    std::uint32_t record_sizes[4];  // Piece, Lowered, Row, RowMetadata
    std::uint64_t file_size;
    std::uint64_t checksum;  // of every byte after the header
    SectionPlace sections[SECTION_COUNT];
};
// The first section begins right after the header, so this keeps it, and with the padding each
// later one, at a multiple of 8. The mapped records are read in place, and Piece and Lowered hold
// 64-bit fields.
static_assert(sizeof(FileHeader) % 8 == 0);

constexpr std::uint32_t RECORD_SIZES[4] = {sizeof(Piece), sizeof(Lowered), sizeof(Row),
                                           sizeof(RowMetadata)};

// Rounds up to a multiple of 8: 13 gives 16, 16 stays 16, 0 stays 0.
std::uint64_t padded(std::uint64_t size) { return (size + 7) / 8 * 8; }

// The spans own nothing: the table or text must outlive them.
template <typename T>
std::span<const unsigned char> bytes_of(std::span<const T> table) {
    return {reinterpret_cast<const unsigned char*>(table.data()), table.size_bytes()};
}
std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Whether every id and offset a search follows lies inside the tables.
bool tables_hold(const TableViews& d) {
    const auto piece_holds = [&](const Piece& p) {
        // Comparing `begin` first keeps the subtraction from wrapping, and no sum is formed that
        // could overflow. With 12 bytes of text, a piece at 10 of size 5 fails, as 5 > 2.
        if (p.begin > d.text.size() || p.size > d.text.size() - p.begin) return false;
        if (p.lowered == NONE) return true;
        if (p.lowered >= d.lowered.size()) return false;
        const Lowered& l = d.lowered[p.lowered];
        // `starts` has one entry per matched byte, so it is bounded by the piece's size; `raw` is
        // bounded by raw_size, which can differ when lower-casing changes the length.
        return l.raw_begin <= d.raw.size() && l.raw_size <= d.raw.size() - l.raw_begin &&
               l.starts_begin <= d.starts.size() && p.size <= d.starts.size() - l.starts_begin;
    };
    for (const auto* pieces : {&d.names, &d.rests, &d.folders, &d.libraries, &d.metadata}) {
        for (const Piece& p : *pieces) {
            if (!piece_holds(p)) return false;
        }
    }
    if (d.name_rank.size() != d.names.size()) return false;
    for (const Row& r : d.rows) {
        if (r.name >= d.names.size() || r.rest >= d.rests.size() || r.folder >= d.folders.size() ||
            r.library >= d.libraries.size()) {
            return false;
        }
        const Piece& name = d.names[r.name];
        const Piece& rest = d.rests[r.rest];
        if (r.name_size != name.size) return false;
        // match_row reads the file part on from the name's length and takes the difference of the
        // two sizes, which would wrap if the rest were shorter.
        if (r.rest_repeats_name() && rest.size < name.size) return false;
        // With a suffix held in the row, match_row takes the rest's size as name_size +
        // suffix_size without looking at its piece, so the two must agree: a name of 5 bytes and a
        // suffix of 4 need a rest of 9. The sum is taken in 64 bits so that it can't wrap.
        if (r.suffix_size != NO_SUFFIX &&
            (!r.rest_repeats_name() || r.suffix_size > SUFFIX_CAPACITY ||
             std::uint64_t(r.name_size) + r.suffix_size != rest.size)) {
            return false;
        }
    }
    std::uint64_t next_row = 0;
    std::uint64_t next_line = 0;
    for (const RowMetadata& m : d.row_metadata) {
        if (m.row < next_row || m.row >= d.rows.size() || m.begin != next_line || m.end < m.begin ||
            m.end > d.metadata_lines.size()) {
            return false;
        }
        next_row = std::uint64_t(m.row) + 1;
        next_line = m.end;
    }
    for (const std::uint32_t line : d.metadata_lines) {
        if (line & TableViews::NAME_LINE) {
            if ((line & ~TableViews::NAME_LINE) >= d.names.size()) return false;
        } else if (line >= d.metadata.size()) {
            return false;
        }
    }
    // An empty table is valid and means that no row repeats another; otherwise there must be one
    // entry per row.
    if (!d.first_same.empty()) {
        if (d.first_same.size() != d.rows.size()) return false;
        for (const std::uint32_t row : d.first_same) {
            if (row >= d.rows.size()) return false;
        }
    }
    return true;
}

}  // namespace

// Writes the header, the padded sections, then the header again with the checksum. QSaveFile puts
// the file in place only at commit, so each early return leaves whatever stood at `path`
// untouched.
bool MemoryIndex::write_file(const QString& path, const FileSource& source) const {
    const Data& d = *d_;
    // Kept in a local because `parts` only views its bytes until they are written.
    const QByteArray db_path = source.db_path.toUtf8();
    std::array<std::span<const unsigned char>, SECTION_COUNT> parts;
    parts[DB_PATH] = bytes_of(std::string_view(db_path.constData(), std::size_t(db_path.size())));
    parts[DB_STATE] = bytes_of(
        std::string_view(source.db_state.constData(), std::size_t(source.db_state.size())));
    parts[TEXT] = bytes_of(d.text);
    parts[RAW] = bytes_of(d.raw);
    parts[STARTS] = bytes_of(d.starts);
    parts[LOWERED] = bytes_of(d.lowered);
    parts[NAMES] = bytes_of(d.names);
    parts[RESTS] = bytes_of(d.rests);
    parts[FOLDERS] = bytes_of(d.folders);
    parts[LIBRARIES] = bytes_of(d.libraries);
    parts[METADATA] = bytes_of(d.metadata);
    parts[ROW_METADATA] = bytes_of(d.row_metadata);
    parts[METADATA_LINES] = bytes_of(d.metadata_lines);
    parts[NAME_RANK] = bytes_of(d.name_rank);
    parts[ROWS] = bytes_of(d.rows);
    parts[FIRST_SAME] = bytes_of(d.first_same);

    FileHeader header{};
    std::memcpy(header.magic, MAGIC, sizeof MAGIC);
    header.version = FILE_VERSION;
    header.byte_order = BYTE_ORDER_MARK;
    std::memcpy(header.record_sizes, RECORD_SIZES, sizeof RECORD_SIZES);
    std::uint64_t offset = sizeof(FileHeader);
    for (std::size_t s = 0; s < SECTION_COUNT; ++s) {
        // The recorded size is the unpadded one, while the next offset counts the padding: a
        // section of 13 bytes at offset 400 is followed by one at 416.
        header.sections[s] = {offset, parts[s].size()};
        offset += padded(parts[s].size());
    }
    header.file_size = offset;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Readable only by its owner, as the database it repeats.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Checksum checksum;
    const auto write = [&](const unsigned char* bytes, std::size_t size) {
        return file.write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size);
    };
    // Holds the place with a checksum of zero; the real value is known only once the sections have
    // been read through.
    if (!write(reinterpret_cast<const unsigned char*>(&header), sizeof header)) return false;
    constexpr unsigned char ZEROS[8] = {};
    for (const std::span<const unsigned char> part : parts) {
        // Written in pieces of at most 64 MiB (a single write of more may fail on Windows).
        for (std::size_t at = 0; at < part.size();) {
            // A part of 150 MiB goes out as 64, 64 and 22 MiB; an empty part skips the loop.
            const std::size_t n = std::min<std::size_t>(part.size() - at, std::size_t(64) << 20);
            if (!write(part.data() + at, n)) return false;
            at += n;
        }
        const std::size_t pad = std::size_t(padded(part.size()) - part.size());
        if (!write(ZEROS, pad)) return false;
        // The checksum reads the bytes in the words the file holds them in.
        checksum.add_padded(part.data(), part.size());
    }
    header.checksum = checksum.value();
    // The header has a fixed size, so writing it again replaces exactly the bytes of the first
    // one.
    if (!file.seek(0)) return false;
    if (!write(reinterpret_cast<const unsigned char*>(&header), sizeof header)) return false;
    return file.commit();
}

// Returns null unless all checks pass, with the reason in `check` when it is given. The order
// matters: the header's fields are checked before its offsets are used, the source before the
// checksum, which has to read the whole file, and the ids last, once the tables are in view.
std::shared_ptr<const MemoryIndex> MemoryIndex::open_file(const QString& path,
                                                          const FileSource& expected,
                                                          FileCheck* check) {
    FileCheck ignored;
    FileCheck& found = check != nullptr ? *check : ignored;
    std::unique_ptr<MappedFile> mapped = MappedFile::open(path);
    if (!mapped) {
        found = FileCheck::missing;
        return nullptr;
    }
    FileHeader header;
    // A file too short for the header counts as truncated if it begins with the magic or can't
    // even hold it; with other leading bytes it is damaged.
    if (mapped->size() < sizeof header) {
        found =
            mapped->size() < sizeof MAGIC || std::memcmp(mapped->data(), MAGIC, sizeof MAGIC) == 0
                ? FileCheck::truncated
                : FileCheck::damaged;
        return nullptr;
    }
    std::memcpy(&header, mapped->data(), sizeof header);
    if (std::memcmp(header.magic, MAGIC, sizeof MAGIC) != 0) {
        found = FileCheck::damaged;
        return nullptr;
    }
    if (header.version != FILE_VERSION || header.byte_order != BYTE_ORDER_MARK ||
        std::memcmp(header.record_sizes, RECORD_SIZES, sizeof RECORD_SIZES) != 0) {
        found = FileCheck::other_version;
        return nullptr;
    }
    if (header.file_size != mapped->size()) {
        // Fewer bytes than the header states means the end is lacking; more means something else
        // is wrong.
        found = header.file_size > mapped->size() ? FileCheck::truncated : FileCheck::damaged;
        return nullptr;
    }
    std::uint64_t next = sizeof header;
    for (const SectionPlace& place : header.sections) {
        // Sections must follow each other without gap or overlap. The offset is compared first, so
        // the size is then measured against what is left of the file from there.
        if (place.offset != next || place.size > header.file_size - place.offset) {
            found = FileCheck::damaged;
            return nullptr;
        }
        next = place.offset + padded(place.size);
    }
    // `next` is a multiple of 8 throughout, so this also refuses a file whose size is not one.
    if (next != header.file_size) {
        found = FileCheck::damaged;
        return nullptr;
    }
    const auto text_of = [&](Section s) {
        return std::string_view(
            reinterpret_cast<const char*>(mapped->data()) + header.sections[s].offset,
            std::size_t(header.sections[s].size));
    };
    const QByteArray db_path = expected.db_path.toUtf8();
    if (text_of(DB_PATH) != std::string_view(db_path.constData(), std::size_t(db_path.size()))) {
        found = FileCheck::foreign;
        return nullptr;
    }
    // The path matched, so this is the right database in another state: stale, not foreign.
    if (text_of(DB_STATE) !=
        std::string_view(expected.db_state.constData(), std::size_t(expected.db_state.size()))) {
        found = FileCheck::stale;
        return nullptr;
    }
    Checksum checksum;
    // Runs over all sections in one go, padding included, where write_file added them one by one
    // with add_padded.
    checksum.add(mapped->data() + sizeof header, std::size_t(header.file_size - sizeof header));
    if (checksum.value() != header.checksum) {
        found = FileCheck::damaged;
        return nullptr;
    }

    std::shared_ptr<MemoryIndex> index(new MemoryIndex());
    Data& d = *index->d_;
    bool whole_records = true;
    const auto table = [&]<typename T>(Section s, std::span<const T>& out) {
        const SectionPlace& place = header.sections[s];
        // A size that is no multiple of the record's is only noted here and refused after all
        // tables are set: 40 bytes of Piece would view 2 records and leave 8 over.
        if (place.size % sizeof(T) != 0) whole_records = false;
        out = std::span<const T>(reinterpret_cast<const T*>(mapped->data() + place.offset),
                                 std::size_t(place.size / sizeof(T)));
    };
    d.text = text_of(TEXT);
    d.raw = text_of(RAW);
    table(STARTS, d.starts);
    table(LOWERED, d.lowered);
    table(NAMES, d.names);
    table(RESTS, d.rests);
    table(FOLDERS, d.folders);
    table(LIBRARIES, d.libraries);
    table(METADATA, d.metadata);
    table(ROW_METADATA, d.row_metadata);
    table(METADATA_LINES, d.metadata_lines);
    table(NAME_RANK, d.name_rank);
    table(ROWS, d.rows);
    table(FIRST_SAME, d.first_same);
    // Row numbers are held in 32 bits with NONE kept apart from them, so the count must stay below
    // it. tables_hold comes last because it reads the views just set.
    if (!whole_records || d.rows.size() >= NONE || !tables_hold(d)) {
        found = FileCheck::damaged;
        return nullptr;
    }
    // The views point into the mapping, so the index must own it. Moving the pointer leaves the
    // MappedFile object where it is, and the views stay valid.
    d.mapped = std::move(mapped);
    found = FileCheck::opened;
    return index;
}

}  // namespace tembrio
