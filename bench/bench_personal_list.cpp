// The names and libraries of a personal list (favourites, recently loaded) taken from the index:
// one pass over every row of a large index, on the GUI thread when the list is clicked.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <vector>

#include "index/index_database.h"
#include "settings/favorites_file.h"
#include "sound_index_generator.h"
#include "usecases/personal_lists.h"

namespace {

using namespace tembrio;

constexpr std::size_t ROW_COUNT = 300000;

const QString& db_path() {
    static const QString path = QDir::temp().filePath(
        QStringLiteral("tembrio-bench-personal-list-%1-v1.db").arg(ROW_COUNT));
    return path;
}

// RECENT_LIMIT paths of the index, spread over it, and as many that are in no row.
QStringList list_paths(bool in_index) {
    QStringList paths;
    std::size_t row = 0;
    const std::size_t step = ROW_COUNT / RECENT_LIMIT;
    visit_sound_rows(db_path(), [&](const SoundRowView& view) {
        if (row++ % step == 0 && paths.size() < RECENT_LIMIT) {
            paths.append(QString::fromUtf8(view.path.data(), qsizetype(view.path.size())) +
                         (in_index ? QString() : QStringLiteral(".gone")));
        }
    });
    return paths;
}

void BM_personal_hits(benchmark::State& state, bool in_index) {
    const QStringList paths = list_paths(in_index);
    for (auto _ : state) {
        PersonalHits hits = personal_hits(PersonalList::recent, paths, db_path());
        benchmark::DoNotOptimize(hits);
    }
}

// One `favorites add` (read under the lock, the duplicate test, the write) with N favourites
// already in the file: linear in N.
void BM_add_favorite(benchmark::State& state) {
    const qsizetype count = qsizetype(state.range(0));
    const QString file = QDir::temp().filePath(QStringLiteral("tembrio-bench-favorites.json"));
    QStringList favorites;
    for (qsizetype i = 0; i < count; ++i) {
        favorites.append(
            QStringLiteral("/Libraries/Pack %1/Instruments/Sound %2.nki").arg(i / 100).arg(i));
    }
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        // The whole list written at once, then the one add that is measured.
        {
            nlohmann::json list = nlohmann::json::array();
            for (const QString& path : favorites) list.push_back(path.toStdString());
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray::fromStdString(nlohmann::json{{"favorites", list}}.dump()));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(add_favorite(file, QStringLiteral("/Libraries/New.nki")));
    }
    QFile::remove(file);
    state.SetComplexityN(state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::ensure_generated_index(db_path(), ROW_COUNT);
    benchmark::RegisterBenchmark("personal_hits/50_in_index", BM_personal_hits, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("personal_hits/50_in_no_row", BM_personal_hits, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("add_favorite", BM_add_favorite)
        ->RangeMultiplier(4)
        ->Range(1024, 16384)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
