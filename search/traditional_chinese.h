#pragma once

#include <QString>

namespace tembrio {

// Rewrites Traditional Chinese as Simplified with OpenCC's tables (compiled in at build time):
// at each place the longest Traditional phrase of the phrase table that starts there is
// replaced as a whole, else the character by its Simplified form; every other character stays
// as it is. Simplified Chinese, Latin text and everything else come back unchanged. A search
// text goes through this before its analysis, so "弦樂" searches as "弦乐".
QString to_simplified(const QString& text);

}  // namespace tembrio
