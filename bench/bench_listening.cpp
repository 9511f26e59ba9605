// The listening phase's cost per preview on one core (decode, resample where needed, analyse),
// the similar-sound search over a compact array of a million instruments, and the sound words
// of a ranked search.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <unordered_map>

#include "bench/sound_index_generator.h"
#include "index/index_database.h"
#include "listening/preview_audio.h"
#include "listening/similar_sounds.h"
#include "listening/sound_features.h"
#include "listening/sound_relevance.h"
#include "listening/sound_space.h"
#include "listening/sound_space_store.h"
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

// The phrase at `rate` written in `folder`; an empty path (and the benchmark skipped) when it
// cannot be written.
QString write_phrase(const QTemporaryDir& folder, int rate, benchmark::State& state) {
    const QString path = folder.filePath("phrase.nki.ogg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(phrase(rate)) < 0) {
        state.SkipWithError("cannot write the preview");
        return {};
    }
    return path;
}

void analyse_preview(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = write_phrase(folder, int(state.range(0)), state);
    if (path.isEmpty()) return;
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
    const QString path = write_phrase(folder, 44100, state);
    if (path.isEmpty()) return;
    const PreviewAudio audio = decode_preview(path);
    SoundAnalyser analyser;
    for (auto _ : state) benchmark::DoNotOptimize(analyser.analyse(audio.first, audio.second));
}
BENCHMARK(analysis_only)->Unit(benchmark::kMillisecond);

// Decoding alone (at half rate, as the phase decodes a 44.1 kHz preview).
void decode_only(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = write_phrase(folder, 44100, state);
    if (path.isEmpty()) return;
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

// An index of `count` instruments (the search benchmarks' generated names and paths), every one
// with an analysed preview of random values, made once per count in a folder of its own, with
// the space file the listening phase leaves beside it.
struct AnalysedIndex {
    QTemporaryDir folder;
    QString db;
    std::vector<SoundEntry> entries;
};

const AnalysedIndex& analysed_index(std::size_t count) {
    static std::map<std::size_t, std::unique_ptr<AnalysedIndex>> made;
    std::unique_ptr<AnalysedIndex>& index = made[count];
    if (index) return *index;
    index = std::make_unique<AnalysedIndex>();
    index->db = index->folder.filePath("sounds.db");
    index->entries = bench::generate_sound_index(count);
    ensure_database(index->db);
    replace_sounds(index->db, index->entries);
    SoundWriter writer(index->db);
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> uniform;
    SoundAnalysis analysis;
    writer.begin();
    for (const SoundEntry& entry : index->entries) {
        for (float& x : analysis.vector) x = normal(random);
        // Descriptors spread over both sides of every sound word's threshold.
        analysis.descriptors = {-20 * uniform(random), 50 + 1000 * uniform(random),
                                500 + 4000 * uniform(random), -60 * uniform(random)};
        const QByteArray path = entry.path.toUtf8();
        writer.put_analysed(std::string_view(path.constData(), std::size_t(path.size())), 1, 1,
                            analysis);
    }
    writer.commit();
    write_sound_space_file(index->db);  // as the listening phase leaves it
    return *index;
}

// The whole answer of `similar` at `count` instruments: the space (arg 1 = 0: read as a program
// reads it the first time, from the space file with its checks; 1: the one the program holds,
// as the window's next "相似音色"), the exact scan, the rows of the nearest looked up.
void similar_from_index(benchmark::State& state) {
    const AnalysedIndex& index = analysed_index(std::size_t(state.range(0)));
    const bool held = state.range(1) == 1;
    SoundSpaceStore& store = shared_sound_space_store(index.db);
    store.current();
    std::size_t of = 0;
    for (auto _ : state) {
        if (!held) store.drop();
        benchmark::DoNotOptimize(find_similar_sounds(index.db, index.entries[of].path, 20));
        of = (of + 7919) % index.entries.size();
    }
    const std::shared_ptr<const SoundSpace> space = store.current();
    const auto n = double(space->size());
    state.counters["vector bytes/instrument"] = double(space->vector_bytes()) / n;
    state.counters["space bytes/instrument"] = double(space->bytes()) / n;
}
BENCHMARK(similar_from_index)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Every analysed instrument's descriptors read from the table at once, as each sound-word
// search did before the program held the sound space: the figures "before" beside it.
SoundLookup stored_sound_lookup(const QString& db_path) {
    auto table = std::make_shared<std::unordered_map<QString, SoundDescriptors>>();
    visit_sound_vectors(db_path, [&](std::string_view path, const SoundVector&,
                                     const SoundDescriptors& descriptors) {
        table->emplace(QString::fromUtf8(path.data(), qsizetype(path.size())), descriptors);
    });
    return [table](const QString& path) -> std::optional<SoundDescriptors> {
        const auto it = table->find(path);
        if (it == table->end()) return std::nullopt;
        return it->second;
    };
}

// A ranked search's sound words ("明亮 钢琴") at `count` instruments, to its first screen: the
// feature made and its value for the 200 hits of a first screen. Arg 1: 0 reads the table at
// every search (as before the space was held); 1 asks the space the program holds; 2 the same
// after the program let go of it (its first sound-word search: from the space file).
void sound_words_first_screen(benchmark::State& state) {
    const AnalysedIndex& index = analysed_index(std::size_t(state.range(0)));
    const int mode = int(state.range(1));
    const QString query = QStringLiteral("明亮 钢琴");
    std::vector<ScoredResult> hits(200);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        hits[i].path = index.entries[i * 4001 % index.entries.size()].path;
    }
    SoundSpaceStore& store = shared_sound_space_store(index.db);
    store.current_paths();
    double fitting = 0;
    for (auto _ : state) {
        std::optional<ExtraFeature> feature;
        if (mode == 0) {
            feature = sound_word_feature(query, stored_sound_lookup(index.db));
        } else {
            if (mode == 2) store.drop();
            std::vector<ExtraFeature> features = sound_relevance_features(query, index.db);
            if (!features.empty()) feature = std::move(features.front());
        }
        if (!feature) {
            state.SkipWithError("no sound-word feature");
            return;
        }
        for (const ScoredResult& hit : hits) fitting += feature->value(hit, ResultList::precise);
    }
    benchmark::DoNotOptimize(fitting);
}
BENCHMARK(sound_words_first_screen)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(sound_words_first_screen)
    ->ArgsProduct({{100'000, 1'000'000}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// The answer for one hit of the whole lists: its path found in a hash map of the table read
// (arg 1 = 0, as before the space was held) or in the held space's hash (1).
void sound_words_per_hit(benchmark::State& state) {
    const AnalysedIndex& index = analysed_index(std::size_t(state.range(0)));
    const SoundLookup lookup =
        state.range(1) == 0 ? stored_sound_lookup(index.db) : held_sound_lookup(index.db);
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += lookup(index.entries[i].path).has_value();
        i = (i + 7919) % index.entries.size();
    }
    if (found != std::size_t(state.iterations())) state.SkipWithError("a path not found");
}
BENCHMARK(sound_words_per_hit)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
