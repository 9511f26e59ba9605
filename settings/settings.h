#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace tembrio {

inline const QString APP_NAME = QStringLiteral("Tembrio");

// Data folder and its files, computed once at program start from APPDATA (when defined, even
// empty) or the home folder.
extern const QString APP_DIR;
extern const QString DB;
extern const QString PATH_FILE;
extern const QString KONTAKT_CONFIG_FILE;

// Thrown when the data folder cannot be created or a settings file cannot be written.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The data folder for a given environment: `appdata` is the value of APPDATA, or nullopt when
// the variable is not defined; joined with the platform separator.
QString compute_app_dir(const std::optional<QString>& appdata, const QString& home);

// Creates APP_DIR with its missing parents; throws SettingsError on failure.
void ensure_app_dir();
void ensure_dir(const QString& dir);

// Reads one JSON value from `path`; any failure gives `fallback`, silently.
nlohmann::json safe_load_json(const QString& path, const nlohmann::json& fallback);

// The exact text form written by safe_save_json, with the given line break.
std::string format_json(const nlohmann::json& data, const char* line_break);

// Writes `data` to `<path>.tmp`, renames it over `path` in one step, then sets mode 600.
// Throws SettingsError when the file cannot be written or replaced.
void safe_save_json(const QString& path, const nlohmann::json& data);

nlohmann::json load_kontakt_config();
QString get_saved_kontakt_executable();
void save_kontakt_executable(const QString& path);

}  // namespace tembrio
