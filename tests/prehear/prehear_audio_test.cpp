// Previews decoded from a real Ogg Vorbis file, and played through the audio output where this
// machine has one.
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

#include "app/audio/audio_preview_player.h"
#include "listening/ogg_vorbis_stream.h"
#include "app/audio/pcm_converter.h"
#include "app/audio/preview_source.h"
#include "app/prehear.h"

using tembrio::AudioPreviewPlayer;
using tembrio::OggVorbisStream;
using tembrio::PcmConverter;
using tembrio::PreviewError;
using tembrio::PreviewSource;

namespace {

// Fixture: 0.5 s, 22050 Hz, left 440 Hz, right 880 Hz, amplitude 12000 (see fixtures/README.md).
constexpr int RATE = 22050;
constexpr qint64 FRAMES = RATE / 2;
constexpr double AMPLITUDE = 12000.0;

QString fixture() {
    return QDir(qEnvironmentVariable("TEMBRIO_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/prehear/fixtures/tone_440_880.ogg"));
}

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, initial value 0.
quint32 ogg_crc(const QByteArray& page) {
    quint32 crc = 0;
    for (const char byte : page) {
        crc ^= quint32(quint8(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// Writes the fixture to `path` with `rate` in its identification header (the first page:
// 27 header bytes, the segment table, then the packet "\x01vorbis", version, channel count,
// rate), the page's checksum made anew.
bool write_with_rate(const QString& path, quint32 rate) {
    QFile in(fixture());
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = in.readAll();
    if (bytes.size() < 27 || !bytes.startsWith("OggS")) return false;
    const int segments = quint8(bytes[26]);
    int body = 0;
    for (int i = 0; i < segments; ++i) body += quint8(bytes[27 + i]);
    const int packet = 27 + segments;
    const int page_size = packet + body;
    if (bytes.size() < page_size || bytes.mid(packet, 7) != QByteArray("\x01vorbis", 7)) {
        return false;
    }
    for (int i = 0; i < 4; ++i) bytes[packet + 12 + i] = char((rate >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) bytes[22 + i] = 0;
    const quint32 crc = ogg_crc(bytes.left(page_size));
    for (int i = 0; i < 4; ++i) bytes[22 + i] = char((crc >> (8 * i)) & 0xFF);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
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
double frequency(const std::vector<double>& samples, int rate = RATE) {
    int rising = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) ++rising;
    }
    return rising / (double(samples.size()) / rate);
}

// Everything a preview source gives in `format`, split by channel.
template <typename Sample>
std::vector<std::vector<double>> read_source(const QAudioFormat& format) {
    PreviewSource source(std::make_unique<OggVorbisStream>(fixture()), format);
    source.open(QIODevice::ReadOnly);
    std::vector<std::vector<double>> channels(size_t(format.channelCount()));
    QByteArray all;
    while (!source.atEnd()) {
        const QByteArray piece = source.read(1000);
        if (piece.isEmpty()) break;
        all += piece;
    }
    const int frame = format.bytesPerFrame();
    if (all.size() % frame != 0) return {};
    for (qsizetype at = 0; at < all.size(); at += frame) {
        for (int c = 0; c < format.channelCount(); ++c) {
            Sample s;
            std::memcpy(&s, all.constData() + at + c * qsizetype(sizeof(Sample)), sizeof s);
            channels[size_t(c)].push_back(double(s));
        }
    }
    return channels;
}

QAudioFormat audio_format(int rate, int channels, QAudioFormat::SampleFormat type) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(type);
    return format;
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

    // A damaged header may give any rate a 32-bit field holds; the stream refuses those it
    // cannot convert (a negative one once ran the converter off its buffer, a tiny one made a
    // single read of gigabytes) and keeps the usual ones.
    void a_sample_rate_out_of_range_is_refused() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        struct Case {
            quint32 rate;
            bool opens;
        };
        const Case cases[] = {{0, false},           {1, false},          {999, false},
                              {1000, true},         {8000, true},        {48000, true},
                              {768000, true},       {768001, false},     {80000000, false},
                              {0x80000000u, false}, {0xFFFFFFFFu, false}};
        for (const Case& c : cases) {
            const QString path = dir.filePath(QStringLiteral("rate_%1.ogg").arg(c.rate));
            QVERIFY(write_with_rate(path, c.rate));
            QString refusal;
            try {
                OggVorbisStream stream(path);
                QCOMPARE(stream.sample_rate(), int(c.rate));
                QCOMPARE(stream.channels(), 2);
            } catch (const PreviewError& error) {
                refusal = QString::fromUtf8(error.what());
            }
            QVERIFY2(c.opens == refusal.isEmpty(),
                     qPrintable(QStringLiteral("%1 Hz: %2").arg(c.rate).arg(refusal)));
        }
    }

    void converter_output_does_not_depend_on_the_pieces() {
        // 300 stereo frames of a ramp, converted 22050 -> 48000 in one piece and in odd pieces.
        std::vector<float> input;
        for (int f = 0; f < 300; ++f) {
            input.push_back(float(f) / 300.0f);
            input.push_back(-float(f) / 300.0f);
        }
        std::vector<float> whole;
        PcmConverter(22050, 2, 48000, 2).push(input.data(), 300, whole);
        for (qint64 piece : {1, 7, 64, 299}) {
            PcmConverter converter(22050, 2, 48000, 2);
            std::vector<float> pieces;
            for (qint64 at = 0; at < 300; at += piece) {
                converter.push(input.data() + at * 2, std::min<qint64>(piece, 300 - at), pieces);
            }
            QCOMPARE(pieces.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i)
                QVERIFY(std::abs(pieces[i] - whole[i]) < 1e-6f);
        }
        // All but the last input frame are covered: 299 input intervals at 48000/22050.
        QVERIFY2(std::abs(double(whole.size() / 2) - 299 * 48000.0 / 22050.0) <= 1.0,
                 qPrintable(QString::number(whole.size() / 2)));
        // Interpolated between neighbours: a ramp stays a ramp.
        for (size_t f = 1; f < whole.size() / 2; ++f) QVERIFY(whole[2 * f] > whole[2 * f - 2]);
    }

    void converter_maps_channels() {
        const float stereo[] = {0.5f, -0.25f, 0.75f, 0.25f};
        const float mono[] = {0.5f, -0.5f};
        const struct {
            int in_channels;
            int out_channels;
            const float* in;
            std::vector<float> out;
        } cases[] = {
            {2, 1, stereo, {0.125f}},              // mean of the channels
            {1, 2, mono, {0.5f, 0.5f}},            // mono on every channel
            {2, 3, stereo, {0.5f, -0.25f, 0.0f}},  // by position, extra silent
        };
        for (const auto& c : cases) {
            std::vector<float> out;
            // Same rate: the first frame comes out, the second is held for interpolation
            // until the input ends.
            PcmConverter converter(44100, c.in_channels, 44100, c.out_channels);
            converter.push(c.in, 2, out);
            QCOMPARE(out.size(), c.out.size());
            for (size_t i = 0; i < out.size(); ++i) QCOMPARE(out[i], c.out[i]);
            converter.finish(out);
            QCOMPARE(out.size(), 2 * c.out.size());
        }
    }

    void a_source_gives_the_outputs_format() {
        // The file's own shape: straight from the decoder.
        const auto direct = read_source<std::int16_t>(audio_format(RATE, 2, QAudioFormat::Int16));
        QCOMPARE(direct.size(), size_t(2));
        QCOMPARE(qint64(direct[0].size()), FRAMES);

        // Another rate, as float: both tones keep their pitch.
        const auto resampled = read_source<float>(audio_format(48000, 2, QAudioFormat::Float));
        QCOMPARE(resampled.size(), size_t(2));
        const double frames = double(resampled[0].size());
        QVERIFY2(std::abs(frames - FRAMES * 48000.0 / RATE) < 4,
                 qPrintable(QString::number(frames)));
        QVERIFY2(std::abs(frequency(resampled[0], 48000) - 440) < 20,
                 qPrintable(QString::number(frequency(resampled[0], 48000))));
        QVERIFY2(std::abs(frequency(resampled[1], 48000) - 880) < 30,
                 qPrintable(QString::number(frequency(resampled[1], 48000))));

        // Mono 16-bit: the mean of two equal-level tones has half the level of each.
        const auto mono = read_source<std::int16_t>(audio_format(44100, 1, QAudioFormat::Int16));
        QCOMPARE(mono.size(), size_t(1));
        QVERIFY2(std::abs(rms(mono[0]) - AMPLITUDE / 2) < 0.15 * AMPLITUDE / 2,
                 qPrintable(QString::number(rms(mono[0]))));

        // 32-bit integers at the file's rate: the full scale is 2^31.
        const auto wide = read_source<std::int32_t>(audio_format(RATE, 2, QAudioFormat::Int32));
        QCOMPARE(qint64(wide[0].size()), FRAMES);
        const double expected = AMPLITUDE / 32768.0 * 2147483647.0 / std::sqrt(2.0);
        QVERIFY2(std::abs(rms(wide[0]) - expected) < 0.15 * expected,
                 qPrintable(QString::number(rms(wide[0]))));
    }

    void plays_through_the_audio_output() {
        AudioPreviewPlayer player;
        if (QMediaDevices::audioOutputs().isEmpty()) {
            // Without an output the player says so instead of pretending to play.
            bool refused = false;
            try {
                player.play(fixture());
            } catch (const PreviewError& error) {
                refused =
                    QString::fromUtf8(error.what()) == QStringLiteral("没有可用的音频输出设备");
            }
            QVERIFY(refused);
            QVERIFY(!player.playing());
            QSKIP("no audio output device on this machine: real playback not checked");
        }
#ifdef Q_OS_WIN
        // The Windows build is tested under Wine, whose audio output is partial: a device can
        // be listed that does not open or never takes a sample.
        try {
            player.play(fixture());
        } catch (const PreviewError& error) {
            const QByteArray why = QByteArray("the audio output does not open here (") +
                                   error.what() + "): real playback not checked";
            QSKIP(why.constData());
        }
        if (!QTest::qWaitFor([&] { return player.processed_microseconds() > 0; }, 10000)) {
            QSKIP("the audio output takes no samples here: real playback not checked");
        }
#else
        player.play(fixture());
        QVERIFY(player.playing());
        QTRY_VERIFY_WITH_TIMEOUT(player.processed_microseconds() > 0, 10000);
#endif
        // Half a second of sound ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 10000);

        player.play(fixture());
        QVERIFY(player.playing());
        player.stop();
        QVERIFY(!player.playing());
    }

    void tells_when_a_preview_ends_by_itself_and_not_when_stopped() {
        if (QMediaDevices::audioOutputs().isEmpty()) {
            QSKIP("no audio output device on this machine: the end of playback not checked");
        }
        AudioPreviewPlayer player;
        int ended = 0;
        player.set_ended_handler([&ended] { ++ended; });
        try {
            player.play(fixture());
        } catch (const PreviewError& error) {
            const QByteArray why = QByteArray("the audio output does not open here (") +
                                   error.what() + "): the end of playback not checked";
            QSKIP(why.constData());
        }
        if (!QTest::qWaitFor([&] { return player.processed_microseconds() > 0; }, 10000)) {
            QSKIP("the audio output takes no samples here: the end of playback not checked");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 10000);
        QCOMPARE(ended, 1);

        // Stopped, or replaced by the next preview: no end is told.
        player.play(fixture());
        player.play(fixture());
        player.stop();
        QTest::qWait(50);
        QCOMPARE(ended, 1);
    }
};

QTEST_MAIN(PrehearAudioTest)
#include "prehear_audio_test.moc"
