#include "app/dialogs.h"
#include "app/qt_translations.h"
#include "app/start_up.h"
#include "app/tembrio_window.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    // The application comes first, so that a failure of the start can be shown in a box.
    QApplication app(argc, argv);
    tembrio::install_qt_translations(app, tembrio::qt_translation_folders());
    tembrio::QtDialogs boxes;
    const std::unique_ptr<tembrio::Tembrio> window =
        tembrio::start_window(tembrio::platform_shows_boxes() ? &boxes : nullptr);
    if (!window) return 1;
    window->show();
    return app.exec();
}
