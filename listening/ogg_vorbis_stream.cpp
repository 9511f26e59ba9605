/*
 * Decodes Ogg Vorbis data from a file or a device the caller supplies. Both constructors end in
 * open_stream, which hands the device to libvorbisfile through the callbacks, checks the header
 * and stores the first link's channel count and rate. After that read and read_planes pull PCM on
 * demand. Each passes the library's result through took, which sets at_end_, lets a hole pass as
 * zero and throws on other errors, so their loops can simply go on until at_end_.
 */
#include "listening/ogg_vorbis_stream.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/regular_file.h"
#include "listening/preview_error.h"

namespace tembrio {

struct OggVorbisStream::Decoder {
    OggVorbis_File file{};
    bool open = false;
    ~Decoder() {
        if (open) ov_clear(&file);
    }
};

namespace {

// libvorbisfile reads through these, with the device as its data source.
size_t read_callback(void* buffer, size_t size, size_t count, void* source) {
    // Also keeps the division by `size` below from dividing by zero.
    if (size == 0 || count == 0) return 0;
    auto* file = static_cast<QIODevice*>(source);
    const qint64 got = file->read(static_cast<char*>(buffer), qint64(size * count));
    // Counts whole items, as fread does; a device error (-1) comes out as 0 items, like the end of
    // the data.
    return got <= 0 ? 0 : size_t(got) / size;
}

int seek_callback(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<QIODevice*>(source);
    qint64 target = 0;
    switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = file->pos() + offset;
            break;
        case SEEK_END:
            target = file->size() + offset;
            break;
        default:
            return -1;
    }
    return target >= 0 && file->seek(target) ? 0 : -1;
}

long tell_callback(void* source) { return long(static_cast<QIODevice*>(source)->pos()); }

// The device is closed by its owner.
int close_callback(void*) { return 0; }

}  // namespace

OggVorbisStream::OggVorbisStream(const QString& path) : decoder_(std::make_unique<Decoder>()) {
    auto file = std::make_unique<QFile>();
    switch (open_regular_file(*file, path)) {
        case RegularFileOpen::opened:
            break;
        case RegularFileOpen::not_a_file:
            throw PreviewError("试听文件不是普通文件");
        case RegularFileOpen::cannot_open:
            throw PreviewError("无法读取试听文件");
    }
    file_ = std::move(file);
    open_stream();
}

OggVorbisStream::OggVorbisStream(std::unique_ptr<QIODevice> device)
    : file_(std::move(device)), decoder_(std::make_unique<Decoder>()) {
    open_stream();
}

void OggVorbisStream::open_stream() {
    const ov_callbacks callbacks{read_callback, seek_callback, close_callback, tell_callback};
    if (ov_open_callbacks(file_.get(), &decoder_->file, nullptr, 0, callbacks) != 0) {
        throw PreviewError("试听文件不是有效的 Ogg Vorbis 文件");
    }
    // Set before the checks below, which may throw: the Decoder member is then still destroyed and
    // releases what the library allocated.
    decoder_->open = true;
    const vorbis_info* info = ov_info(&decoder_->file, -1);
    if (info == nullptr || info->channels <= 0) {
        throw PreviewError("试听文件不是有效的 Ogg Vorbis 文件");
    }
    // The header's rate is taken from the file as it stands: a damaged one may be anything a
    // 32-bit field holds, which a conversion to the output's rate cannot follow.
    if (info->rate < MIN_SAMPLE_RATE || info->rate > MAX_SAMPLE_RATE) {
        throw PreviewError("试听文件的采样率无法播放（" + std::to_string(info->rate) + " Hz）");
    }
    channels_ = info->channels;
    sample_rate_ = int(info->rate);
    const ogg_int64_t frames = ov_pcm_total(&decoder_->file, -1);
    // The library gives a negative code when it cannot tell the length; all of them become -1.
    total_frames_ = frames >= 0 ? qint64(frames) : -1;
}

OggVorbisStream::~OggVorbisStream() = default;

qint64 OggVorbisStream::total_frames() const {
    // The test for a positive count keeps the unknown length: -1 / 2 would be 0 and read as an
    // empty stream.
    return half_rate_ && total_frames_ > 0 ? total_frames_ / 2 : total_frames_;
}

bool OggVorbisStream::set_half_rate(bool half) {
    // half_rate_ changes after the library agreed, so sample_rate() and total_frames() stay in
    // step with what is decoded.
    if (ov_halfrate(&decoder_->file, half ? 1 : 0) != 0) return false;
    half_rate_ = half;
    return true;
}

int OggVorbisStream::bytes_per_frame() const {
    return channels_ * (type_ == SampleType::int16 ? 2 : 4);
}

long OggVorbisStream::took(long got) {
    if (got == 0) {
        at_end_ = true;
    } else if (got < 0 && got != OV_HOLE) {  // after a hole, decoding goes on
        throw PreviewError("试听文件已损坏");
    }
    return std::max(got, 0L);
}

qint64 OggVorbisStream::read_planes(float*** planes, int* plane_count, int max_frames) {
    // A zero from took is either a hole, after which the next call goes on, or the end, which
    // stops the loop.
    while (!at_end_ && max_frames > 0) {
        int section = 0;
        if (const long got = took(ov_read_float(&decoder_->file, planes, max_frames, &section))) {
            *plane_count = ov_info(&decoder_->file, section)->channels;
            return got;
        }
    }
    return 0;
}

qint64 OggVorbisStream::read(char* out, qint64 max_bytes) {
    const int frame_bytes = bytes_per_frame();
    qint64 written = 0;
    // A buffer with less than one frame of room left ends the loop, so 0 can also come back before
    // the end when `max_bytes` is that small.
    while (!at_end_ && max_bytes - written >= frame_bytes) {
        if (type_ == SampleType::int16) {
            int section = 0;
            // Capped at 65536 bytes a call, then cut to whole frames: with three 16-bit channels,
            // 65536 becomes 65532.
            const int room = int(std::min<qint64>(max_bytes - written, 1 << 16));
            written += took(ov_read(&decoder_->file, out + written, room - room % frame_bytes,
                                    Q_BYTE_ORDER == Q_BIG_ENDIAN ? 1 : 0, 2, 1, &section));
            continue;
        }
        float** channels = nullptr;
        int have = 0;
        const qint64 got = read_planes(
            &channels, &have, int(std::min<qint64>((max_bytes - written) / frame_bytes, 4096)));
        // Chained streams may change their channel count; only the first one's channels are
        // kept, and missing ones stay silent.
        auto* samples = reinterpret_cast<float*>(out + written);
        for (qint64 f = 0; f < got; ++f) {
            for (int c = 0; c < channels_; ++c) {
                const float v = c < have ? channels[c][f] : 0.0f;
                samples[f * channels_ + c] = std::clamp(v, -1.0f, 1.0f);
            }
        }
        written += got * frame_bytes;
    }
    return written;
}

}  // namespace tembrio
