#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "listening/sound_features.h"

namespace tembrio {

// Where the descriptors divide sounds into named kinds. The decay and register thresholds
// were set on the FluidR3 rendering of the General MIDI programs and checked on two other
// soundfonts (tools/listening_corpus.py, docs/listening.md).
struct SoundThresholds {
    float percussive_decay_db_per_s = -4.7f;  // at or below: percussive
    float low_register_hz = 315.0f;           // below: low register
    float bright_centroid_hz = 2500.0f;        // at or above: bright
    float dark_centroid_hz = 1000.0f;          // at or below: dark
    float noisy_flatness_db = -15.0f;          // at or above: noisy
};
inline constexpr SoundThresholds SOUND_THRESHOLDS{};

struct SoundCharacter {
    bool percussive = false;  // otherwise sustained
    bool low = false;         // otherwise high
    bool bright = false;
    bool dark = false;  // neither bright nor dark: in between
    bool noisy = false;
};
SoundCharacter sound_character(const SoundDescriptors& descriptors,
                               const SoundThresholds& thresholds = SOUND_THRESHOLDS);

// Words of a query that speak of the sound rather than of a name: "短促"/"打击"/"拨奏"
// (percussive), "长音"/"持续"/"铺底" (sustained), "低音"/"低沉" (low), "高音"/"高亢" (high),
// "明亮"/"清脆" (bright), "暗"/"温暖"/"柔和" (dark).
enum class SoundWordKind { percussive, sustained, low, high, bright, dark };
struct SoundWord {
    QString text;  // as the query has it
    SoundWordKind kind;
};
// The sound words in `query`, in the order they appear, each once.
std::vector<SoundWord> sound_words_in(const QString& query);

// How an instrument's preview fits the sound words of a query: the words it fits and those it
// contradicts. An instrument without an analysed preview fits and contradicts none.
struct SoundWordFit {
    QStringList fitting;
    QStringList contradicting;
    bool empty() const { return fitting.isEmpty() && contradicting.isEmpty(); }
};
SoundWordFit fit_sound_words(const std::vector<SoundWord>& words,
                             const std::optional<SoundDescriptors>& descriptors,
                             const SoundThresholds& thresholds = SOUND_THRESHOLDS);

// The tooltip line of a fit: "听感：持续、低音"; empty when nothing fits.
QString sound_fit_text(const SoundWordFit& fit);

}  // namespace tembrio
