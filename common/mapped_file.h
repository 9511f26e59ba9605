#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tembrio {

// A file mapped read-only into memory for as long as the object lives. The bytes are the
// file's as they were when it was opened; the file itself may be deleted meanwhile (on Windows
// it can then be neither deleted nor replaced until the mapping is gone).
class MappedFile {
public:
    // Maps the whole file; null when it cannot be opened or mapped. An empty file maps to no
    // bytes.
    static std::unique_ptr<MappedFile> open(const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    MappedFile() = default;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::intptr_t handle_ = -1;  // the open file (POSIX) or its mapping object (Windows)
};

// What the file system says of a file without reading it: its size and the time of its last
// change as the file system keeps it (no conversion to any time zone), in its own units
// (nanoseconds since 1970 on POSIX, 100-nanosecond ticks since 1601 on Windows).
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `path`; none when there is no such file (or it cannot be read).
std::optional<FileStamp> file_stamp(const QString& path);

}  // namespace tembrio
