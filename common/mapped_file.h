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

// What the file system says of a file without reading it: its size, its kind, and the time of
// its last change as the file system keeps it (no conversion to any time zone), in its own
// units (nanoseconds since 1970 on POSIX, 100-nanosecond ticks since 1601 on Windows).
// One call to the file system (stat, GetFileAttributesEx), following links.
struct FileStatus {
    std::int64_t size = -1;
    std::int64_t changed = 0;
    bool regular = false;  // a plain file (no folder, device, pipe...)
    bool operator==(const FileStatus&) const = default;

    // The time of change in milliseconds since 1970 (UTC), as QFileInfo::lastModified gives
    // it, without asking for any time zone.
    std::int64_t changed_ms() const;
};
// The status of the file at `path`; none when there is no such file (or it cannot be read).
std::optional<FileStatus> file_status(const QString& path);
// The same for a path in the system's own form (UTF-16 on Windows, bytes elsewhere).
#ifdef _WIN32
std::optional<FileStatus> native_status(const wchar_t* path);
#else
std::optional<FileStatus> native_status(const char* path);
#endif

}  // namespace tembrio
