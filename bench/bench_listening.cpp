// The listening phase's cost per preview on one core (decode, resample where needed, analyse),
// and the similar-sound search over a compact array of a million instruments.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <random>

#include "index/index_database.h"
#include "listening/preview_audio.h"
#include "listening/similar_sounds.h"
#include "listening/sound_features.h"
#include "listening/sound_space.h"
#include "listening/sound_store.h"
#include "tests/listening/ogg_writer.h"

namespace {

using namespace tembrio;

// 5 s of stereo at `rate`: four plucked notes, then a held chord, as a preview plays them.
QByteArray phrase(int rate) {
    const double notes[] = {261.6, 329.6, 392.0, 523.3};
    std::vector<float> out(std::size_t(5 * rate) * 2, 0.0f);
    auto tone = [&](double hz, double from, double to, double decay) {
        for (auto i = std::size_t(from * rate); i < std::size_t(to * rate); ++i) {
            const double t = double(i) / rate - from;
            double v = 0;
            for (int h = 1; h <= 6; ++h) v += std::sin(2 * std::numbers::pi * hz * h * t) / h;
            const auto s = float(0.15 * v * std::pow(10.0, decay * t / 20.0));
            out[2 * i] += s;
            out[2 * i + 1] += s;
        }
    };
    for (int n = 0; n < 4; ++n) tone(notes[n], 0.5 * n, 0.5 * n + 0.5, -20);
    for (double hz : notes) tone(hz, 2.0, 5.0, -3);
    return test::encode_ogg_vorbis(out, 2, rate);
}

void analyse_preview(benchmark::State& state) {
    const int rate = int(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath("phrase.nki.ogg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(phrase(rate)) < 0) {
        state.SkipWithError("cannot write the preview");
        return;
    }
    file.close();
    SoundAnalyser analyser;
    for (auto _ : state) {
        const PreviewAudio audio = decode_preview(path);
        benchmark::DoNotOptimize(analyser.analyse(audio.first, audio.second));
    }
    state.counters["previews/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(analyse_preview)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// The analysis alone, of the preview decoded once.
void analysis_only(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath("phrase.nki.ogg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(phrase(44100)) < 0) return;
    file.close();
    const PreviewAudio audio = decode_preview(path);
    SoundAnalyser analyser;
    for (auto _ : state) benchmark::DoNotOptimize(analyser.analyse(audio.first, audio.second));
}
BENCHMARK(analysis_only)->Unit(benchmark::kMillisecond);

void decode_only(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath("phrase.nki.ogg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(phrase(44100)) < 0) return;
    file.close();
    for (auto _ : state) benchmark::DoNotOptimize(decode_preview(path));
}
BENCHMARK(decode_only)->Unit(benchmark::kMillisecond);

SoundSpace random_space(std::size_t count) {
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    SoundSpace space;
    SoundVector v{};
    for (std::size_t i = 0; i < count; ++i) {
        for (float& x : v) x = normal(random);
        space.add("/Libraries/Some Library/Instruments/" + std::to_string(i) + ".nki", v);
    }
    space.finish();
    return space;
}

void similar_search(benchmark::State& state) {
    static const SoundSpace space = random_space(std::size_t(state.range(0)));
    std::size_t of = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(space.nearest(of, 50));
        of = (of + 7919) % space.size();
    }
    state.counters["vector bytes/instrument"] = double(space.vector_bytes()) / double(space.size());
}
BENCHMARK(similar_search)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The whole answer of `similar` at `count` instruments: the space read from the index (one
// statement over sound_features), the exact scan, the rows of the nearest looked up.
void similar_from_index(benchmark::State& state) {
    const auto count = std::size_t(state.range(0));
    static QTemporaryDir folder;
    static const QString db = folder.filePath("sounds.db");
    static bool made = false;
    if (!made) {
        ensure_database(db);
        std::vector<SoundEntry> entries;
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const QString name = QString::number(i);
            entries.push_back({name, "/Libraries/Some Library/Instruments/" + name + ".nki",
                               QStringLiteral("Some Library")});
        }
        replace_sounds(db, entries);
        SoundWriter writer(db);
        std::mt19937 random(7);
        std::normal_distribution<float> normal;
        SoundAnalysis analysis;
        writer.begin();
        for (const SoundEntry& entry : entries) {
            for (float& x : analysis.vector) x = normal(random);
            const QByteArray path = entry.path.toUtf8();
            writer.put_analysed(std::string_view(path.constData(), std::size_t(path.size())), 1, 1,
                                analysis);
        }
        writer.commit();
        write_sound_space_file(db);  // as the listening phase leaves it
        made = true;
    }
    std::size_t of = 0;
    for (auto _ : state) {
        const QString path = "/Libraries/Some Library/Instruments/" + QString::number(of) + ".nki";
        benchmark::DoNotOptimize(find_similar_sounds(db, path, 20));
        of = (of + 7919) % count;
    }
}
BENCHMARK(similar_from_index)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
