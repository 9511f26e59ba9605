#pragma once

// Generator of a library tree for the scan benchmark: 100,000 instrument files in 5,550 folders
// (50 libraries, 10 categories each, 10 folders per category), with 30,000 other files mixed
// in. The tree is made once; a marker file written last tells a complete tree from a partial one.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tembrio::bench {

struct ScanTreeShape {
    int libraries = 50;
    int categories = 10;
    int folders_per_category = 10;
    int instruments_per_folder = 20;
    int others_per_folder = 6;
    bool empty_files = false;  // files of no bytes: no data block each, for very large trees

    int instrument_count() const {
        return libraries * categories * folders_per_category * instruments_per_folder;
    }
};

inline std::string numbered(const char* stem, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %03d", stem, n);
    return text;
}

// Makes the tree below `root` unless a complete one of this shape is there. Returns false when
// the tree cannot be made.
inline bool ensure_scan_tree(const std::filesystem::path& root, const ScanTreeShape& shape = {}) {
    namespace fs = std::filesystem;
    const fs::path marker = root / ".complete-v1";
    std::error_code ec;
    if (fs::exists(marker, ec)) return true;
    fs::remove_all(root, ec);

    static const std::array<const char*, 10> category_names = {
        "Strings", "Brass", "Woodwinds", "Choir", "Keys", "Guitars", "Drums", "Ethnic", "Synths",
        "FX"};
    static const std::array<const char*, 8> articulations = {
        "Sustain", "Staccato", "Legato", "Pizzicato", "Tremolo", "Spiccato", "Marcato", "Pad"};
    static const std::array<const char*, 6> other_files = {
        "Samples.ncw", "Room.wav", "Snapshot.nksn", "Library.nkc", "Readme.txt", "Backup.nki.bak"};

    for (int lib = 0; lib < shape.libraries; ++lib) {
        const fs::path library = root / numbered("Library", lib);
        for (int cat = 0; cat < shape.categories; ++cat) {
            const fs::path category =
                library / numbered(category_names[size_t(cat) % category_names.size()], cat);
            for (int f = 0; f < shape.folders_per_category; ++f) {
                const fs::path folder = category / numbered("Instruments", f);
                fs::create_directories(folder, ec);
                if (ec) return false;
                for (int i = 0; i < shape.instruments_per_folder; ++i) {
                    const std::string name =
                        numbered(articulations[size_t(i) % articulations.size()], i) +
                        (i % 7 == 0 ? ".NKI" : ".nki");
                    std::ofstream file(folder / name);
                    if (!shape.empty_files) file.put('\0');
                }
                for (int o = 0; o < shape.others_per_folder; ++o) {
                    std::ofstream file(folder / other_files[size_t(o) % other_files.size()]);
                    if (!shape.empty_files) file.put('\0');
                }
            }
        }
    }
    std::ofstream(marker) << "complete\n";
    return fs::exists(marker, ec);
}

}  // namespace tembrio::bench
