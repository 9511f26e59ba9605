#pragma once

// The one platform unit of the command line's output: how bytes reach standard output and
// standard error, and whether they reach a terminal.

#include <string>
#include <string_view>

namespace tembrio::cli {

enum class StandardStream { out, err };

// Writes UTF-8 text to the stream. Redirected to a file or a pipe, the bytes are written as
// they are, on every platform (no line-break translation, no code page). A Windows console gets
// the same text as UTF-16, so it shows Chinese whatever its code page.
void write_utf8(StandardStream stream, std::string_view text);

// Hands what the C library holds for the stream to the system.
void flush_stream(StandardStream stream);

// Reads the next line of standard input into `line` as UTF-8, without its line feed; false at
// the end of the input. Redirected from a file or a pipe, the bytes are taken as they are; a
// Windows console is read as UTF-16, so it gives Chinese whatever its code page.
bool read_utf8_line(std::string& line);

// Whether the stream is an interactive terminal (a Windows console), where a progress line can
// be rewritten in place.
bool is_terminal(StandardStream stream);

}  // namespace tembrio::cli
