#pragma once

#include <QString>
#include <vector>

#include "search/dictionary.h"

namespace tembrio {

// Where a suggested text comes from. A text that several sources hold is suggested once, as
// the first of preset, dictionary, user.
enum class SuggestionSource { preset, dictionary, user };

QString suggestion_source_name(SuggestionSource source);  // "preset" / "dictionary" / "user"

struct Suggestion {
    QString text;
    SuggestionSource source = SuggestionSource::dictionary;
    bool operator==(const Suggestion&) const = default;
};

inline constexpr int MAX_SUGGESTIONS = 10;

// The presets, the keys of `dictionary` (the built-in table's and the user's new ones) that fit
// `typed`, best first, at most MAX_SUGGESTIONS. `typed` is trimmed, lower-cased and converted
// from Traditional to Simplified first, full-width letters and digits read as ASCII. A
// candidate fits when the typed text
//   - equals it, or its pinyin read in full ("guzheng", "gu zheng" for 古筝);
//   - begins it, or reads the whole of it with syllables cut short ("gz", "guzh" for 古筝);
//   - reads the beginning of it in pinyin, full or cut short ("gq" for 钢琴音色);
//   - occurs inside it.
// Pinyin is tried when the typed text, without spaces and apostrophes, is ASCII letters only;
// every syllable may be cut to its first letters, so "gq" is 古琴 and 钢琴. Within a kind of fit
// shorter candidates come first, then presets, dictionary keys and the user's keys, each in
// their table order. Empty for a text that is empty after trimming.
std::vector<Suggestion> suggest(const QString& typed, const TermDictionary& dictionary);

}  // namespace tembrio
