// Previews decoded from a real Ogg Vorbis file, and played through the audio output where this
// machine has one.
#include "app/audio/audio_preview_player.h"
#include "app/audio/ogg_vorbis_stream.h"
#include "app/prehear.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using tembrio::AudioPreviewPlayer;
using tembrio::OggVorbisStream;
using tembrio::PreviewError;

namespace {

// Fixture: 0.5 s, 22050 Hz, left 440 Hz, right 880 Hz, amplitude 12000 (see fixtures/README.md).
constexpr int RATE = 22050;
constexpr qint64 FRAMES = RATE / 2;
constexpr double AMPLITUDE = 12000.0;

QString fixture() {
    return QDir(qEnvironmentVariable("TEMBRIO_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/prehear/fixtures/tone_440_880.ogg"));
}

// Every sample of one channel, read `chunk` bytes at a time.
template <typename Sample>
std::vector<std::vector<double>> read_channels(OggVorbisStream& stream, qint64 chunk) {
    std::vector<std::vector<double>> channels(size_t(stream.channels()));
    std::vector<char> buffer(static_cast<size_t>(chunk));
    const int frame = stream.bytes_per_frame();
    for (;;) {
        const qint64 got = stream.read(buffer.data(), chunk);
        if (got == 0) break;
        if (got % frame != 0) {
            qWarning("a read gave %lld bytes, not whole frames of %d", got, frame);
            return {};
        }
        for (qint64 at = 0; at < got; at += frame) {
            for (int c = 0; c < stream.channels(); ++c) {
                Sample s;
                std::memcpy(&s, buffer.data() + at + c * qint64(sizeof(Sample)), sizeof s);
                channels[size_t(c)].push_back(double(s));
            }
        }
    }
    return channels;
}

// Frequency from the rising zero crossings over the whole signal.
double frequency(const std::vector<double>& samples) {
    int rising = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) ++rising;
    }
    return rising / (double(samples.size()) / RATE);
}

double rms(const std::vector<double>& samples) {
    double sum = 0;
    for (double s : samples) sum += s * s;
    return std::sqrt(sum / double(samples.size()));
}

}  // namespace

class PrehearAudioTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodes_both_channels_as_16_bit_samples() {
        OggVorbisStream stream(fixture());
        QCOMPARE(stream.channels(), 2);
        QCOMPARE(stream.sample_rate(), RATE);
        QCOMPARE(stream.total_frames(), FRAMES);
        QCOMPARE(stream.bytes_per_frame(), 4);

        // An odd buffer size: only whole frames come out.
        const auto channels = read_channels<std::int16_t>(stream, 1001);
        QCOMPARE(channels.size(), size_t(2));
        QCOMPARE(qint64(channels[0].size()), FRAMES);
        QVERIFY(stream.at_end());
        // The left channel is the 440 Hz tone, the right one an octave above.
        const double left = frequency(channels[0]);
        const double right = frequency(channels[1]);
        QVERIFY2(std::abs(left - 440) < 20, qPrintable(QString::number(left)));
        QVERIFY2(std::abs(right - 880) < 30, qPrintable(QString::number(right)));
        const double expected_rms = AMPLITUDE / std::sqrt(2.0);
        QVERIFY2(std::abs(rms(channels[0]) - expected_rms) < 0.15 * expected_rms,
                 qPrintable(QString::number(rms(channels[0]))));
    }

    void decodes_float_samples_in_range() {
        OggVorbisStream stream(fixture());
        stream.set_sample_type(OggVorbisStream::SampleType::float32);
        QCOMPARE(stream.bytes_per_frame(), 8);
        const auto channels = read_channels<float>(stream, 4096);
        QCOMPARE(channels.size(), size_t(2));
        QCOMPARE(qint64(channels[1].size()), FRAMES);
        double peak = 0;
        for (double s : channels[0]) peak = std::max(peak, std::abs(s));
        QVERIFY2(std::abs(peak - AMPLITUDE / 32768.0) < 0.06, qPrintable(QString::number(peak)));
        QVERIFY2(std::abs(frequency(channels[1]) - 880) < 30,
                 qPrintable(QString::number(frequency(channels[1]))));
    }

    void a_chinese_file_name_opens() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("暖 弦 Pad.nki.ogg"));
        QVERIFY(QFile::copy(fixture(), copy));
        OggVorbisStream stream(copy);
        QCOMPARE(stream.total_frames(), FRAMES);
    }

    void what_is_not_ogg_vorbis_is_refused() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString text = dir.filePath(QStringLiteral("notes.ogg"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a preview\n");
        file.close();
        const QString missing = dir.filePath(QStringLiteral("missing.ogg"));
        for (const QString& path : {text, missing, dir.path()}) {
            bool refused = false;
            try {
                OggVorbisStream stream(path);
            } catch (const PreviewError&) {
                refused = true;
            }
            QVERIFY2(refused, qPrintable(path));
        }
    }

    void plays_through_the_audio_output() {
        AudioPreviewPlayer player;
        if (QMediaDevices::audioOutputs().isEmpty()) {
            // Without an output the player says so instead of pretending to play.
            bool refused = false;
            try {
                player.play(fixture());
            } catch (const PreviewError& error) {
                refused = QString::fromUtf8(error.what()) == QStringLiteral("没有可用的音频输出设备");
            }
            QVERIFY(refused);
            QVERIFY(!player.playing());
            QSKIP("no audio output device on this machine: real playback not checked");
        }
        player.play(fixture());
        QVERIFY(player.playing());
        QTRY_VERIFY_WITH_TIMEOUT(player.processed_microseconds() > 0, 10000);
        // Half a second of sound ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 10000);

        player.play(fixture());
        QVERIFY(player.playing());
        player.stop();
        QVERIFY(!player.playing());
    }
};

QTEST_MAIN(PrehearAudioTest)
#include "prehear_audio_test.moc"
