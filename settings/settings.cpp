// Placeholder until the settings unit lands.
#include "settings/settings.h"

#include <QDir>

namespace tembrio {

QString compute_app_dir(const std::optional<QString>& appdata, const QString& home) {
    return QDir(appdata ? *appdata : home).filePath(QStringLiteral("Tembrio"));
}

const QString APP_DIR = compute_app_dir(
    qEnvironmentVariableIsSet("APPDATA") ? std::optional<QString>(qEnvironmentVariable("APPDATA"))
                                         : std::nullopt,
    QDir::homePath());
const QString DB = QDir(APP_DIR).filePath(QStringLiteral("sounds.db"));
const QString PATH_FILE = QDir(APP_DIR).filePath(QStringLiteral("scan_paths.json"));
const QString KONTAKT_CONFIG_FILE = QDir(APP_DIR).filePath(QStringLiteral("kontakt_config.json"));

void ensure_app_dir() { QDir().mkpath(APP_DIR); }

}  // namespace tembrio

namespace tembrio {
void safe_save_json(const QString&, const nlohmann::json&) { throw SettingsError("not yet"); }
}  // namespace tembrio
