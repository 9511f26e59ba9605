#include "app/prehear.h"

#include "messages/window_texts.h"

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

QString no_preview_text() { return NO_PREVIEW_TEXT; }

QString previewing_text(const QString& name) { return PREVIEWING_PREFIX + name; }

QString preview_failed_prefix() { return PREVIEW_FAILED_PREFIX; }

QString preview_ended_text() { return PREVIEW_ENDED_TEXT; }

}  // namespace tembrio
