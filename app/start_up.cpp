#include "app/start_up.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>

#include "app/dialogs.h"
#include "app/memory_release.h"
#include "app/tembrio_window.h"
#include "messages/failure_texts.h"
#include "messages/messages.h"
#include "messages/window_texts.h"
#include "settings/settings.h"

namespace tembrio {

namespace {

void report(Dialogs* box, const QString& reason) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(start_up_error_line(reason)));
    if (box) box->warning(nullptr, START_FAILED_TITLE, reason);
}

}  // namespace

std::unique_ptr<Tembrio> start_window(Dialogs* box) {
    prepare_allocator();  // before any worker allocates
    try {
        ensure_app_dir();
    } catch (const std::exception& e) {
        report(box, DATA_FOLDER_FAILED_PREFIX + failure_text(e));
        return nullptr;
    }
    try {
        return std::make_unique<Tembrio>();
    } catch (const std::exception& e) {
        report(box, START_UP_FAILED_PREFIX + failure_text(e));
        return nullptr;
    }
}

bool platform_shows_boxes() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace tembrio
