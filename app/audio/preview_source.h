#pragma once

#include "listening/ogg_vorbis_stream.h"
#include "app/audio/pcm_converter.h"

#include <QAudioFormat>
#include <QIODevice>

#include <memory>
#include <vector>

namespace tembrio {

// The PCM of one preview as a sequential device the audio sink reads from, in the sink's
// format (16-bit, 32-bit or float samples): straight from the decoder where the output takes
// the file's rate and channels, converted otherwise.
class PreviewSource final : public QIODevice {
public:
    PreviewSource(std::unique_ptr<OggVorbisStream> stream, const QAudioFormat& format);

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 max_size) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 read_converted(char* data, qint64 max_size);
    void write_sample(float value, char* out) const;

    std::unique_ptr<OggVorbisStream> stream_;
    QAudioFormat format_;
    std::unique_ptr<PcmConverter> converter_;
    std::vector<float> decoded_;
    std::vector<float> pending_;  // converted samples not yet taken
    bool failed_ = false;
};

}  // namespace tembrio
