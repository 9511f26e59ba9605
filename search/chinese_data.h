#pragma once

// Tables generated at build time from Debian's data packages (tools/chinese_data_builder.cpp):
// OpenCC's Traditional-to-Simplified phrases and characters, and the readings of single
// characters from Rime's luna_pinyin dictionary. UTF-8, in the order of their sources.

#include <cstddef>

namespace tembrio::chinese_data {

struct TextPair {
    const char* first;
    const char* second;
};

// Traditional phrase -> Simplified phrase.
extern const TextPair T2S_PHRASES[];
extern const std::size_t T2S_PHRASES_COUNT;
// Traditional character -> Simplified character (or short text).
extern const TextPair T2S_CHARACTERS[];
extern const std::size_t T2S_CHARACTERS_COUNT;
// Character -> its toneless readings, lower-case ASCII separated by spaces, most common first;
// "v" stands for ü.
extern const TextPair PINYIN[];
extern const std::size_t PINYIN_COUNT;

}  // namespace tembrio::chinese_data
