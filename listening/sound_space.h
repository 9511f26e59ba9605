#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_database.h"
#include "listening/sound_features.h"

class QIODevice;

namespace tembrio {

// Every analysed preview as one compact array, for "which instruments sound like this one".
// Each vector entry is turned into its z-score over the whole space (so that an entry measured
// in seconds weighs as much as one in octaves) and kept as one signed byte (a sixteenth of a
// standard deviation, within +-7.9): SPACE_STRIDE bytes an instrument. The distance of two
// instruments is the L1 distance of their z-scores, summed over every entry. Beside the codes
// the space keeps each instrument's descriptors, for the sound words of a search.
inline constexpr int SPACE_STRIDE = 64;  // FEATURE_COUNT bytes, padded for whole SIMD steps
inline constexpr float SPACE_STEPS_PER_SD = 16.0f;
static_assert(FEATURE_COUNT <= SPACE_STRIDE);

using SoundCode = std::array<std::int8_t, SPACE_STRIDE>;

// What a space file was made from: the database (its absolute path) and the database's state
// then (MemoryIndexStore::database_state).
struct SoundSpaceSource {
    QString db_path;
    QByteArray db_state;
};

// Why a space file was not taken.
enum class SpaceFileCheck {
    taken,
    missing,       // no file, or it cannot be read
    other_format,  // not a space file, or one of another layout, analysis or vector length
    foreign,       // made from another database (another data folder's)
    stale,         // made from another state of this database (before a scan since)
    damaged,       // cut short, longer, a checksum or a table that does not hold
    disagrees,     // whole, but the codes of some instruments are not those their rows give
};

class SoundSpace {
public:
    struct Neighbour {
        std::size_t index = 0;
        float distance = 0;
    };

    // Adds one instrument (its stored path, UTF-8); finish() before any query.
    void add(std::string_view path, const SoundVector& vector,
             const SoundDescriptors& descriptors = {});
    // Computes the entries' means and spreads and the compact array; the raw vectors are freed.
    void finish();

    std::size_t size() const { return ends_.size(); }
    std::string_view path(std::size_t index) const {
        const std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(paths_).substr(start, ends_[index] - start);
    }
    // The index of the instrument at `path`; size() when it is not in the space.
    std::size_t find(std::string_view path) const;
    const SoundDescriptors& descriptors(std::size_t index) const { return descriptors_[index]; }

    // The `limit` nearest instruments to instrument `index`, nearest first (equal distances by
    // index), never the instrument itself.
    std::vector<Neighbour> nearest(std::size_t index, std::size_t limit) const;

    // The distance of two instruments of the space.
    float distance(std::size_t a, std::size_t b) const;

    // The code of instrument `index`, and the code this space gives `vector` (as finish() gave
    // its own instruments theirs).
    SoundCode code(std::size_t index) const;
    SoundCode code_of(const SoundVector& vector) const;

    // Bytes the compact array takes (the vectors, without the paths).
    std::size_t vector_bytes() const { return codes_.capacity(); }
    // Bytes the whole space takes: codes, descriptors, paths and their order.
    std::size_t bytes() const;

    // The space file: its format's name and version, the analysis and vector length, its
    // source, its size and a checksum of every byte after the header, then the tables, each
    // checked as it is read. read_from() gives an empty space, saying why in `check`, for
    // anything but a whole file made from `source`.
    bool write_to(QIODevice& device, const SoundSpaceSource& source) const;
    static SoundSpace read_from(QIODevice& device, const SoundSpaceSource& source,
                                SpaceFileCheck* check = nullptr);
    QByteArray to_bytes(const SoundSpaceSource& source) const;
    static SoundSpace from_bytes(const QByteArray& bytes, const SoundSpaceSource& source,
                                 SpaceFileCheck* check = nullptr);

private:
    std::string paths_;                          // every path, one after the other
    std::vector<std::uint32_t> ends_;            // where each path ends in paths_
    std::vector<float> raw_;                     // before finish(): FEATURE_COUNT an instrument
    std::vector<std::int8_t> codes_;             // after: SPACE_STRIDE an instrument
    std::vector<SoundDescriptors> descriptors_;  // one an instrument
    std::vector<std::uint32_t> by_path_;         // indexes sorted by path
    std::vector<double> mean_, spread_;          // of each entry, FEATURE_COUNT each
};

// Finds the instruments of a space by their paths as the search's hits hold them (UTF-16), in
// one probe of a hash table instead of a conversion and a binary search; keeps its space.
class SoundPathIndex {
public:
    explicit SoundPathIndex(std::shared_ptr<const SoundSpace> space);
    const SoundSpace& space() const { return *space_; }
    // The index of the instrument at `path`; space().size() when none.
    std::size_t find(QStringView path) const;

private:
    std::shared_ptr<const SoundSpace> space_;
    std::vector<std::uint32_t> slots_;  // index + 1 of an instrument, 0 when empty
    std::size_t mask_ = 0;
};

// The space of every analysed preview in the index at `db_path` (empty when none is): from the
// space file beside it (sound-space.bin) when that file was made from the database as it is now
// and a sample of its instruments have the codes their rows give; otherwise from sound_features,
// writing the file anew when nothing wrote the database meanwhile. `check` says what became of
// the file. Throws DatabaseError.
SoundSpace load_sound_space(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS,
                            SpaceFileCheck* check = nullptr);

// Writes the space file of the index at `db_path` from sound_features, replacing the file at
// once; true without reading the table when the file there holds the database as it is. False
// (and no new file) when it cannot be written or the database changed while it was read.
// Throws DatabaseError.
bool write_sound_space_file(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
QString sound_space_file_path(const QString& db_path);

}  // namespace tembrio
