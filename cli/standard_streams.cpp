#include "cli/standard_streams.h"

#include <cstdio>

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include "common/windows_api.h"

#include <QString>
#include <algorithm>

namespace tembrio::cli {

namespace {

// The C library opens both streams in text mode, which writes every "\n" as "\r\n".
void use_binary_mode() {
    static const bool done = [] {
        std::fflush(stdout);
        std::fflush(stderr);
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        return true;
    }();
    (void)done;
}

void write_to_console(HANDLE console, std::string_view text) {
    const QString wide = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const wchar_t* next = reinterpret_cast<const wchar_t*>(wide.utf16());
    qsizetype left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD size = DWORD(std::min<qsizetype>(left, 1 << 14));
        if (!::WriteConsoleW(console, next, size, &written, nullptr) || written == 0) return;
        next += written;
        left -= qsizetype(written);
    }
}

}  // namespace

void write_utf8(StandardStream stream, std::string_view text) {
    std::FILE* file = stream == StandardStream::out ? stdout : stderr;
    const HANDLE handle =
        ::GetStdHandle(stream == StandardStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        std::fflush(file);  // what the C library holds comes first
        write_to_console(handle, text);
        return;
    }
    use_binary_mode();
    std::fwrite(text.data(), 1, text.size(), file);
}

bool is_terminal(StandardStream stream) {
    const HANDLE handle =
        ::GetStdHandle(stream == StandardStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace tembrio::cli

#else  // POSIX

#include <unistd.h>

namespace tembrio::cli {

bool is_terminal(StandardStream stream) {
    return isatty(stream == StandardStream::out ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

void write_utf8(StandardStream stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream == StandardStream::out ? stdout : stderr);
}

}  // namespace tembrio::cli

#endif
