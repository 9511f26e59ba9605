#include "app/audio/preview_source.h"

#include "app/prehear.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tembrio {

PreviewSource::PreviewSource(std::unique_ptr<OggVorbisStream> stream, const QAudioFormat& format)
    : stream_(std::move(stream)), format_(format) {
    const bool same_shape = format.sampleRate() == stream_->sample_rate() &&
                            format.channelCount() == stream_->channels();
    if (same_shape && format.sampleFormat() == QAudioFormat::Int16) return;
    stream_->set_sample_type(OggVorbisStream::SampleType::float32);
    if (same_shape && format.sampleFormat() == QAudioFormat::Float) return;
    converter_ = std::make_unique<PcmConverter>(stream_->sample_rate(), stream_->channels(),
                                                format.sampleRate(), format.channelCount());
}

bool PreviewSource::atEnd() const {
    // QIODevice may still hold what it read ahead from readData.
    return failed_ || (QIODevice::bytesAvailable() == 0 && stream_->at_end() && pending_.empty());
}

qint64 PreviewSource::bytesAvailable() const {
    // Something is always ready until the end: decoding happens as it is read.
    return QIODevice::bytesAvailable() + (atEnd() ? 0 : format_.bytesForFrames(1024));
}

qint64 PreviewSource::readData(char* data, qint64 max_size) {
    if (failed_) return -1;
    try {
        return converter_ ? read_converted(data, max_size) : stream_->read(data, max_size);
    } catch (const PreviewError& error) {
        // A damaged stream ends the preview where the damage begins.
        qWarning("preview: %s", error.what());
        failed_ = true;
        return -1;
    }
}

qint64 PreviewSource::read_converted(char* data, qint64 max_size) {
    const int out_channels = format_.channelCount();
    const int sample_bytes = format_.bytesPerSample();
    const qint64 wanted = max_size / (sample_bytes * out_channels) * out_channels;
    while (qint64(pending_.size()) < wanted && !stream_->at_end()) {
        decoded_.resize(size_t(4096 * stream_->channels()));
        const qint64 got = stream_->read(reinterpret_cast<char*>(decoded_.data()),
                                         qint64(decoded_.size() * sizeof(float)));
        converter_->push(decoded_.data(), got / stream_->bytes_per_frame(), pending_);
        if (stream_->at_end()) converter_->finish(pending_);
    }
    const qint64 samples = std::min<qint64>(wanted, qint64(pending_.size()));
    for (qint64 i = 0; i < samples; ++i) write_sample(pending_[size_t(i)], data + i * sample_bytes);
    pending_.erase(pending_.begin(), pending_.begin() + samples);
    return samples * sample_bytes;
}

void PreviewSource::write_sample(float value, char* out) const {
    const float v = std::clamp(value, -1.0f, 1.0f);
    switch (format_.sampleFormat()) {
        case QAudioFormat::Int16: {
            const auto s = qint16(std::lround(v * 32767.0f));
            std::memcpy(out, &s, sizeof s);
            break;
        }
        case QAudioFormat::Int32: {
            const auto s = qint32(std::llround(double(v) * 2147483647.0));
            std::memcpy(out, &s, sizeof s);
            break;
        }
        default:
            std::memcpy(out, &v, sizeof v);
            break;
    }
}

}  // namespace tembrio
