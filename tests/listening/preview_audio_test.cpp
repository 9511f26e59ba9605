// Decoding previews for analysis: a preview at any rate comes out at the analysis rate, its
// channels apart (more than two folded into two), and files that are no preview fail with a reason,
// never a crash.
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

// `channels` interleaved channels: the sine in those `with_sine` names, silence in the others.
QByteArray sine_in(const std::vector<bool>& with_sine, double hz, double seconds, int rate,
                   float quality = 0.4f) {
    const std::vector<float> mono = test::sine(hz, seconds, rate, 0.8);
    const std::size_t channels = with_sine.size();
    std::vector<float> out(mono.size() * channels, 0.0f);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        for (std::size_t c = 0; c < channels; ++c)
            out[i * channels + c] = with_sine[c] ? mono[i] : 0;
    }
    return test::encode_ogg_vorbis(out, int(channels), rate, quality);
}

float peak_of(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

TEST(PreviewAudio, ComesOutAtTheAnalysisRateItsChannelsApart) {
    const QString root = test::fresh_folder_for_current_test();
    SoundAnalyser analyser;
    // 48 kHz is decoded at half its rate and converted, 44.1 kHz only halved, 22.05 kHz as it is,
    // 32 kHz converted; the tone stays where it was.
    for (const int rate : {48000, 44100, 22050, 32000}) {
        SCOPED_TRACE(rate);
        const QString path = root + "/tone" + QString::number(rate) + ".nki.ogg";
        test::write_file(path, sine_in({true, false}, 1000, 1.0, rate));
        const PreviewAudio audio = decode_preview(path);
        EXPECT_EQ(audio.source_rate, rate);
        EXPECT_EQ(audio.source_channels, 2);
        EXPECT_NEAR(double(audio.first.size()), ANALYSIS_RATE, 200.0);
        ASSERT_EQ(audio.second.size(), audio.first.size());
        EXPECT_NEAR(peak_of(audio.first), 0.8, 0.08);
        EXPECT_LT(peak_of(audio.second), 0.05);
        EXPECT_NEAR(analyser.analyse(audio.first, audio.second).descriptors.low_peak_hz, 1000.0,
                    15.0);
    }
    // Only the start of a long preview.
    const PreviewAudio start = decode_preview(root + "/tone48000.nki.ogg", 0.25);
    EXPECT_NEAR(double(start.first.size()), ANALYSIS_RATE * 0.25, 100.0);
    EXPECT_EQ(start.second.size(), start.first.size());
}

TEST(PreviewAudio, MonoStaysOneChannelAndMoreChannelsFoldIntoTwo) {
    const QString root = test::fresh_folder_for_current_test();
    test::write_file(root + "/mono.ogg", sine_in({true}, 500, 0.5, 44100));
    const PreviewAudio mono = decode_preview(root + "/mono.ogg");
    EXPECT_EQ(mono.source_channels, 1);
    EXPECT_NEAR(peak_of(mono.first), 0.8, 0.08);
    EXPECT_TRUE(mono.second.empty());

    // Three channels (left, centre, right): the first and third into the first, the centre
    // into the second.
    test::write_file(root + "/three.ogg", sine_in({false, true, false}, 500, 0.5, 44100));
    const PreviewAudio three = decode_preview(root + "/three.ogg");
    EXPECT_EQ(three.source_channels, 3);
    ASSERT_EQ(three.second.size(), three.first.size());
    EXPECT_LT(peak_of(three.first), 0.05);
    EXPECT_NEAR(peak_of(three.second), 0.8, 0.08);
    test::write_file(root + "/outer.ogg", sine_in({true, false, true}, 500, 0.5, 44100));
    const PreviewAudio outer = decode_preview(root + "/outer.ogg");
    EXPECT_NEAR(peak_of(outer.first), 0.8, 0.08);
    EXPECT_LT(peak_of(outer.second), 0.05);
}

TEST(PreviewAudio, TheLowestQualityStillDecodesToTheSameTone) {
    const QString root = test::fresh_folder_for_current_test();
    const QString path = root + "/low.nki.ogg";
    test::write_file(path, sine_in({true, false}, 300, 1.0, 44100, -0.1f));
    SoundAnalyser analyser;
    const PreviewAudio audio = decode_preview(path);
    EXPECT_NEAR(analyser.analyse(audio.first, audio.second).descriptors.low_peak_hz, 300.0, 10.0);
}

TEST(PreviewAudio, FilesThatAreNoPreviewFailWithAReason) {
    const QString root = test::fresh_folder_for_current_test();
    const QByteArray good = sine_in({true, false}, 440, 0.5, 44100);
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
            EXPECT_LE(audio.first.size(), std::size_t(ANALYSIS_RATE));
        } catch (const PreviewError& error) {
            EXPECT_STRNE(error.what(), "");
        }
    }
    // A flipped stream never crashes the decoder; what it decodes is finite.
    test::write_file(root + "/flipped.ogg", flipped);
    try {
        const PreviewAudio audio = decode_preview(root + "/flipped.ogg");
        for (const auto* channel : {&audio.first, &audio.second}) {
            for (float s : *channel) ASSERT_TRUE(std::isfinite(s));
        }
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
