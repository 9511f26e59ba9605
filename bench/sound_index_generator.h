#pragma once

// A realistic index for the search benchmarks: library folders below a few scan folders,
// instruments named from real instrument, articulation and mood words (some in Chinese), paths
// built the way the scan builds them (scan folder, library folder, sub-folders, file name).
// The same count always gives the same entries.

#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "index/metadata_store.h"
#include "index/sound_entry.h"

namespace tembrio::bench {

namespace generator_detail {

struct Family {
    const char* name;                        // part of the library names
    std::vector<const char*> instruments;    // what its instruments are
    std::vector<const char*> articulations;  // how they are played
};

inline const std::vector<Family>& families() {
    static const std::vector<Family> all = {
        {"Strings",
         {"Violins", "Violins 1", "Violins 2", "Violas", "Cellos", "Basses", "Violin", "Viola",
          "Cello", "Contrabass", "Strings Ensemble", "Chamber Strings", "Solo Violin"},
         {"Legato", "Staccato", "Spiccato", "Pizzicato", "Tremolo", "Sustain", "Marcato",
          "Col Legno", "Harmonics", "Trills", "Sul Ponticello", "Flautando", "Portato", "Détaché",
          "Runs", "Swells", "Long", "Short"}},
        {"Brass",
         {"Horns", "Horn", "Trumpets", "Trumpet", "Trombones", "Bass Trombone", "Tuba",
          "Brass Ensemble", "Low Brass"},
         {"Legato", "Staccato", "Marcato", "Sustain", "Swells", "Rips", "Falls", "Stabs",
          "Sforzando", "Cuivré", "Long", "Short"}},
        {"Woodwinds",
         {"Flute", "Flutes", "Piccolo", "Oboe", "Clarinet", "Bass Clarinet", "Bassoon",
          "Contrabassoon", "Alto Flute", "Woodwind Ensemble"},
         {"Legato", "Staccato", "Sustain", "Trills", "Runs", "Flutter", "Long", "Short"}},
        {"Piano",
         {"Grand Piano", "Upright Piano", "Felt Piano", "Concert Grand", "Prepared Piano",
          "Toy Piano", "Piano"},
         {"Soft", "Hard", "Close", "Room", "Hall", "Pedal Down", "Una Corda", "Staccato"}},
        {"Keys",
         {"Electric Piano", "Rhodes", "Wurlitzer", "Organ", "Church Organ", "Celesta",
          "Harpsichord", "Clavinet", "Music Box"},
         {"Clean", "Tremolo", "Drive", "Soft", "Chorus", "Phaser"}},
        {"Guitars",
         {"Acoustic Guitar", "Electric Guitar", "Nylon Guitar", "Steel Guitar", "Bass Guitar",
          "Clean Guitar", "Rhythm Guitar", "Lead Guitar", "Metal Guitar", "Rock Guitar"},
         {"Strums", "Picked", "Palm Mute", "Harmonics", "Chords", "Riffs", "Slides", "Power Chords",
          "Crunch", "High Gain", "Fingerstyle"}},
        {"Drums",
         {"Drum Kit", "Drumkit", "Snare", "Kick", "Toms", "Cymbals", "Hi-Hat", "Ride",
          "Session Drums", "Studio Drummer", "Brush Kit", "Rock Drums", "Pop Drums"},
         {"Grooves", "Fills", "Loops", "Hits", "Rolls", "Brushes", "Rimshot", "Ghost Notes", "Dry",
          "Room", "Overheads"}},
        {"Percussion",
         {"Taiko", "Timpani", "Bass Drum", "Gong", "Marimba", "Xylophone", "Vibraphone",
          "Glockenspiel", "Tubular Bells", "Frame Drum", "Cinematic Drums", "War Drum",
          "Trailer Drums", "Battle Drum"},
         {"Hits", "Rolls", "Ensemble", "Loops", "Flams", "Muted", "Epic", "Low"}},
        {"Choir",
         {"Choir", "Children Choir", "Church Choir", "Chorus", "Female Choir", "Male Choir",
          "Chamber Choir"},
         {"Ooh", "Aah", "Mmm", "Staccato", "Legato", "Whisper", "Swells", "Syllables"}},
        {"Voices",
         {"Female Vocal", "Male Vocal", "Solo Female", "Solo Male", "Soprano", "Alto", "Tenor",
          "Baritone", "Bass Voice", "Vocal"},
         {"Breathy", "Airy", "Ooh", "Aah", "Phrases", "Chops", "Whisper", "Legato"}},
        {"Synths",
         {"Synth Pad", "Synth Lead", "Pluck", "Arp", "Bass Synth", "Poly Synth", "Pad", "Lead",
          "Texture", "Analog Pad", "Supersaw"},
         {"Evolving", "Pulsing", "Filtered", "Detuned", "Gated", "Sequenced", "Mono", "Poly"}},
        {"FX",
         {"Riser", "Impact", "Whoosh", "Boom", "Transition", "Drone", "Downlifter", "Hit", "Braam",
          "Reverse"},
         {"Short", "Long", "Heavy", "Metallic", "Sub", "Tonal", "Atonal", "Glitch"}},
        {"Ethnic",
         {"Guzheng", "Erhu", "Pipa", "Dizi", "Guqin", "Xiao", "Shakuhachi", "Koto", "Sitar", "Oud",
          "Duduk", "Chinese Flute"},
         {"Legato", "Tremolo", "Glissando", "Plucked", "Bends", "Ornaments", "Sustain", "Phrases"}},
    };
    return all;
}

inline const std::vector<const char*>& moods() {
    static const std::vector<const char*> all = {
        "Warm",     "Dark",     "Bright",    "Soft",       "Epic",   "Cinematic",
        "Lush",     "Gentle",   "Intimate",  "Aggressive", "Dreamy", "Ambient",
        "Vintage",  "Modern",   "Distorted", "Clean",      "Dirty",  "Airy",
        "Haunting", "Ethereal", "Tender",    "Massive",    "Hybrid", "Lo-Fi"};
    return all;
}

// Chinese instrument names, mostly for the ethnic libraries.
inline const std::vector<const char*>& chinese_names() {
    static const std::vector<const char*> all = {
        "古筝 轮指", "古筝 刮奏", "古筝 摇指",     "二胡 长弓", "二胡 揉弦",  "二胡 滑音",
        "琵琶 扫弦", "琵琶 轮指", "琵琶 弹挑",     "笛子 长音", "笛子 花舌",  "箫 气声",
        "古琴 泛音", "古琴 按音", "扬琴 滚奏",     "编钟",      "大鼓 战鼓",  "中国鼓 合奏",
        "女声 吟唱", "男声 低吟", "温暖弦乐 长音", "史诗合唱",  "民族打击乐", "唢呐 独奏"};
    return all;
}

inline const std::vector<const char*>& library_prefixes() {
    static const std::vector<const char*> all = {
        "Cinematic", "Studio",     "Session",   "Modern",    "Vintage",   "Epic",    "Intimate",
        "Hybrid",    "Orchestral", "Analog",    "Eastern",   "Silk Road", "Mixwave", "Kontakt 8",
        "Berlin",    "Nordic",     "Emotional", "Symphonic", "Chamber",   "Urban"};
    return all;
}

inline const std::vector<const char*>& library_suffixes() {
    static const std::vector<const char*> all = {
        "",         " Pro",    " 2",    " 3",       " Collection", " Essentials",
        " Library", " Legacy", " Lite", " Complete"};
    return all;
}

inline const std::vector<const char*>& chinese_libraries() {
    static const std::vector<const char*> all = {"中国民乐", "东方韵",   "国风弦乐",
                                                 "华夏鼓乐", "江南丝竹", "敦煌"};
    return all;
}

inline const std::vector<const char*>& scan_folders() {
    static const std::vector<const char*> all = {R"(D:\Kontakt Libraries)", R"(E:\Samples\Kontakt)",
                                                 R"(C:\Users\Public\Documents\Native Instruments)",
                                                 R"(F:\Sample Libraries\NI)"};
    return all;
}

inline const std::vector<const char*>& sub_folders() {
    static const std::vector<const char*> all = {R"(Instruments)",
                                                 R"(Instruments\Articulations)",
                                                 R"(Instruments\Ensembles)",
                                                 R"(Instruments\Solo)",
                                                 R"(Instruments\Legacy)",
                                                 R"(Patches)",
                                                 R"(Presets\Kontakt 8)",
                                                 R"(Instruments\Lite)",
                                                 R"(Multis)",
                                                 R"(Instruments\Single Articulations\Long)",
                                                 R"(Instruments\Single Articulations\Short)"};
    return all;
}

class Picker {
public:
    explicit Picker(std::uint32_t seed) : rng_(seed) {}
    std::size_t below(std::size_t n) { return std::size_t(rng_() % n); }
    bool chance(unsigned percent) { return rng_() % 100 < percent; }
    template <typename T>
    const T& from(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::mt19937 rng_;
};

}  // namespace generator_detail

// `count` entries in scan order: library after library, each with a few hundred instruments.
inline std::vector<SoundEntry> generate_sound_index(std::size_t count) {
    using namespace generator_detail;
    Picker pick(20261220);
    std::vector<SoundEntry> entries;
    entries.reserve(count);
    std::set<std::string> libraries_used;
    std::set<std::string> paths;
    while (entries.size() < count) {
        // One library: its name, its scan folder and its family.
        const Family& family = pick.from(families());
        std::string library;
        if (family.name == std::string("Ethnic") && pick.chance(40)) {
            library = pick.from(chinese_libraries());
        } else {
            library = std::string(pick.from(library_prefixes())) + " " + family.name +
                      pick.from(library_suffixes());
        }
        for (int n = 2; !libraries_used.insert(library).second; ++n) {
            library += " " + std::to_string(n);
        }
        const std::string folder = std::string(pick.from(scan_folders())) + "\\" + library;
        const std::size_t size = 40 + pick.below(700);
        for (std::size_t i = 0; i < size && entries.size() < count; ++i) {
            std::string name;
            if (family.name == std::string("Ethnic") && pick.chance(35)) {
                name = pick.from(chinese_names());
            } else {
                if (pick.chance(45)) name = std::string(pick.from(moods())) + " ";
                name += pick.from(family.instruments);
                if (pick.chance(80)) name += std::string(" ") + pick.from(family.articulations);
                if (pick.chance(25)) name += " " + std::to_string(1 + pick.below(12));
                if (pick.chance(5)) name += " (Lite)";
            }
            std::string path = folder;
            if (pick.chance(85)) path += std::string("\\") + pick.from(sub_folders());
            std::string file = path + "\\" + name;
            for (int n = 2; paths.count(file + ".nki"); ++n) {
                file = path + "\\" + name + " " + std::to_string(n);
            }
            name = file.substr(path.size() + 1);
            paths.insert(file + ".nki");
            entries.push_back({QString::fromStdString(name), QString::fromStdString(file + ".nki"),
                               QString::fromStdString(library)});
        }
    }
    return entries;
}

// The database at `db_path`, holding generate_sound_index(count); made once, reused after.
inline void ensure_generated_index(const QString& db_path, std::size_t count) {
    if (QFileInfo::exists(db_path)) {
        std::size_t rows = 0;
        try {
            visit_sound_rows(db_path, [&](const SoundRowView&) { ++rows; });
        } catch (const DatabaseError&) {
            rows = 0;
        }
        if (rows == count) return;
    }
    ensure_database(db_path);
    replace_sounds(db_path, generate_sound_index(count));
}

// Stored metadata for every other entry of the index at `db_path` (made once, kept while the
// index holds rows with metadata): the file's own name, a vendor and author, a bank chain and
// tags of real library words, and one product per library.
inline void ensure_generated_metadata(const QString& db_path) {
    std::size_t held = 0;
    visit_metadata_rows(db_path, [&](const MetadataRowView&) { ++held; });
    if (held > 0) return;
    using namespace generator_detail;
    Picker pick(20261221);
    const std::vector<SoundEntry> entries = read_sounds(db_path);
    MetadataWriter writer(db_path);
    writer.begin();
    QString last_library;
    std::optional<std::string> folder;
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        const SoundEntry& e = entries[i];
        if (e.library != last_library) {
            last_library = e.library;
            folder = e.library.toStdString();
            ProductHints hints;
            hints.name = e.library;
            hints.company = QString::fromUtf8(pick.from(library_prefixes())) + " Audio";
            writer.put_product(*folder, *folder + "\\library.nicnt", 1, 1, hints);
        }
        MetadataReading reading;
        reading.status = ReadStatus::read;
        reading.source = MetadataSource::kontakt5_container;
        reading.instrument.name = e.name;
        reading.instrument.vendor = QString::fromUtf8(pick.from(library_prefixes())) + " Sounds";
        reading.instrument.author = QStringLiteral("Designer %1").arg(pick.below(40));
        const Family& family = pick.from(families());
        reading.instrument.bank_chain = {QString::fromUtf8(family.name),
                                         QString::fromUtf8(pick.from(family.instruments))};
        reading.instrument.attributes = {QString::fromUtf8(pick.from(moods())),
                                         QString::fromUtf8(pick.from(family.articulations))};
        writer.put_instrument(e.path.toStdString(), 1, 1, reading, folder);
    }
    writer.commit();
}

}  // namespace tembrio::bench
