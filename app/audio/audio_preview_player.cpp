#include "app/audio/audio_preview_player.h"

#include "app/audio/ogg_vorbis_stream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <memory>
#include <utility>

namespace tembrio {

// The PCM of one preview as a sequential device the audio sink reads from.
class PreviewSource final : public QIODevice {
public:
    explicit PreviewSource(std::unique_ptr<OggVorbisStream> stream) : stream_(std::move(stream)) {}

    bool isSequential() const override { return true; }
    bool atEnd() const override { return failed_ || stream_->at_end(); }
    qint64 bytesAvailable() const override {
        // Something is always ready until the end: decoding happens as it is read.
        return QIODevice::bytesAvailable() + (atEnd() ? 0 : stream_->bytes_per_frame() * 1024);
    }

protected:
    qint64 readData(char* data, qint64 max_size) override {
        if (failed_) return -1;
        try {
            return stream_->read(data, max_size);
        } catch (const PreviewError& error) {
            // A damaged stream ends the preview where the damage begins.
            qWarning("preview: %s", error.what());
            failed_ = true;
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<OggVorbisStream> stream_;
    bool failed_ = false;
};

AudioPreviewPlayer::AudioPreviewPlayer() = default;

AudioPreviewPlayer::~AudioPreviewPlayer() { stop(); }

void AudioPreviewPlayer::play(const QString& file) {
    stop();
    auto stream = std::make_unique<OggVorbisStream>(file);

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) throw PreviewError("没有可用的音频输出设备");

    QAudioFormat format;
    format.setSampleRate(stream->sample_rate());
    format.setChannelCount(stream->channels());
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        format.setSampleFormat(QAudioFormat::Float);
        stream->set_sample_type(OggVorbisStream::SampleType::float32);
        if (!device.isFormatSupported(format)) {
            throw PreviewError("音频输出设备不支持此试听文件的格式");
        }
    }

    source_ = new PreviewSource(std::move(stream));
    source_->open(QIODevice::ReadOnly);
    sink_ = new QAudioSink(device, format);
    QObject::connect(sink_, &QAudioSink::stateChanged, &context_,
                     [this](QAudio::State state) { on_state_changed(state); });
    sink_->start(source_);
    if (sink_->error() != QAudio::NoError) {
        stop();
        throw PreviewError("无法打开音频输出设备");
    }
}

void AudioPreviewPlayer::stop() {
    if (sink_ != nullptr) {
        QObject::disconnect(sink_, nullptr, &context_, nullptr);
        sink_->stop();
        // The sink may be inside one of its own signals here: it goes once control returns to
        // the event loop; its source goes with it.
        source_->setParent(sink_);
        sink_->deleteLater();
    } else {
        delete source_;
    }
    sink_ = nullptr;
    source_ = nullptr;
}

bool AudioPreviewPlayer::playing() const {
    return sink_ != nullptr && sink_->state() != QAudio::StoppedState;
}

qint64 AudioPreviewPlayer::processed_microseconds() const {
    return sink_ != nullptr ? sink_->processedUSecs() : 0;
}

void AudioPreviewPlayer::on_state_changed(QAudio::State state) {
    if (sink_ == nullptr) return;
    // Idle with the source used up: the preview has played to its end (or its stream broke
    // off); idle before that is a short underrun the sink recovers from. Stopped with an error:
    // the device went away.
    const bool finished = state == QAudio::IdleState && source_->atEnd();
    const bool lost = state == QAudio::StoppedState && sink_->error() != QAudio::NoError;
    if (finished || lost) stop();
}

}  // namespace tembrio
