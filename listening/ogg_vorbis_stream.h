#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace tembrio {

// Decodes an Ogg Vorbis file piece by piece into interleaved PCM, so playback can pull what it
// needs without decoding the whole file first. The file is read through QFile, so names
// outside the system code page (Chinese folder names on Windows) open as well.
class OggVorbisStream {
public:
    enum class SampleType { int16, float32 };

    // Sample rates a preview may have; outside them the file is refused as damaged.
    static constexpr long MIN_SAMPLE_RATE = 1000;
    static constexpr long MAX_SAMPLE_RATE = 768000;

    // Opens `path`; throws PreviewError when it cannot be read, is not Ogg Vorbis or has a
    // sample rate outside the range above.
    explicit OggVorbisStream(const QString& path);
    // The same over an open, seekable device (a buffer in memory, for the fuzz target).
    explicit OggVorbisStream(std::unique_ptr<QIODevice> device);
    ~OggVorbisStream();
    OggVorbisStream(const OggVorbisStream&) = delete;
    OggVorbisStream& operator=(const OggVorbisStream&) = delete;

    int channels() const { return channels_; }
    int sample_rate() const { return sample_rate_; }
    // Frames (one sample per channel) of the whole stream, or -1 when the file does not say.
    qint64 total_frames() const { return total_frames_; }

    // Samples come out as signed 16-bit integers (the default) or 32-bit floats in [-1, 1], in
    // the machine's byte order.
    void set_sample_type(SampleType type) { type_ = type; }
    SampleType sample_type() const { return type_; }
    int bytes_per_frame() const;

    // Writes up to `max_bytes` of whole frames to `out`; gives the bytes written, 0 at the end.
    // Throws PreviewError on a damaged stream.
    qint64 read(char* out, qint64 max_bytes);
    bool at_end() const { return at_end_; }

private:
    struct Decoder;
    void open_stream();
    std::unique_ptr<QIODevice> file_;
    std::unique_ptr<Decoder> decoder_;
    int channels_ = 0;
    int sample_rate_ = 0;
    qint64 total_frames_ = -1;
    SampleType type_ = SampleType::int16;
    bool at_end_ = false;
};

}  // namespace tembrio
