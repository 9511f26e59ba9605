// The whole library scan in its two halves, each beside its floor on the same data:
//   - the walk (names, keys, libraries) beside a bare walk of the same tree that only lists
//     entries and descends into folders;
//   - the index replacement beside a bare loop of the same prepared insert in one transaction
//     that keeps the three indexes up to date row by row (what the replacement did before it
//     built them after the rows);
//   - the whole scan as the program runs it (the replacement beside the walk), and the walk
//     and the replacement one after the other;
//   - the floor of a first scan's reading: the bare walk opening and reading every instrument
//     file (tools/scan_peak.sh sets the program's whole scans beside these floors).
// The tree (100,000 .nki files in about 5,500 folders, other files mixed in) is generated once
// into TEMBRIO_BENCH_SCAN_TREE or, by default, the system's temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/scan_tree.h"
#include "index/folder_listing.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "index/scan_flow.h"

namespace fs = std::filesystem;

namespace {

// TEMBRIO_BENCH_SCAN_LIBRARIES=500 makes a tree ten times as large (1,000,000 instruments, as
// empty files).
tembrio::bench::ScanTreeShape tree_shape() {
    tembrio::bench::ScanTreeShape shape;
    if (const char* env = std::getenv("TEMBRIO_BENCH_SCAN_LIBRARIES"); env && *env) {
        shape.libraries = std::atoi(env);
        shape.empty_files = shape.libraries > 50;
    }
    return shape;
}

fs::path tree_root() {
    if (const char* env = std::getenv("TEMBRIO_BENCH_SCAN_TREE"); env && *env) return env;
    const int libraries = tree_shape().libraries;
    return fs::temp_directory_path() /
           (libraries == 50 ? std::string("tembrio-bench-scan-tree")
                            : "tembrio-bench-scan-tree-" + std::to_string(libraries));
}

QString to_qstring(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

std::FILE* open_file(const tembrio::NativeString& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

const fs::path& root() {
    static const fs::path value = tree_root();
    return value;
}

bool tree_as_is();

// Beside the tree, or for a tree taken as it is in the temporary folder.
fs::path database_path(const char* name) {
    return (tree_as_is() ? fs::temp_directory_path() : root().parent_path()) / name;
}

// The scan's result, made once, for the replacement benchmarks.
const tembrio::FoundSounds& found_entries() {
    static const tembrio::FoundSounds found =
        tembrio::scan_library_folders({to_qstring(root())}, tembrio::ScanControl()).found;
    return found;
}

// TEMBRIO_BENCH_SCAN_AS_IS=1 takes the tree at TEMBRIO_BENCH_SCAN_TREE as it is (any tree,
// another benchmark's): it is neither made nor counted.
bool tree_as_is() {
    const char* env = std::getenv("TEMBRIO_BENCH_SCAN_AS_IS");
    return env != nullptr && std::string(env) == "1";
}

// The same listing primitive and descent as the scan's walk: `visit` is called for every entry,
// with the folder it lies in.
template <typename Visit>
void bare_walk(const tembrio::NativeString& start, const Visit& visit) {
    std::vector<tembrio::NativeString> pending{start};
    while (!pending.empty()) {
        const tembrio::NativeString folder = std::move(pending.back());
        pending.pop_back();
        tembrio::list_folder(folder, [&](tembrio::NativeView name, tembrio::EntryKind kind) {
            if (kind == tembrio::EntryKind::folder) {
                pending.push_back(tembrio::native_child_path(folder, name));
            }
            visit(folder, name, kind);
        });
    }
}

// The floor of the walk: nothing done per entry.
void BM_BareWalk(benchmark::State& state) {
    const tembrio::NativeString start = tembrio::to_native_path(to_qstring(root()));
    size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        bare_walk(start, [&](const tembrio::NativeString&, tembrio::NativeView,
                             tembrio::EntryKind) { ++entries; });
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}

// The floor of a first scan's reading: the bare walk that also opens and reads every instrument
// file (a plain ".nki" suffix, any letter case), as a scan that reads each file's metadata must.
void BM_BareWalkReading(benchmark::State& state) {
    const tembrio::NativeString start = tembrio::to_native_path(to_qstring(root()));
    size_t files = 0;
    size_t bytes = 0;
    std::vector<char> buffer(64 * 1024);
    const auto lower = [](tembrio::NativeChar c) {
        return c >= 'A' && c <= 'Z' ? tembrio::NativeChar(c - 'A' + 'a') : c;
    };
    for (auto _ : state) {
        files = 0;
        bytes = 0;
        bare_walk(start, [&](const tembrio::NativeString& folder, tembrio::NativeView name,
                             tembrio::EntryKind kind) {
            if (kind != tembrio::EntryKind::other || name.size() < 4) return;
            const tembrio::NativeChar* tail = name.data() + name.size() - 4;
            if (tail[0] != '.' || lower(tail[1]) != 'n' || lower(tail[2]) != 'k' ||
                lower(tail[3]) != 'i') {
                return;
            }
            if (std::FILE* file = open_file(tembrio::native_child_path(folder, name))) {
                bytes += std::fread(buffer.data(), 1, buffer.size(), file);
                std::fclose(file);
                ++files;
            }
        });
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = double(files);
}

// For reference: the same bare walk through std::filesystem.
void BM_BareWalkStdFilesystem(benchmark::State& state) {
    size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        std::vector<fs::path> pending{root()};
        while (!pending.empty()) {
            const fs::path folder = std::move(pending.back());
            pending.pop_back();
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                ++entries;
                if (!it->is_symlink(ec) && it->is_directory(ec)) pending.push_back(it->path());
            }
        }
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}

void BM_ScanWalk(benchmark::State& state) {
    const QStringList folders{to_qstring(root())};
    size_t found_count = 0;
    for (auto _ : state) {
        tembrio::FoundSounds found =
            tembrio::scan_library_folders(folders, tembrio::ScanControl()).found;
        found_count = found.size();
        benchmark::DoNotOptimize(found.size());
        state.PauseTiming();
        found = {};
        state.ResumeTiming();
    }
    state.counters["found"] = double(found_count);
}

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The same statements as the replacement, written directly: one connection, one transaction,
// one prepared insert, values bound from ready UTF-8 bytes.
void BM_BareInsertLoop(benchmark::State& state) {
    const std::string path = database_path("tembrio-bench-floor.db").string();
    tembrio::ensure_database(QString::fromStdString(path));
    struct Row {
        std::string name, path, library;
    };
    std::vector<Row> rows;
    const tembrio::FoundSounds& found = found_entries();
    for (size_t i = 0; i < found.size(); ++i) {
        rows.push_back({std::string(found.name_utf8(i)), found.path_utf8(i),
                        std::string(found.library_utf8(i))});
    }
    for (auto _ : state) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        const std::unique_ptr<sqlite3, CloseDb> db(raw);
        bool ok = exec(raw, "BEGIN") && exec(raw, "DELETE FROM sounds");
        sqlite3_stmt* statement = nullptr;
        ok = ok &&
             sqlite3_prepare_v2(raw, "INSERT INTO sounds (name, path, library) VALUES (?, ?, ?)",
                                -1, &statement, nullptr) == SQLITE_OK;
        const std::unique_ptr<sqlite3_stmt, FinalizeStatement> insert(statement);
        for (size_t i = 0; ok && i < rows.size(); ++i) {
            const Row& r = rows[i];
            sqlite3_bind_text(statement, 1, r.name.data(), int(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, r.path.data(), int(r.path.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 3, r.library.data(), int(r.library.size()), SQLITE_STATIC);
            ok = sqlite3_step(statement) == SQLITE_DONE;
            sqlite3_reset(statement);
        }
        ok = ok && exec(raw, "COMMIT");
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(raw));
            break;
        }
    }
    state.counters["rows"] = double(rows.size());
}

// The whole scan as the program runs it (perform_scan): the replacement begins beside the walk
// with the first rows found.
void BM_WholeScan(benchmark::State& state) {
    const QString path = to_qstring(database_path("tembrio-bench-whole-scan.db"));
    tembrio::ensure_database(path);
    const QStringList folders{to_qstring(root())};
    qsizetype written = 0;
    for (auto _ : state) {
        const tembrio::ScanRun run = tembrio::perform_scan(folders, path, {});
        if (run.kind != tembrio::ScanRun::Kind::written) {
            state.SkipWithError(run.error.toStdString().c_str());
            break;
        }
        written = run.count;
    }
    state.counters["found"] = double(written);
}

// The two halves one after the other: the walk, then replace_sounds with its rows.
void BM_WalkThenReplace(benchmark::State& state) {
    const QString path = to_qstring(database_path("tembrio-bench-whole-scan.db"));
    tembrio::ensure_database(path);
    const QStringList folders{to_qstring(root())};
    size_t found_count = 0;
    for (auto _ : state) {
        const tembrio::FoundSounds found =
            tembrio::scan_library_folders(folders, tembrio::ScanControl()).found;
        tembrio::replace_sounds_rebuilding_damaged(path, found, nullptr);
        found_count = found.size();
    }
    state.counters["found"] = double(found_count);
}

void BM_ReplaceSounds(benchmark::State& state) {
    const QString path = to_qstring(database_path("tembrio-bench-replace.db"));
    tembrio::ensure_database(path);
    const tembrio::FoundSounds& entries = found_entries();
    for (auto _ : state) tembrio::replace_sounds_rebuilding_damaged(path, entries, nullptr);
    state.counters["rows"] = double(entries.size());
}

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareWalkReading)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareWalkStdFilesystem)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ScanWalk)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareInsertLoop)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_ReplaceSounds)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_WholeScan)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_WalkThenReplace)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
    const tembrio::bench::ScanTreeShape shape = tree_shape();
    std::fprintf(stderr, "scan tree: %s\n", root().string().c_str());
    if (tree_as_is()) {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    if (!tembrio::bench::ensure_scan_tree(root(), shape)) {
        std::fprintf(stderr, "cannot make the scan tree below %s\n", root().string().c_str());
        return 2;
    }
    // Also warms the file system's caches before the first measurement. The list is not kept:
    // as in the program, no earlier scan's list is alive while a scan runs.
    const size_t found = tembrio::scan_library_folders({to_qstring(root())}).size();
    if (found != size_t(shape.instrument_count())) {
        std::fprintf(stderr, "the scan found %zu instruments, expected %d\n", found,
                     shape.instrument_count());
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
