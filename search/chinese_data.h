#pragma once

// Tables generated at build time from Debian's data packages (tools/chinese_data_builder.cpp):
// OpenCC's Traditional-to-Simplified phrases and characters, and the readings of single
// characters from Rime's luna_pinyin dictionary. UTF-8, in the order of their sources (the
// characters' conversions in the order of the characters). The tables hold offsets into one
// array of texts, not pointers, so that a program's start has nothing of them to relocate.

#include <cstddef>

namespace tembrio::chinese_data {

// Every text of the tables, each ended by a NUL; the tables hold offsets into it.
extern const char TEXT[];

struct TextPair {
    unsigned first_at;
    unsigned second_at;
    const char* first() const { return TEXT + first_at; }
    const char* second() const { return TEXT + second_at; }
};

struct CharacterText {
    char32_t character;
    unsigned text_at;
    const char* text() const { return TEXT + text_at; }
};

// Traditional phrase -> Simplified phrase.
extern const TextPair T2S_PHRASES[];
extern const std::size_t T2S_PHRASES_COUNT;
// Traditional character -> Simplified character (or short text), in the order of the
// characters' code points, each character once (of the source's rows for one character, the
// last).
extern const CharacterText T2S_CHARACTERS[];
extern const std::size_t T2S_CHARACTERS_COUNT;
// Character -> its toneless readings, lower-case ASCII separated by spaces, most common first;
// "v" stands for ü.
extern const TextPair PINYIN[];
extern const std::size_t PINYIN_COUNT;

}  // namespace tembrio::chinese_data
