// The preview reader over arbitrary bytes: decoding (libvorbisfile through the stream's
// callbacks) and the analysis of what was decoded. Nothing may crash; a preview either fails
// with a reason or gives finite samples, and its analysis finite values.
#include <QBuffer>
#include <QByteArray>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "listening/ogg_vorbis_stream.h"
#include "listening/preview_audio.h"
#include "listening/preview_error.h"
#include "listening/sound_features.h"

using namespace tembrio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::init_once();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer->open(QIODevice::ReadOnly);
    try {
        OggVorbisStream stream(std::move(buffer));
        // A short cap keeps a stream that claims hours of audio cheap.
        const PreviewAudio audio = decode_preview(stream, 2.0);
        TEMBRIO_FUZZ_CHECK(audio.second.empty() || audio.second.size() == audio.first.size(),
                           QString());
        for (const auto* channel : {&audio.first, &audio.second}) {
            for (float s : *channel) TEMBRIO_FUZZ_CHECK(std::isfinite(s), QString());
        }
        static SoundAnalyser analyser;
        const SoundAnalysis analysis = analyser.analyse(audio.first, audio.second);
        for (float v : analysis.vector) TEMBRIO_FUZZ_CHECK(std::isfinite(v), QString());
    } catch (const PreviewError& error) {
        TEMBRIO_FUZZ_CHECK(error.what()[0] != '\0', QString());
    }
    return 0;
}
