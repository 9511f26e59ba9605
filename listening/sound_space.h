#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_database.h"
#include "listening/sound_features.h"

namespace tembrio {

// Every analysed preview as one compact array, for "which instruments sound like this one".
// Each vector entry is turned into its z-score over the whole space (so that an entry measured
// in seconds weighs as much as one in octaves) and kept as one signed byte (a sixteenth of a
// standard deviation, within +-7.9): SPACE_STRIDE bytes an instrument. The distance of two
// instruments is the L1 distance of their z-scores, summed over every entry.
inline constexpr int SPACE_STRIDE = 64;  // FEATURE_COUNT bytes, padded for whole SIMD steps
inline constexpr float SPACE_STEPS_PER_SD = 16.0f;

class SoundSpace {
public:
    struct Neighbour {
        std::size_t index = 0;
        float distance = 0;
    };

    // Adds one instrument (its stored path, UTF-8); finish() before any query.
    void add(std::string_view path, const SoundVector& vector);
    // Computes the entries' means and spreads and the compact array; the raw vectors are freed.
    void finish();

    std::size_t size() const { return paths_.size(); }
    const std::string& path(std::size_t index) const { return paths_[index]; }
    // The index of the instrument at `path`; size() when it is not in the space.
    std::size_t find(std::string_view path) const;

    // The `limit` nearest instruments to instrument `index`, nearest first (equal distances by
    // index), never the instrument itself.
    std::vector<Neighbour> nearest(std::size_t index, std::size_t limit) const;

    // The distance of two instruments of the space.
    float distance(std::size_t a, std::size_t b) const;

    // Bytes the compact array takes (the vectors, without the paths).
    std::size_t vector_bytes() const { return codes_.capacity(); }

private:
    std::vector<std::string> paths_;
    std::vector<float> raw_;            // before finish(): FEATURE_COUNT an instrument
    std::vector<std::int8_t> codes_;    // after: SPACE_STRIDE an instrument
    std::vector<std::size_t> by_path_;  // indexes sorted by path
};

// The space of every analysed preview in the index at `db_path` (empty when none is). Throws
// DatabaseError.
SoundSpace load_sound_space(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);

}  // namespace tembrio
