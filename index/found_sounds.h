#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/sound_entry.h"

namespace tembrio {

// What a scan's walk saw of an instrument file when it found it: its size and time of change
// (milliseconds since 1970, UTC), or that it was no plain file or could not be looked at. A row
// the walk did not find (one from the table, or from texts) was not looked at.
struct FoundStamp {
    static constexpr std::int64_t NOT_LOOKED_AT = -2;
    static constexpr std::int64_t NOT_A_FILE = -1;
    std::int64_t size = NOT_LOOKED_AT;
    std::int64_t modified = 0;
};

// The rows of table `sounds` a scan found (and keeps), held compactly for the replacement, the
// metadata and listening phases and the search index file alike: every text as UTF-8 (the bytes
// the table stores), a folder's text once for all its files, each library once, and a row's
// name as the first bytes of its file name where it is that (nearly always). A row costs its
// file name's bytes and 40 more (its stamp among them).
//
// A row's path is its folder text (everything up to and including the path's last separator, "/"
// or "\\"; empty when it has none) followed by its file part.
class FoundSounds {
public:
    FoundSounds();
    FoundSounds(std::initializer_list<SoundEntry> entries);
    explicit FoundSounds(const std::vector<SoundEntry>& entries);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // Lets go of every row and the memory they held.
    void clear();

    std::string_view name_utf8(std::size_t i) const;
    std::string_view folder_utf8(std::size_t i) const { return folder_text(rows_[i].folder); }
    std::string_view file_utf8(std::size_t i) const {
        return std::string_view(texts_.data() + rows_[i].text, rows_[i].file_size);
    }
    // The whole path into `out` (replacing what it held).
    void path_into(std::size_t i, std::string& out) const;
    std::string path_utf8(std::size_t i) const;
    bool library_is_null(std::size_t i) const { return rows_[i].library == NULL_LIBRARY; }
    // Empty for a null library.
    std::string_view library_utf8(std::size_t i) const { return library_text(rows_[i].library); }
    FoundStamp stamp(std::size_t i) const { return stamps_[i]; }
    // Rows with one folder id share their folder text (rows of one folder may still have several).
    std::uint32_t folder_id(std::size_t i) const { return rows_[i].folder; }

    QString name(std::size_t i) const;
    QString path(std::size_t i) const;
    QString library(std::size_t i) const;  // a null QString for a null library
    SoundEntry operator[](std::size_t i) const;
    SoundEntry back() const { return (*this)[size() - 1]; }
    std::vector<SoundEntry> entries() const;

    // A folder text for the rows added next; gives its id.
    std::uint32_t add_folder(std::string_view folder_utf8);
    // The id of a library text, added when new; a null QString gives the null library.
    std::uint32_t library_id(const QString& library);
    std::uint32_t library_id_utf8(std::string_view library_utf8, bool is_null);
    // A row in folder `folder` (an id add_folder gave) with the file part `file_utf8`, named
    // `name_utf8`, of library `library` (an id library_id gave).
    void add(std::uint32_t folder, std::string_view file_utf8, std::string_view name_utf8,
             std::uint32_t library, FoundStamp stamp = {});
    // A row from its three texts, as the table holds them.
    void add_row(std::string_view name_utf8, std::string_view path_utf8,
                 std::string_view library_utf8, bool library_is_null);
    void push_back(const SoundEntry& entry);
    // Row `i` of `other`, after the rows held.
    void append_row(const FoundSounds& other, std::size_t i);

    // The memory the rows hold, roughly, in bytes.
    std::size_t memory_bytes() const;

    friend bool operator==(const FoundSounds& a, const FoundSounds& b);
    friend bool operator==(const FoundSounds& a, const std::vector<SoundEntry>& b);

private:
    static constexpr std::uint32_t NULL_LIBRARY = 0;
    static constexpr std::uint32_t NAME_APART = 0x80000000u;  // the name follows the file part

    struct Row {
        std::uint64_t text;  // into texts_: the file part, then the name when kept apart
        std::uint32_t folder;
        std::uint32_t library;
        std::uint32_t file_size;
        std::uint32_t name_size;  // with NAME_APART when the name is not the file part's start
    };
    static_assert(sizeof(Row) == 24);

    std::string_view folder_text(std::uint32_t id) const {
        return std::string_view(folder_texts_.data() + folder_begin_[id],
                                std::size_t(folder_begin_[id + 1] - folder_begin_[id]));
    }
    std::string_view library_text(std::uint32_t id) const {
        return std::string_view(library_texts_.data() + library_begin_[id],
                                std::size_t(library_begin_[id + 1] - library_begin_[id]));
    }

    std::vector<Row> rows_;
    std::vector<FoundStamp> stamps_;  // by row
    std::string texts_;
    std::string folder_texts_;
    std::vector<std::uint64_t> folder_begin_;  // one more than the folders: where each ends
    std::string library_texts_;
    std::vector<std::uint64_t> library_begin_;  // as folder_begin_; library 0 is the null one
    std::unordered_map<std::string, std::uint32_t> library_ids_;
    QString last_library_;  // the library last asked for by library_id(), and its id
    std::uint32_t last_library_id_ = NULL_LIBRARY;
    std::uint32_t last_folder_ = 0;  // add_row: the folder of the row added last
};

// The rows of `entries` by the hash of their paths, asked for the row of a path without holding
// a copy of every path: a path is made again only for a row whose path has the same hash.
class FoundPaths {
public:
    // Over the first `count` rows of `entries` (all of them when it holds fewer).
    explicit FoundPaths(const FoundSounds& entries, std::size_t count = SIZE_MAX);
    static constexpr std::size_t NONE = SIZE_MAX;
    // The first row whose path is `path`, or NONE.
    std::size_t find(std::string_view path) const;
    bool contains(std::string_view path) const { return find(path) != NONE; }

private:
    static std::uint64_t hash(std::string_view path);
    const FoundSounds& entries_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_hash_;
    mutable std::string scratch_;
};

}  // namespace tembrio
