#pragma once

#include <QString>
#include <QStringList>

#include "search/dictionary.h"

namespace tembrio {

inline constexpr int MAX_SEARCH_HINTS = 3;

// What to try instead of a query that found nothing: at most MAX_SEARCH_HINTS presets and keys
// of `dictionary`, never the query itself. First the suggestions for the query as typed
// (suggest()), then the texts that share the most of its characters (a Chinese character, or a
// Latin word of two letters or more, which a key also shares when its English terms hold it),
// shorter first, presets before dictionary keys before the
// user's keys. Empty when nothing is near.
QStringList search_hints(const QString& query, const TermDictionary& dictionary);

}  // namespace tembrio
