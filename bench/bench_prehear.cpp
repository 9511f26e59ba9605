// Decoding previews as playback pulls them: what a preview costs the GUI thread, which the
// audio sink asks for PCM a piece at a time. Uses the committed test tone (0.5 s, 22050 Hz
// stereo); full-rate NKS previews (44.1 kHz stereo) cost about twice as much per second.
#include "listening/ogg_vorbis_stream.h"
#include "app/audio/preview_source.h"

#include <benchmark/benchmark.h>

#include <QAudioFormat>
#include <QCoreApplication>
#include <QDir>

#include <memory>
#include <vector>

namespace {

QString fixture() {
    return QDir(QStringLiteral(TEMBRIO_SOURCE_DIR))
        .filePath(QStringLiteral("tests/prehear/fixtures/tone_440_880.ogg"));
}

// Opening a preview: the file's headers and codebooks, before the first sample.
void BM_open_preview(benchmark::State& state) {
    for (auto _ : state) {
        tembrio::OggVorbisStream stream(fixture());
        benchmark::DoNotOptimize(stream.total_frames());
    }
}
BENCHMARK(BM_open_preview)->Unit(benchmark::kMicrosecond);

// The whole preview in pieces of `range(0)` bytes, as the sink reads them; the counter gives
// seconds of audio decoded per second.
void BM_decode_preview(benchmark::State& state) {
    std::vector<char> piece(static_cast<size_t>(state.range(0)));
    qint64 frames = 0;
    int rate = 0;
    for (auto _ : state) {
        tembrio::OggVorbisStream stream(fixture());
        rate = stream.sample_rate();
        while (const qint64 got = stream.read(piece.data(), qint64(piece.size()))) {
            frames += got / stream.bytes_per_frame();
        }
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_decode_preview)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

// The same through a source converting to an output's own format (48 kHz float stereo).
void BM_decode_and_convert_preview(benchmark::State& state) {
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    QByteArray piece(4096, Qt::Uninitialized);
    qint64 bytes = 0;
    for (auto _ : state) {
        tembrio::PreviewSource source(std::make_unique<tembrio::OggVorbisStream>(fixture()),
                                      format);
        source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        while (const qint64 got = source.read(piece.data(), piece.size())) {
            if (got < 0) break;
            bytes += got;
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        double(bytes) / format.bytesPerFrame() / format.sampleRate(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_decode_and_convert_preview)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
