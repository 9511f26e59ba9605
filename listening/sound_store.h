#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/index_database.h"
#include "listening/sound_features.h"

struct sqlite3;

namespace tembrio {

// What the previews sound like, kept in a table of its own in the index database beside
// `sounds` (which it never touches):
//
//   sound_features: one row per indexed instrument whose preview the listening phase looked at,
//     keyed by the instrument's stored path: the preview's size and modification time when it
//     was analysed (so an unchanged preview is never opened again), whether it could be read
//     (1 analysed, 2 unreadable, with the reason), the vector (FEATURE_COUNT 32-bit floats,
//     little-endian) and the descriptors.
//   listening_schema: one row, the version of sound_features' layout and of the analysis that
//     filled it. A table of another version is dropped and made anew by the writer (every
//     preview is analysed again), and read as empty by the readers.
//
// Every function opens its own connection as index_database.h describes and throws
// DatabaseError. Version 3: previews analysed at 22.05 kHz, the channels' spectra averaged, 61
// entries scaled by the reference corpus's octiles.
inline constexpr int LISTENING_SCHEMA_VERSION = 3;

enum class SoundStatus { analysed = 1, unreadable = 2 };

struct StoredSoundState {
    std::int64_t size = -1;
    std::int64_t modified = -1;  // milliseconds since the epoch
    SoundStatus status = SoundStatus::analysed;
};

struct StoredSound {
    QString path;
    SoundVector vector{};
    SoundDescriptors descriptors;
};

// The analysed row of one instrument by its stored path; nothing when it has none (no preview,
// an unreadable one, not analysed yet, or no table of this version).
std::optional<StoredSound> read_sound_for_path(const QString& db_path, const QString& path,
                                               int busy_timeout_ms = BUSY_TIMEOUT_MS);

// Streams every analysed row: the path (UTF-8) and the vector, valid during the call only.
void visit_sound_vectors(const QString& db_path,
                         const std::function<void(std::string_view path, const SoundVector& vector,
                                                  const SoundDescriptors& descriptors)>& visit,
                         int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The analysed rows of the instruments at `paths` (stored paths, UTF-8), in their order: nothing
// for one without an analysed row. One connection for all of them.
std::vector<std::optional<StoredSound>> read_sounds_for_paths(
    const QString& db_path, const std::vector<std::string_view>& paths,
    int busy_timeout_ms = BUSY_TIMEOUT_MS);

// The writing side of the listening phase: one connection for the phase's whole run, writes in
// transactions the caller opens and commits.
class SoundWriter {
public:
    explicit SoundWriter(const QString& db_path, int busy_timeout_ms = BUSY_TIMEOUT_MS);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    // Keyed by stored path (UTF-8).
    std::unordered_map<std::string, StoredSoundState> read_states();

    void begin();
    void commit();  // also when nothing was written
    bool in_transaction() const;

    void put_analysed(std::string_view path, std::int64_t size, std::int64_t modified,
                      const SoundAnalysis& analysis);
    void put_unreadable(std::string_view path, std::int64_t size, std::int64_t modified,
                        std::string_view reason);
    void remove(std::string_view path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tembrio
