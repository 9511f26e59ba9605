#include "app/audio/audio_preview_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QList>
#include <QMediaDevices>
#include <memory>
#include <utility>

#include "app/audio/preview_source.h"
#include "listening/ogg_vorbis_stream.h"
#include "messages/window_texts.h"

namespace tembrio {

namespace {

bool convertible(QAudioFormat::SampleFormat type) {
    return type == QAudioFormat::Int16 || type == QAudioFormat::Int32 ||
           type == QAudioFormat::Float;
}

// The formats to try, best first: the file's own rate and channels as 16-bit or float samples
// where the output says it takes them, then the output's preferred format, which the source
// converts to. (An output may claim a format and still fail to open with it: Qt's Windows
// output converts through Media Foundation, which is missing from some systems.)
QList<QAudioFormat> candidate_formats(const QAudioDevice& device, const OggVorbisStream& stream) {
    QList<QAudioFormat> formats;
    QAudioFormat own;
    own.setSampleRate(stream.sample_rate());
    own.setChannelCount(stream.channels());
    for (QAudioFormat::SampleFormat type : {QAudioFormat::Int16, QAudioFormat::Float}) {
        own.setSampleFormat(type);
        if (device.isFormatSupported(own)) formats.append(own);
    }
    const QAudioFormat preferred = device.preferredFormat();
    if (preferred.isValid() && convertible(preferred.sampleFormat()) &&
        !formats.contains(preferred)) {
        formats.append(preferred);
    }
    return formats;
}

}  // namespace

AudioPreviewPlayer::AudioPreviewPlayer() = default;

AudioPreviewPlayer::~AudioPreviewPlayer() { stop(); }

void AudioPreviewPlayer::play(const QString& file) {
    stop();
    auto stream = std::make_unique<OggVorbisStream>(file);

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) throw PreviewError(NO_AUDIO_OUTPUT_TEXT.toStdString());

    const QList<QAudioFormat> formats = candidate_formats(device, *stream);
    if (formats.isEmpty()) throw PreviewError(AUDIO_FORMAT_UNSUPPORTED_TEXT.toStdString());
    for (const QAudioFormat& format : formats) {
        if (!stream) stream = std::make_unique<OggVorbisStream>(file);
        source_ = new PreviewSource(std::move(stream), format);
        // The sink reads as it plays; a read-ahead buffer in between would only add a copy.
        source_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        sink_ = new QAudioSink(device, format);
        QObject::connect(sink_, &QAudioSink::stateChanged, &context_,
                         [this](QAudio::State state) { on_state_changed(state); });
        sink_->start(source_);
        if (sink_->error() == QAudio::NoError) return;
        stop();
    }
    throw PreviewError(AUDIO_OUTPUT_NOT_OPENED_TEXT.toStdString());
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
    if (finished || lost) {
        stop();
        report_ended();
    }
}

}  // namespace tembrio
