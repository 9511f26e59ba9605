#pragma once

// The sound words of a query as evidence in the ranked view's relevance: the extra feature
// "sound_words" (relevance.h), worth (fitting words − contradicting words) / sound words of the
// query for a hit with an analysed preview, and 0 for one without (neither lifted nor pushed
// down). Its per-hit text is the tooltip's "听感：持续、低音".

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "listening/sound_features.h"
#include "search/relevance.h"

namespace tembrio {

inline const QString SOUND_WORDS_FEATURE = QStringLiteral("sound_words");

// The descriptors of an instrument by its stored path; nothing when it has no analysed preview.
using SoundLookup = std::function<std::optional<SoundDescriptors>(const QString& path)>;

// The feature for `query`; nothing when the query holds no sound word.
std::optional<ExtraFeature> sound_word_feature(const QString& query, SoundLookup lookup);

// Every analysed instrument's descriptors of the index at `db_path`, from the sound space the
// program holds for that index (shared_sound_space_store): read once, and again only after the
// database changed. Throws DatabaseError.
SoundLookup held_sound_lookup(const QString& db_path);

// The extra features of a ranked search of `query` over the index at `db_path`: the sound
// words' feature when the query has sound words (held_sound_lookup, asked only then). A table
// that cannot be read gives no feature rather than failing the search.
std::vector<ExtraFeature> sound_relevance_features(const QString& query, const QString& db_path);

}  // namespace tembrio
