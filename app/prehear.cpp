#include "app/prehear.h"

#ifdef TEMBRIO_PREHEAR
#include "app/audio/audio_preview_player.h"
#endif

namespace tembrio {

namespace {

// Where the program is built without audio the control is hidden, so this is never asked to
// play; it stays silent if it is.
class SilentPreviewPlayer final : public PreviewPlayer {
public:
    void play(const QString&) override {}
    void stop() override {}
};

}  // namespace

bool prehear_supported() {
#ifdef TEMBRIO_PREHEAR
    return true;
#else
    return false;
#endif
}

std::unique_ptr<PreviewPlayer> make_preview_player() {
#ifdef TEMBRIO_PREHEAR
    return std::make_unique<AudioPreviewPlayer>();
#else
    return std::make_unique<SilentPreviewPlayer>();
#endif
}

QString no_preview_text() { return QStringLiteral("该音色没有试听文件"); }

QString previewing_text(const QString& name) { return QStringLiteral("正在试听：") + name; }

QString preview_failed_prefix() { return QStringLiteral("试听失败："); }

QString preview_ended_text() { return QStringLiteral("试听结束"); }

}  // namespace tembrio
