/*
 * Packs sound rows into shared UTF-8 buffers and finds a row by its path. Each row keeps offsets
 * and ids: its file part and name lie in one text buffer, while folder and library texts lie in
 * buffers of their own, cut by lists of boundaries. Whole entries go through add_row(), which
 * splits the path, picks the folder and library ids and hands over to add(); callers that already
 * hold ids can call add() directly. FoundPaths sorts path hashes with row numbers and checks
 * candidates against the rows themselves, so the rows must outlive it.
 */
#include "index/found_sounds.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "common/utf8.h"

namespace tembrio {

namespace {

// The view borrows the array's bytes, so the array has to stay alive and unchanged while the view
// is used.
std::string_view view_of(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// Where the folder part of a path ends: after its last separator of either kind.
std::size_t folder_end(std::string_view path) {
    // For "a/b\c.wav" the last separator is at 3, so the folder is the first 4 bytes and the file
    // part is "c.wav".
    const std::size_t last = path.find_last_of("\\/");
    return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

FoundSounds::FoundSounds() { clear(); }

FoundSounds::FoundSounds(std::initializer_list<SoundEntry> entries) : FoundSounds() {
    for (const SoundEntry& entry : entries) push_back(entry);
}

FoundSounds::FoundSounds(const std::vector<SoundEntry>& entries) : FoundSounds() {
    for (const SoundEntry& entry : entries) push_back(entry);
}

void FoundSounds::clear() {
    rows_ = {};
    stamps_ = {};
    texts_ = {};
    folder_texts_ = {};
    // Text `id` runs from element `id` to element `id` + 1, so the list starts with one boundary
    // before there is any folder.
    folder_begin_ = {0};
    library_texts_ = {};
    library_begin_ = {0, 0};  // the null library, of no bytes
    library_ids_ = {};
    last_library_ = QString();
    last_library_id_ = NULL_LIBRARY;
    last_folder_ = 0;
}

std::string_view FoundSounds::name_utf8(std::size_t i) const {
    const Row& row = rows_[i];
    const std::uint32_t size = row.name_size & ~NAME_APART;
    // A name kept apart starts right after the file part; otherwise it shares the file part's
    // first bytes.
    const std::uint64_t begin = row.name_size & NAME_APART ? row.text + row.file_size : row.text;
    return std::string_view(texts_.data() + begin, size);
}

void FoundSounds::path_into(std::size_t i, std::string& out) const {
    const std::string_view folder = folder_utf8(i);
    const std::string_view file = file_utf8(i);
    out.resize(folder.size() + file.size());
    std::memcpy(out.data(), folder.data(), folder.size());
    std::memcpy(out.data() + folder.size(), file.data(), file.size());
}

std::string FoundSounds::path_utf8(std::size_t i) const {
    std::string path;
    path_into(i, path);
    return path;
}

QString FoundSounds::name(std::size_t i) const { return text_from_utf8(name_utf8(i)); }

QString FoundSounds::path(std::size_t i) const { return text_from_utf8(path_utf8(i)); }

QString FoundSounds::library(std::size_t i) const {
    if (library_is_null(i)) return QString();
    const std::string_view library = library_utf8(i);
    // Not null even when empty.
    return library.empty() ? QStringLiteral("") : text_from_utf8(library);
}

SoundEntry FoundSounds::operator[](std::size_t i) const { return {name(i), path(i), library(i)}; }

std::vector<SoundEntry> FoundSounds::entries() const {
    std::vector<SoundEntry> all;
    all.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) all.push_back((*this)[i]);
    return all;
}

std::uint32_t FoundSounds::add_folder(std::string_view folder_utf8) {
    folder_texts_.append(folder_utf8);
    folder_begin_.push_back(folder_texts_.size());
    // The first folder makes the list two boundaries long and so gets id 0. Equal texts are not
    // looked for here: adding one twice gives two ids.
    return std::uint32_t(folder_begin_.size() - 2);
}

std::uint32_t FoundSounds::library_id(const QString& library) {
    if (library.isNull()) return NULL_LIBRARY;
    // The id is checked first because Qt holds a null and an empty QString equal: without that, an
    // empty library asked for first would match the initial null last_library_ and come back as
    // the null library.
    if (last_library_id_ != NULL_LIBRARY && library == last_library_) return last_library_id_;
    const QByteArray bytes = library.toUtf8();
    last_library_id_ = library_id_utf8(view_of(bytes), false);
    last_library_ = library;
    return last_library_id_;
}

std::uint32_t FoundSounds::library_id_utf8(std::string_view library_utf8, bool is_null) {
    if (is_null) return NULL_LIBRARY;
    // The id offered is used only if the text is new. With the null library's two boundaries in
    // place, the first real library gets id 1.
    const auto [at, added] = library_ids_.try_emplace(std::string(library_utf8),
                                                      std::uint32_t(library_begin_.size() - 1));
    if (added) {
        library_texts_.append(library_utf8);
        library_begin_.push_back(library_texts_.size());
    }
    return at->second;
}

void FoundSounds::add(std::uint32_t folder, std::string_view file_utf8, std::string_view name_utf8,
                      std::uint32_t library, FoundStamp stamp) {
    // The top bit of name_size is the NAME_APART flag, so sizes must stay below it. The check
    // comes before texts_ or rows_ change, so a refused row leaves no bytes there.
    if (file_utf8.size() >= NAME_APART || name_utf8.size() >= NAME_APART) {
        throw std::length_error("a path too long to be indexed");
    }
    Row row{texts_.size(), folder, library, std::uint32_t(file_utf8.size()),
            std::uint32_t(name_utf8.size())};
    texts_.append(file_utf8);
    // File "kick.wav" with name "kick" stores 8 bytes and a name_size of 4. With name "Kick" it
    // stores 12, and the name is read from offset 8 of the row's text.
    if (!file_utf8.starts_with(name_utf8)) {
        row.name_size |= NAME_APART;
        texts_.append(name_utf8);
    }
    rows_.push_back(row);
    // Stamps are found by row number, so both vectors must grow together.
    stamps_.push_back(stamp);
}

void FoundSounds::add_row(std::string_view name_utf8, std::string_view path_utf8,
                          std::string_view library_utf8, bool library_is_null) {
    const std::size_t cut = folder_end(path_utf8);
    const std::string_view folder = path_utf8.substr(0, cut);
    // Rows come folder by folder: the folder of the row before is taken again.
    if (rows_.empty() || folder_text(last_folder_) != folder) last_folder_ = add_folder(folder);
    add(last_folder_, path_utf8.substr(cut), name_utf8,
        library_id_utf8(library_utf8, library_is_null));
}

void FoundSounds::push_back(const SoundEntry& entry) {
    const QByteArray name = entry.name.toUtf8();
    const QByteArray path = entry.path.toUtf8();
    const QByteArray library = entry.library.toUtf8();
    // Null is passed separately because a null and an empty library both turn into empty bytes.
    add_row(view_of(name), view_of(path), view_of(library), entry.library.isNull());
}

void FoundSounds::append_row(const FoundSounds& other, std::size_t i) {
    // With no rows there may be no folder yet, and folder_text() would read past the only
    // boundary.
    if (rows_.empty() || folder_text(last_folder_) != other.folder_utf8(i)) {
        last_folder_ = add_folder(other.folder_utf8(i));
    }
    // Ids belong to one FoundSounds, so folder and library are carried over by text and get ids
    // here; the stamp is copied as well.
    add(last_folder_, other.file_utf8(i), other.name_utf8(i),
        library_id_utf8(other.library_utf8(i), other.library_is_null(i)), other.stamp(i));
}

std::size_t FoundSounds::memory_bytes() const {
    // Counts reserved capacity rather than bytes in use; the library_ids_ map is left out.
    return rows_.capacity() * sizeof(Row) + stamps_.capacity() * sizeof(FoundStamp) +
           texts_.capacity() + folder_texts_.capacity() +
           folder_begin_.capacity() * sizeof(std::uint64_t) + library_texts_.capacity() +
           library_begin_.capacity() * sizeof(std::uint64_t);
}

bool operator==(const FoundSounds& a, const FoundSounds& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Texts are compared, not ids, since equal rows may have different folder ids. Stamps do
        // not count.
        if (a.name_utf8(i) != b.name_utf8(i) || a.folder_utf8(i) != b.folder_utf8(i) ||
            a.file_utf8(i) != b.file_utf8(i) || a.library_is_null(i) != b.library_is_null(i) ||
            a.library_utf8(i) != b.library_utf8(i)) {
            return false;
        }
    }
    return true;
}

bool operator==(const FoundSounds& a, const std::vector<SoundEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

FoundPaths::FoundPaths(const FoundSounds& entries, std::size_t count) : entries_(entries) {
    count = std::min(count, entries.size());
    by_hash_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        entries.path_into(i, scratch_);
        by_hash_.push_back({hash(scratch_), std::uint32_t(i)});
    }
    // Pairs sort by hash and then by row, which lets find() meet the lowest row first among equal
    // paths.
    std::sort(by_hash_.begin(), by_hash_.end());
}

std::size_t FoundPaths::find(std::string_view path) const {
    const std::uint64_t h = hash(path);
    // Row 0 is the smallest partner for `h`, so the search lands on the first pair with that hash.
    auto it = std::lower_bound(by_hash_.begin(), by_hash_.end(), std::pair{h, std::uint32_t(0)});
    for (; it != by_hash_.end() && it->first == h; ++it) {
        const std::string_view folder = entries_.folder_utf8(it->second);
        // Different paths may share a hash, so the bytes decide. The path is compared in two
        // pieces without being joined, and the folder test before substr() ensures that the cut
        // lies within `path`.
        if (path.size() == folder.size() + entries_.file_utf8(it->second).size() &&
            path.starts_with(folder) &&
            path.substr(folder.size()) == entries_.file_utf8(it->second)) {
            return it->second;
        }
    }
    return NONE;
}

std::uint64_t FoundPaths::hash(std::string_view path) {
    // std::hash may give other values in another run of the program, so these hashes are only good
    // in memory.
    return std::hash<std::string_view>()(path);
}

}  // namespace tembrio
