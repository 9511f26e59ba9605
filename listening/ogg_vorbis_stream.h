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
    // The rate samples come out at: the file's, or half of it after set_half_rate(true).
    int sample_rate() const { return half_rate_ ? sample_rate_ / 2 : sample_rate_; }
    // Frames (one sample per channel) of the whole stream at sample_rate(), or -1 when the file
    // does not say.
    qint64 total_frames() const;

    // Decodes at half the file's rate from now on (the upper half of the spectrum is never
    // synthesised, which saves a good part of the decoding); before the first read only. False,
    // and the full rate kept, when the stream's blocks are too short for it.
    bool set_half_rate(bool half);

    // Samples come out as signed 16-bit integers (the default) or 32-bit floats in [-1, 1], in
    // the machine's byte order.
    void set_sample_type(SampleType type) { type_ = type; }
    SampleType sample_type() const { return type_; }
    int bytes_per_frame() const;

    // Writes up to `max_bytes` of whole frames to `out`; gives the bytes written, 0 at the end.
    // Throws PreviewError on a damaged stream.
    qint64 read(char* out, qint64 max_bytes);
    bool at_end() const { return at_end_; }

    // The next decoded frames without a copy: one array of up to `max_frames` floats per
    // channel (`*planes`, `*plane_count` of them: a chained stream's later links may have
    // another count), valid until the next read. Gives the frames, 0 at the end; throws
    // PreviewError on a damaged stream. The samples are the decoder's own, not clamped.
    qint64 read_planes(float*** planes, int* plane_count, int max_frames);

private:
    struct Decoder;
    void open_stream();
    // What a decoder call gave, as bytes or frames: 0 at the end (and then at_end()) or after a
    // hole in the data; throws PreviewError on any other failure.
    long took(long got);
    std::unique_ptr<QIODevice> file_;
    std::unique_ptr<Decoder> decoder_;
    int channels_ = 0;
    int sample_rate_ = 0;
    qint64 total_frames_ = -1;
    bool half_rate_ = false;
    SampleType type_ = SampleType::int16;
    bool at_end_ = false;
};

}  // namespace tembrio
