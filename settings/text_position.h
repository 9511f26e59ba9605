#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tembrio {

// A place in a text file, both counted from 1; the column counts characters (a UTF-8 lead
// byte starts one, continuation bytes do not), so a line of Chinese text is counted as the user
// sees it. "\n" ends a line; the "\r" of "\r\n" belongs to the line it ends.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;

    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The position of the byte at `offset` (0-based) in `bytes`; an offset at or past the end gives
// the position just after the last byte.
TextPosition text_position_at(std::string_view bytes, std::size_t offset);

// Where a JSON parser stops in `bytes`: the position of the last byte it read, which ends the
// token that made the text no JSON value. nullopt when `bytes` parse.
std::optional<TextPosition> json_error_position(std::string_view bytes);

}  // namespace tembrio
