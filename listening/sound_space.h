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

    std::size_t size() const { return ends_.size(); }
    std::string_view path(std::size_t index) const {
        const std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(paths_).substr(start, ends_[index] - start);
    }
    // The index of the instrument at `path`; size() when it is not in the space.
    std::size_t find(std::string_view path) const;

    // The `limit` nearest instruments to instrument `index`, nearest first (equal distances by
    // index), never the instrument itself.
    std::vector<Neighbour> nearest(std::size_t index, std::size_t limit) const;

    // The distance of two instruments of the space.
    float distance(std::size_t a, std::size_t b) const;

    // Bytes the compact array takes (the vectors, without the paths).
    std::size_t vector_bytes() const { return codes_.capacity(); }

    // The space as bytes (its codes, paths and path order, after `state`), and back; an empty
    // space when `bytes` is not such a text or was written for another state.
    QByteArray to_bytes(const QByteArray& state) const;
    static SoundSpace from_bytes(const QByteArray& bytes, const QByteArray& state);

private:
    std::string paths_;                 // every path, one after the other
    std::vector<std::uint32_t> ends_;   // where each path ends in paths_
    std::vector<float> raw_;            // before finish(): FEATURE_COUNT an instrument
    std::vector<std::int8_t> codes_;    // after: SPACE_STRIDE an instrument
    std::vector<std::size_t> by_path_;  // indexes sorted by path
};

// The space of every analysed preview in the index at `db_path` (empty when none is): from the
// space file the last listening phase wrote beside it (sound-space.bin) while the database is as
// it was then, otherwise from sound_features. Throws DatabaseError.
SoundSpace load_sound_space(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);

// Writes the space file of the index at `db_path` from sound_features, replacing the file at
// once; false (and no file) when it cannot be written. Throws DatabaseError.
bool write_sound_space_file(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
QString sound_space_file_path(const QString& db_path);

}  // namespace tembrio
