/*
 * Carries UTF-8 text to and from the standard streams, with one implementation for Windows and one
 * for POSIX. On Windows, reading and writing first ask GetConsoleMode whether the handle is a
 * console. A console is served in UTF-16 through the console API, anything else through the C
 * library with the stream in binary mode. On POSIX the bytes pass through the C library unchanged,
 * and text written that way may wait in its buffer until flush_stream.
 */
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
    // The static initialiser runs once, on the first redirected write. Both streams are flushed
    // before the switch, so text already buffered still goes out under the mode it was written
    // for.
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
        // A call may take fewer units than offered, so the loop advances by the count reported.
        // Stopping on zero units keeps it from looping forever. With full writes, 40000 units go
        // out as 16384, 16384 and 7232.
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

void flush_stream(StandardStream stream) { std::fflush(stream == StandardStream::out ? stdout : stderr); }

bool read_utf8_line(std::string& line) {
    line.clear();
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode)) {
        std::u16string units;
        for (;;) {
            wchar_t unit = 0;
            DWORD read = 0;
            if (!::ReadConsoleW(input, &unit, 1, &read, nullptr) || read == 0) {
                // Input that ends after some units still yields them as a last line; false is
                // returned only when nothing was read.
                if (units.empty()) return false;
                break;
            }
            if (unit == L'\n') break;
            if (unit == 0x1A && units.empty()) return false;  // Ctrl+Z ends the input
            units.push_back(char16_t(unit));
        }
        line = QString::fromStdU16String(units).toStdString();
        return true;
    }
    // In text mode the C library would turn "\r\n" into "\n" and take a Ctrl+Z byte as the end of
    // the input.
    static const bool binary = [] {
        _setmode(_fileno(stdin), _O_BINARY);
        return true;
    }();
    (void)binary;
    // An int, not a char: fgetc gives bytes as 0..255 and EOF as a negative value, so a 0xFF byte
    // is not mistaken for the end.
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') return true;
        line.push_back(char(c));
    }
    return any;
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

void flush_stream(StandardStream stream) { std::fflush(stream == StandardStream::out ? stdout : stderr); }

bool read_utf8_line(std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') return true;
        line.push_back(char(c));
    }
    // True for a last line without a line feed: "a\nb" gives "a", then "b", then false. An empty
    // line is true with `line` empty.
    return any;
}

bool is_terminal(StandardStream stream) {
    return isatty(stream == StandardStream::out ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

void write_utf8(StandardStream stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream == StandardStream::out ? stdout : stderr);
}

}  // namespace tembrio::cli

#endif
