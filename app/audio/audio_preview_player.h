#pragma once

#include "app/prehear.h"

#include <QAudio>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

class QAudioSink;

namespace tembrio {

class PreviewSource;

// Plays a preview through the default audio output: the file is decoded while it plays (the
// sink pulls a little PCM at a time), so the window never waits for a whole file. The sink
// stops by itself at the end of the preview.
class AudioPreviewPlayer final : public PreviewPlayer {
public:
    AudioPreviewPlayer();
    ~AudioPreviewPlayer() override;

    void play(const QString& file) override;
    void stop() override;

    // What plays now, for checks: true from play() until the preview ends or stop().
    bool playing() const;
    // Microseconds of audio the output has taken so far (0 when nothing plays).
    qint64 processed_microseconds() const;

private:
    void on_state_changed(QAudio::State state);

    QObject context_;  // receiver of the sink's signals, so they end with the player
    QAudioSink* sink_ = nullptr;
    PreviewSource* source_ = nullptr;
};

}  // namespace tembrio
