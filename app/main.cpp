#include <QApplication>
#include <exception>
#include <memory>

#include "app/dialogs.h"
#include "app/qt_translations.h"
#include "app/single_instance.h"
#include "app/start_up.h"
#include "app/tembrio_window.h"
#include "settings/settings.h"

int main(int argc, char* argv[]) {
    // The application comes first, so that a failure of the start can be shown in a box.
    QApplication app(argc, argv);
    tembrio::install_qt_translations(app, tembrio::qt_translation_folders());
    // One window per data folder: a second start brings the running one to the front.
    try {
        tembrio::ensure_app_dir();
    } catch (const std::exception&) {
        // start_window tries again and says why it fails
    }
    tembrio::SingleInstance instance(tembrio::APP_DIR);
    if (!instance.is_first()) return instance.ask_first_to_show() ? 0 : 1;
    tembrio::QtDialogs boxes;
    const std::unique_ptr<tembrio::Tembrio> window =
        tembrio::start_window(tembrio::platform_shows_boxes() ? &boxes : nullptr);
    if (!window) return 1;
    QObject::connect(&instance, &tembrio::SingleInstance::show_requested, window.get(),
                     [&window] { tembrio::bring_to_front(*window); });
    window->show();
    return app.exec();
}
