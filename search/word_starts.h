#pragma once

// Where words start in an instrument's texts, and the lower-case form that scoring matches in.
//
// A term whose first character is an ASCII letter or digit occurs only where a word starts: at
// the start of a text; after a character that is not an ASCII letter or digit (a space, "-",
// "_", ".", "\", "/", a Chinese character, ...); where a lower-case ASCII letter is followed by
// an upper-case one ("SynthPad" holds "pad"); and where an ASCII letter and a digit meet
// ("TR808" holds "808", "Vol2" holds "2"). The end of a term is not bound ("string" occurs in
// "Strings"), and every other term occurs anywhere. Word starts are decided on the stored text,
// before lower-casing, which would lose the case that marks "SynthPad".

#include <QString>
#include <QStringView>
#include <vector>

namespace tembrio {

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
inline bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
inline bool is_ascii_alnum(char32_t c) {
    return is_ascii_digit(c) || is_ascii_upper(c) || is_ascii_lower(c);
}

// True when a word starts at the stored character `c` that follows the stored character
// `previous` (any character that is no ASCII letter or digit, 0 say, at the start of a text).
inline bool starts_word(char32_t previous, char32_t c) {
    if (!is_ascii_alnum(previous)) return true;
    if (is_ascii_digit(c)) return !is_ascii_digit(previous);
    if (is_ascii_upper(c)) return is_ascii_digit(previous) || is_ascii_lower(previous);
    if (is_ascii_lower(c)) return is_ascii_digit(previous);
    return false;
}

// True when `term` may occur only where a word starts: its first character is an ASCII letter
// or digit.
inline bool bound_to_word_start(QStringView term) {
    return !term.isEmpty() && is_ascii_alnum(term.front().unicode());
}

// The Unicode lower-case mapping of one character: one character, or two for U+0130 (an "i"
// and a combining dot above). Lower-casing a text is this mapping of every character, and
// QString::toLower gives the same; the tests hold the two equal for every code point.
struct LowerChar {
    char32_t chars[2];
    int count;
};

inline LowerChar lower_char(char32_t c) {
    if (c < 0x80) return {{is_ascii_upper(c) ? c + ('a' - 'A') : c, 0}, 1};
    if (c == 0x130) return {{U'i', 0x307}, 2};
    return {{QChar::toLower(c), 0}, 1};
}

// Walks a stored text character by character and calls emit(character, word_start) for every
// character of its lower-case form; word_start is true for the first character of the form of
// a stored character at which a word starts, false otherwise. A lone surrogate stands for
// itself.
template <typename Emit>
void for_each_lowered(QStringView stored, Emit&& emit) {
    char32_t previous = 0;
    const qsizetype n = stored.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = stored[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && stored[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), stored[i + 1].unicode());
            ++i;
        }
        const LowerChar lowered = lower_char(c);
        emit(lowered.chars[0], starts_word(previous, c));
        if (lowered.count == 2) emit(lowered.chars[1], false);
        previous = c;
    }
}

// A lower-cased text with its word starts, one flag per UTF-16 code unit.
struct MarkedText {
    QString text;
    std::vector<bool> starts;
};

MarkedText lower_marking_starts(QStringView stored);

// `a`, a space, `b`: the word starts of each stay where they were, and `b` starts a word.
MarkedText join_marked(const MarkedText& a, const MarkedText& b);

// True when `term` occurs in `text`, at a word start where it is bound to one. The empty term
// occurs everywhere; a term holding a lone surrogate occurs nowhere (it is no text of
// characters).
bool occurs_at_word_start(const QString& term, const MarkedText& text);

// True when a surrogate code unit of `text` is not part of a pair.
bool holds_lone_surrogate(QStringView text);

}  // namespace tembrio
