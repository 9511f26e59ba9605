#include "app/qt_translations.h"
#include "app/tembrio_window.h"
#include "settings/settings.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char* argv[]) {
    try {
        tembrio::ensure_app_dir();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tembrio：无法创建数据文件夹：%s\n", e.what());
        return 1;
    }
    QApplication app(argc, argv);
    tembrio::install_qt_translations(app, tembrio::qt_translation_folders());
    std::unique_ptr<tembrio::Tembrio> window;
    try {
        window = std::make_unique<tembrio::Tembrio>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tembrio：启动失败：%s\n", e.what());
        return 1;
    }
    window->show();
    return app.exec();
}
