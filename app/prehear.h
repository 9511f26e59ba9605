#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <utility>

#include "listening/preview_error.h"

namespace tembrio {

// Plays preview files. The window holds one and calls it on the GUI thread; tests install a
// fake that records what was played and stopped.
class PreviewPlayer {
public:
    virtual ~PreviewPlayer() = default;
    // Stops what plays and starts `file` (an .ogg preview). Throws PreviewError when the file
    // cannot be played; nothing plays then.
    virtual void play(const QString& file) = 0;
    // Stops playback; does nothing when nothing plays.
    virtual void stop() = 0;

    // `ended` runs on the GUI thread when a preview that play() started ends by itself: played
    // to its end, or its output went away. Never for stop(), nor for a play() that threw.
    void set_ended_handler(std::function<void()> ended) { ended_ = std::move(ended); }

protected:
    // For players: the preview started last has ended by itself.
    void report_ended() const {
        if (ended_) ended_();
    }

private:
    std::function<void()> ended_;
};

// Whether this build plays previews (built with Qt Multimedia and libvorbisfile).
bool prehear_supported();

// The player of this build: audio output where prehear is built, otherwise one that plays
// nothing.
std::unique_ptr<PreviewPlayer> make_preview_player();

// Status texts of prehear.
QString no_preview_text();                     // "该音色没有试听文件"
QString previewing_text(const QString& name);  // "正在试听：{name}"
QString preview_failed_prefix();               // "试听失败："
QString preview_ended_text();                  // "试听结束"

}  // namespace tembrio
