#pragma once

#include <QByteArray>
#include <QChar>
#include <QDir>
#include <QLockFile>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/failure.h"
#include "common/path_style.h"
#include "settings/keep_aside.h"

namespace tembrio {

inline const QString APP_NAME = QStringLiteral("Tembrio");

// Line break of the settings files on this platform.
#ifdef _WIN32
inline constexpr const char* LINE_BREAK = "\r\n";
#else
inline constexpr const char* LINE_BREAK = "\n";
#endif

// Data folder and its files, computed once at program start: beside the programs in portable
// mode (portable_app_dir), otherwise from APPDATA (when defined, even empty) or the home folder.
extern const QString APP_DIR;
extern const QString DB;
extern const QString PATH_FILE;
extern const QString KONTAKT_CONFIG_FILE;
extern const QString CUSTOM_TERMS_FILE;  // the user's own terms
extern const QString FAVORITES_FILE;     // favourites and recently loaded instruments

// Thrown when the data folder cannot be created or a settings file cannot be written; it
// carries what failed (settings/settings_failure.h).
class SettingsError : public FailureError {
public:
    using FailureError::FailureError;
};

// The data folder for a given environment: `appdata` is the value of APPDATA, or nullopt when
// the variable is not defined; "Tembrio" joined below it by the join rule of `style` (the
// host's by default). In the Windows style every "/" of the base becomes "\".
QString compute_app_dir(const std::optional<QString>& appdata, const QString& home,
                        PathStyle style = host_path_style());

// Portable mode: a file of one of these names beside the programs keeps the data folder beside
// them, in PORTABLE_DATA_FOLDER_NAME, instead of below APPDATA.
inline const QString PORTABLE_MARKER_NAMES[] = {QStringLiteral("portable"),
                                                QStringLiteral("tembrio.portable")};
inline const QString PORTABLE_DATA_FOLDER_NAME = QStringLiteral("data");

// The data folder of a portable copy whose programs lie in `program_folder`: that folder joined
// with PORTABLE_DATA_FOLDER_NAME when `is_file` finds a marker file there (a folder of that name
// does not count); nullopt when none is there or `program_folder` is empty. In the Windows style
// every "/" of `program_folder` becomes "\".
std::optional<QString> portable_app_dir(const QString& program_folder,
                                        const std::function<bool(const QString&)>& is_file,
                                        PathStyle style = host_path_style());

// Creates APP_DIR with its missing parents; throws SettingsError on failure.
void ensure_app_dir();
// Creates `dir` with its missing parents; an existing folder is accepted and left as it is. A
// folder made here is private to its owner (mode 700; parents get the system's default). Throws
// SettingsError naming the folder and the reason (a file standing in the way, no permission, ...).
void ensure_dir(const QString& dir);

// The deepest nesting of arrays and objects a settings file may have; every settings file needs
// at most three levels.
inline constexpr int MAX_JSON_DEPTH = 64;

// Reads one JSON value from `path`; any failure gives `fallback`, silently: nothing at `path`
// (nothing is created), a folder, a file that cannot be read, bytes that are not strict UTF-8,
// a UTF-8 byte-order mark, arrays and objects nested deeper than MAX_JSON_DEPTH, or anything but
// exactly one JSON value surrounded by white space.
nlohmann::json safe_load_json(const QString& path, const nlohmann::json& fallback);
// The same, with nlohmann's parser callback, which sees every member as parsed (a key written
// twice too, which the value keeps only the last of); it may be called before a failure is
// found.
nlohmann::json safe_load_json(const QString& path, const nlohmann::json& fallback,
                              const nlohmann::json::parser_callback_t& callback);

// The bytes of `path` when safe_load_json would parse them: a regular file that can be read,
// strict UTF-8 without a byte-order mark, nested no deeper than MAX_JSON_DEPTH; nullopt
// otherwise. Whether the bytes are valid JSON is left to the caller's parse.
std::optional<QByteArray> read_json_text(const QString& path);
// A file people edit by hand (the terms file) may start with the byte-order mark Windows Notepad
// writes (ByteOrderMark in settings/keep_aside.h): `accepted` gives its bytes without it;
// `refused` is read_json_text above.
std::optional<QByteArray> read_json_text(const QString& path, ByteOrderMark mark);
// The bytes without a leading UTF-8 byte-order mark.
QByteArray without_byte_order_mark(QByteArray bytes);

// The exact text form written by safe_save_json, with the given line break: two-space indent,
// `": "` after keys, `[]` / `{}` for empty containers, UTF-8 as is (only `"`, `\` and control
// characters below U+0020 escaped), no final line break. Throws SettingsError for a value that
// has no text form.
std::string format_json(const nlohmann::json& data, const char* line_break);

// How long a save waits for another writer of the same settings file, in milliseconds.
inline constexpr int SETTINGS_LOCK_WAIT_MS = 5000;

// The right to write the settings file `path`, held while the object lives, through the lock
// file "<path>.lock" (QLockFile: removed again when the object goes; one left by a program that
// ended without removing it is taken over). Writers in other processes and threads wait for it.
// Throws SettingsError when the lock is not free within `wait_ms` or cannot be made. Not
// recursive: a holder saves with the safe_save_json that takes the lock.
class SettingsFileLock {
public:
    explicit SettingsFileLock(const QString& path, int wait_ms = SETTINGS_LOCK_WAIT_MS);
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    const QString& path() const { return path_; }

private:
    QString path_;
    QLockFile lock_;
};

// Writes `data` to `<path>.tmp`, renames it over `path` in one step, then sets mode 600.
// Throws SettingsError when the file cannot be written or replaced; `path` then keeps its
// previous content and no temporary file is left. A file at `path` that could not be read
// (save_would_lose_unreadable in settings/keep_aside.h) is first kept beside it as
// "<path>.unreadable-<date-time>"; the kept path is given back, nullopt when nothing was kept.
// The whole save holds the file's SettingsFileLock, so saves at once of one file follow each
// other; a save that cannot get it within SETTINGS_LOCK_WAIT_MS throws SettingsError.
std::optional<QString> safe_save_json(const QString& path, const nlohmann::json& data);
// The same for a caller that already holds the lock of the file, for a read, change and write
// that no other writer may come between.
std::optional<QString> safe_save_json(const SettingsFileLock& held, const nlohmann::json& data);
// The same for a file whose reader accepts a leading byte-order mark: such a file was read, so
// it is replaced without being kept aside. The mark is never written.
std::optional<QString> safe_save_json(const SettingsFileLock& held, const nlohmann::json& data,
                                      ByteOrderMark mark);

// The Kontakt settings file as an object; anything else (or no file) gives an empty object.
nlohmann::json load_kontakt_config();
// The saved executable, trimmed, if it names an existing file; otherwise the empty text.
// A "kontakt_exe" that is not a string counts as no saved executable.
QString get_saved_kontakt_executable();
// Saves `path` trimmed as the only member "kontakt_exe"; throws and keeps an unreadable file as
// safe_save_json does.
std::optional<QString> save_kontakt_executable(const QString& path);

}  // namespace tembrio
