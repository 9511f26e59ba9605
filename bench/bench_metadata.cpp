// The metadata phase of a scan over 100,000 instrument files written from the documented
// layouts (70% Kontakt 5+ containers, 20% Kontakt 2-4 files, 10% without metadata; 100 library
// folders of 1,000, each with a .nicnt), from a warm cache:
//   - the first read of every file (the tables emptied before each iteration);
//   - a rescan with nothing changed (no file opened: only sizes and times looked at);
//   - the window's details lookup of one hit by its path (its own connection each time).
// The files are written once into TEMBRIO_BENCH_METADATA_TREE or, by default, the system's
// temporary folder; a first iteration warms the cache.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <vector>

#include "index/index_database.h"
#include "index/metadata_phase.h"
#include "index/metadata_store.h"
#include "tests/support/instrument_fixtures.h"

namespace {

namespace fx = tembrio::fixtures;

constexpr int LIBRARIES = 100;
constexpr int FILES_PER_LIBRARY = 1000;

QString tree_root() {
    if (const char* env = std::getenv("TEMBRIO_BENCH_METADATA_TREE"); env && *env) {
        return QString::fromLocal8Bit(env);
    }
    return QDir::tempPath() + QStringLiteral("/tembrio-bench-metadata-tree");
}

const QString& root() {
    static const QString value = tree_root();
    return value;
}

QString database() { return root() + QStringLiteral(".sounds.db"); }

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
}

// Every instrument of the tree; the files are written when missing.
const std::vector<tembrio::SoundEntry>& entries() {
    static const std::vector<tembrio::SoundEntry> all = [] {
        std::vector<tembrio::SoundEntry> out;
        out.reserve(LIBRARIES * FILES_PER_LIBRARY);
        for (int l = 0; l < LIBRARIES; ++l) {
            const QString library = QStringLiteral("Library %1").arg(l);
            const QString folder = root() + u'/' + library + QStringLiteral("/Instruments");
            QDir().mkpath(folder);
            const QString nicnt = root() + u'/' + library + u'/' + library + ".nicnt";
            if (!QFile::exists(nicnt)) write(nicnt, fx::nicnt(library, QStringLiteral("Vendor")));
            for (int i = 0; i < FILES_PER_LIBRARY; ++i) {
                const QString name = QStringLiteral("Patch %1").arg(i);
                const QString path = folder + u'/' + name + QStringLiteral(".nki");
                out.push_back({name, path, library});
                if (QFile::exists(path)) continue;
                const fx::SoundInfo info{name + QStringLiteral(" Internal"),
                                         QStringLiteral("Author"),
                                         QStringLiteral("Vendor"),
                                         QStringLiteral("A comment of some length"),
                                         {QStringLiteral("Kontakt"), library},
                                         {QStringLiteral("KontaktInstrument"),
                                          QStringLiteral("Warm")},
                                         {{QStringLiteral("\\@color"), QStringLiteral("7")}}};
                // The XML form holds properties as elements: none with those key names.
                fx::SoundInfo xml_info = info;
                xml_info.properties = {};
                const int kind = i % 10;
                write(path, kind < 7    ? fx::container(info, 0, 2048).bytes
                            : kind < 9 ? fx::xml_instrument(xml_info).bytes
                                       : QByteArray(1500, '\x33'));
            }
        }
        tembrio::ensure_database(database());
        return out;
    }();
    return all;
}

void empty_tables() {
    sqlite3* db = nullptr;
    sqlite3_open(database().toUtf8().constData(), &db);
    sqlite3_exec(db, "DELETE FROM instrument_metadata; DELETE FROM library_products", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
}

void BM_MetadataFirstRead(benchmark::State& state) {
    const std::vector<tembrio::SoundEntry>& all = entries();
    const QStringList folders{root()};
    tembrio::MetadataOutcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        // The tables exist after the first run; before it, the phase makes them.
        empty_tables();
        state.ResumeTiming();
        outcome = tembrio::run_metadata_phase(database(), all, folders);
    }
    if (outcome.done != qsizetype(all.size()) || outcome.skipped != 0 ||
        outcome.with_metadata != qsizetype(all.size()) / 10 * 9) {
        state.SkipWithError("not every file was read as expected");
    }
    state.counters["files_per_second"] =
        benchmark::Counter(double(all.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["with_metadata"] = double(outcome.with_metadata);
}
BENCHMARK(BM_MetadataFirstRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MetadataRescanUnchanged(benchmark::State& state) {
    const std::vector<tembrio::SoundEntry>& all = entries();
    const QStringList folders{root()};
    tembrio::run_metadata_phase(database(), all, folders);
    tembrio::MetadataOutcome outcome;
    for (auto _ : state) outcome = tembrio::run_metadata_phase(database(), all, folders);
    if (outcome.total != 0 || outcome.unchanged != qsizetype(all.size())) {
        state.SkipWithError("a file was read again");
    }
    state.counters["files_per_second"] =
        benchmark::Counter(double(all.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MetadataRescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MetadataLookupByPath(benchmark::State& state) {
    const std::vector<tembrio::SoundEntry>& all = entries();
    tembrio::run_metadata_phase(database(), all, {root()});
    std::size_t i = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        i = (i + 7919) % all.size();
        found += tembrio::read_metadata_for_path(database(), all[i].path, 0).has_value();
    }
    if (found == 0) state.SkipWithError("no row was found");
}
BENCHMARK(BM_MetadataLookupByPath)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
