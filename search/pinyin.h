#pragma once

#include <QStringList>

namespace tembrio {

// The toneless pinyin readings of one character, most common first, from Rime's luna_pinyin
// dictionary (compiled in at build time): lower-case ASCII, "v" for ü ("nv" for 女). Empty for a
// character with no reading (Latin letters, punctuation, rare characters).
const QStringList& pinyin_readings(char32_t c);

}  // namespace tembrio
