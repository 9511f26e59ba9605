// Decoding previews for analysis: a preview at another rate and with two channels comes out as
// mono at the analysis rate, and files that are no preview fail with a reason, never a crash.
#include "listening/preview_audio.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>

#include "listening/preview_error.h"
#include "listening/sound_features.h"
#include "tests/listening/ogg_writer.h"
#include "tests/listening/signals.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

// Stereo: the sine on the left, silence on the right.
QByteArray stereo_sine(double hz, double seconds, int rate, float quality = 0.4f) {
    const std::vector<float> mono = test::sine(hz, seconds, rate, 0.8);
    std::vector<float> stereo(mono.size() * 2, 0.0f);
    for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = mono[i];
    return test::encode_ogg_vorbis(stereo, 2, rate, quality);
}

TEST(PreviewAudio, ComesOutMonoAtTheAnalysisRate) {
    const QString root = test::fresh_folder_for_current_test();
    const QString path = root + "/tone.nki.ogg";
    test::write_file(path, stereo_sine(1000, 1.0, 48000));
    const PreviewAudio audio = decode_preview(path);
    EXPECT_EQ(audio.source_rate, 48000);
    EXPECT_EQ(audio.source_channels, 2);
    EXPECT_NEAR(double(audio.samples.size()), 44100.0, 200.0);
    // Mixed down: half the left channel's level.
    float peak = 0;
    for (float s : audio.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.4, 0.05);
    SoundAnalyser analyser;
    EXPECT_NEAR(analyser.analyse(audio.samples).descriptors.low_peak_hz, 1000.0, 15.0);

    // Only the start of a long preview.
    EXPECT_NEAR(double(decode_preview(path, 0.25).samples.size()), 44100 * 0.25, 100.0);
}

TEST(PreviewAudio, TheLowestQualityStillDecodesToTheSameTone) {
    const QString root = test::fresh_folder_for_current_test();
    const QString path = root + "/low.nki.ogg";
    test::write_file(path, stereo_sine(300, 1.0, 44100, -0.1f));
    SoundAnalyser analyser;
    EXPECT_NEAR(analyser.analyse(decode_preview(path).samples).descriptors.low_peak_hz, 300.0,
                10.0);
}

TEST(PreviewAudio, FilesThatAreNoPreviewFailWithAReason) {
    const QString root = test::fresh_folder_for_current_test();
    const QByteArray good = stereo_sine(440, 0.5, 44100);
    QByteArray wrong_rate = good;
    // The identification header's rate (bytes 12-15 of its packet, after the 28-byte page
    // header and the 1-byte segment table: offset 40): 0 Hz, which no preview has.
    for (int i = 40; i < 44; ++i) wrong_rate[i] = 0;
    QByteArray flipped = good;
    for (qsizetype i = good.size() / 3; i < good.size(); i += 7) flipped[i] = char(~flipped[i]);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"text", "this is not a preview\n"},
        {"ogg page marker only", "OggS"},
        {"headers only", good.left(200)},
        {"truncated to its headers' end", good.left(3500)},
        {"zero sample rate", wrong_rate},
        {"random bytes", QByteArray(4096, '\x5a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + "/" + c.name + ".ogg";
        test::write_file(path, c.bytes);
        try {
            const PreviewAudio audio = decode_preview(path);
            // A stream cut at a page boundary decodes what it holds.
            EXPECT_LE(audio.samples.size(), std::size_t(44100));
        } catch (const PreviewError& error) {
            EXPECT_STRNE(error.what(), "");
        }
    }
    // A flipped stream never crashes the decoder; what it decodes is finite.
    test::write_file(root + "/flipped.ogg", flipped);
    try {
        for (float s : decode_preview(root + "/flipped.ogg").samples) ASSERT_TRUE(std::isfinite(s));
    } catch (const PreviewError&) {
    }
    EXPECT_THROW(decode_preview(root + "/missing.ogg"), PreviewError);
    ASSERT_TRUE(QDir().mkpath(root + "/folder.ogg"));
    EXPECT_THROW(decode_preview(root + "/folder.ogg"), PreviewError);
    for (const char* name : {"empty", "text", "ogg page marker only", "zero sample rate"}) {
        EXPECT_THROW(decode_preview(root + "/" + name + ".ogg"), PreviewError) << name;
    }
}

}  // namespace
}  // namespace tembrio
