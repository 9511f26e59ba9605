#include "settings/settings.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "common/executable_location.h"
#include "common/path_style.h"
#include "common/text_rules.h"
#include "common/utf8.h"
#include "settings/settings_failure.h"
#include "settings/file_replace.h"
#include "settings/keep_aside.h"

namespace tembrio {

namespace {

std::optional<QString> appdata_variable() {
    if (!qEnvironmentVariableIsSet("APPDATA")) return std::nullopt;
    return qEnvironmentVariable("APPDATA");
}

std::filesystem::path to_fs_path(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The nearest of `dir` and its parents that exists but is not a folder, if any.
QString blocking_file(const QString& dir) {
    QString current = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    while (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.exists()) return info.isDir() ? QString() : current;
        const QString parent = info.path();
        if (parent == current) break;
        current = parent;
    }
    return {};
}

// Why making or writing the file or folder `path` failed, as the user can act on it: its folder
// is gone, the disk is read-only, the disk is full (less free than the `needed` bytes and a
// little room); otherwise `reason` (the system's words), or an unknown cause when there are none.
Failure failure_reason(const QString& path, const Failure& reason, qint64 needed = 0) {
    using Code = Failure::Code;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) return settings_failure(Code::folder_missing, {folder});
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReady()) {
        if (storage.isReadOnly()) return settings_failure(Code::read_only_disk);
        constexpr qint64 ROOM = 64 * 1024;
        const qint64 free = storage.bytesAvailable();
        if (free >= 0 && free < needed + ROOM) return settings_failure(Code::disk_full);
    }
    if (reason.code == Code::words &&
        (reason.value(0).isEmpty() || reason.value(0) == QLatin1String("Unknown error"))) {
        return settings_failure(Code::unknown_cause);
    }
    return reason;
}

Failure failure_reason(const QString& path, const QString& words, qint64 needed = 0) {
    return failure_reason(path, words_failure(words), needed);
}

[[noreturn]] void fail(Failure failure) { throw SettingsError(std::move(failure)); }

// Makes the folder `dir` (its parent exists) readable, writable and searchable by its owner
// only; where the file system has no such permission bits (Windows) it is made as the system
// makes folders. True when `dir` is a folder afterwards, made now or by someone else meanwhile.
bool make_private_folder(const QString& dir) {
#ifdef _WIN32
    const bool made = QDir().mkdir(dir);
#else
    const bool made =
        QDir().mkdir(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    return made || QFileInfo(dir).isDir();
}

// The deepest nesting of arrays and objects in the JSON text `bytes`, counted without
// recursion; brackets inside strings do not count. Stops counting once past `limit`.
int json_nesting_depth(const QByteArray& bytes, int limit) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                if (deepest > limit) return deepest;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

}  // namespace

QString compute_app_dir(const std::optional<QString>& appdata, const QString& home,
                        PathStyle style) {
    // A defined APPDATA wins even when empty: the folder is then the relative "Tembrio".
    QString base = appdata ? *appdata : home;
    // QDir::homePath() writes "/" on Windows too; the data folder is written with "\" only.
    if (style == PathStyle::windows) base.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return join_path(base, APP_NAME, style);
}

std::optional<QString> portable_app_dir(const QString& program_folder,
                                        const std::function<bool(const QString&)>& is_file,
                                        PathStyle style) {
    if (program_folder.isEmpty()) return std::nullopt;
    QString folder = program_folder;
    if (style == PathStyle::windows) folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString& marker : PORTABLE_MARKER_NAMES) {
        if (is_file(join_path(folder, marker, style))) {
            return join_path(folder, PORTABLE_DATA_FOLDER_NAME, style);
        }
    }
    return std::nullopt;
}

namespace {

QString host_app_dir() {
    const auto is_file = [](const QString& path) { return QFileInfo(path).isFile(); };
    if (auto portable = portable_app_dir(executable_directory(), is_file)) return *portable;
    return compute_app_dir(appdata_variable(), QDir::homePath());
}

}  // namespace

const QString APP_DIR = host_app_dir();
const QString DB = join_path(APP_DIR, u"sounds.db", host_path_style());
const QString PATH_FILE = join_path(APP_DIR, u"scan_paths.json", host_path_style());
const QString KONTAKT_CONFIG_FILE = join_path(APP_DIR, u"kontakt_config.json", host_path_style());
const QString CUSTOM_TERMS_FILE = join_path(APP_DIR, u"custom_terms.json", host_path_style());
const QString FAVORITES_FILE = join_path(APP_DIR, u"favorites.json", host_path_style());

void ensure_dir(const QString& dir) {
    if (QFileInfo(dir).isDir()) return;
    std::error_code error;
    const std::filesystem::path target = to_fs_path(dir);
    // The parents as the system makes them; the folder itself private from its first moment.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    if (!error && make_private_folder(dir)) return;
    if (!error) std::filesystem::create_directory(target, error);  // for the reason
    if (!error && QFileInfo(dir).isDir()) return;

    Failure reason;
    const QString blocker = blocking_file(dir);
    if (!blocker.isEmpty()) {
        reason = settings_failure(Failure::Code::file_in_folder_place, {blocker});
    } else if (error) {
        reason = failure_reason(dir, QString::fromLocal8Bit(error.message()));
    } else {
        reason = settings_failure(Failure::Code::folder_still_missing);
    }
    fail(settings_failure(Failure::Code::folder_not_made, {dir}, std::move(reason)));
}

void ensure_app_dir() { ensure_dir(APP_DIR); }

nlohmann::json safe_load_json(const QString& path, const nlohmann::json& fallback) {
    return safe_load_json(path, fallback, nullptr);
}

std::optional<QByteArray> read_json_text(const QString& path) {
    return read_json_text(path, ByteOrderMark::refused);
}

QByteArray without_byte_order_mark(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return bytes;
}

std::optional<QByteArray> read_json_text(const QString& path, ByteOrderMark mark) {
    // Nothing there, a folder, or anything else that is not a regular file (a pipe would block
    // the read) gives nothing, without touching it.
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    const bool read_failed = file.error() != QFileDevice::NoError;
    file.close();
    if (read_failed) return std::nullopt;

    // nlohmann's parser skips a leading byte-order mark; unless accepted it makes the file
    // invalid.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (mark == ByteOrderMark::refused) return std::nullopt;
        bytes = without_byte_order_mark(std::move(bytes));
    }
    if (!is_valid_utf8(std::string_view(bytes.constData(), size_t(bytes.size())))) {
        return std::nullopt;
    }
    // Deeper nesting than any settings file has would only exhaust the stack of whatever walks
    // the value (copies, comparisons, destruction).
    if (json_nesting_depth(bytes, MAX_JSON_DEPTH) > MAX_JSON_DEPTH) return std::nullopt;
    return bytes;
}

nlohmann::json safe_load_json(const QString& path, const nlohmann::json& fallback,
                              const nlohmann::json::parser_callback_t& callback) {
    const std::optional<QByteArray> bytes = read_json_text(path);
    if (!bytes) return fallback;
    nlohmann::json value = nlohmann::json::parse(bytes->cbegin(), bytes->cend(), callback,
                                                 /*allow_exceptions=*/false,
                                                 /*ignore_comments=*/false);
    if (value.is_discarded()) return fallback;
    return value;
}

std::string format_json(const nlohmann::json& data, const char* line_break) {
    if (data.is_discarded()) fail(settings_failure(Failure::Code::invalid_json_value));
    std::string text;
    try {
        // ensure_ascii off: every character other than `"`, `\` and U+0000..U+001F is written
        // as itself in UTF-8 (U+007F included).
        text = data.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        fail(settings_failure(Failure::Code::json_not_written, {QString::fromStdString(e.what())}));
    }
    const std::string_view lb(line_break);
    if (lb == "\n") return text;
    // Raw line feeds occur only between lines: inside strings they are escaped as \n.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            out += lb;
        } else {
            out += c;
        }
    }
    return out;
}

SettingsFileLock::SettingsFileLock(const QString& path, int wait_ms)
    : path_(path), lock_(path + QStringLiteral(".lock")) {
    // QLockFile's own wait doubles its pauses up to seconds, so a waiter can miss every gap
    // between other writers' short saves; a short even pause gives each its turn in time.
    QDeadlineTimer deadline(wait_ms);
    while (!lock_.tryLock(0)) {
        if (lock_.error() != QLockFile::LockFailedError || deadline.hasExpired()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (lock_.isLocked()) return;
    switch (lock_.error()) {
        case QLockFile::LockFailedError:
            fail(settings_failure(Failure::Code::settings_file_busy,
                                  {path, QString::number((wait_ms + 999) / 1000)}));
        case QLockFile::PermissionError:
            fail(settings_failure(
                Failure::Code::lock_file_not_made, {lock_.fileName()},
                failure_reason(lock_.fileName(), settings_failure(Failure::Code::no_permission))));
        default:
            fail(settings_failure(Failure::Code::lock_file_not_made, {lock_.fileName()},
                                  failure_reason(lock_.fileName(), QString())));
    }
}

namespace {

// The save of `text` (the text form of `data`) by the holder of the file's lock.
std::optional<QString> save_locked(const QString& path, const std::string& text,
                                   const nlohmann::json& data,
                                   ByteOrderMark mark = ByteOrderMark::refused) {
    const QString tmp_path = path + QStringLiteral(".tmp");
    constexpr auto OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A failed save leaves no temporary file behind (a full disk would leave it empty).
    const auto fail_with_tmp = [&tmp_path](Failure what) {
        QFile::remove(tmp_path);
        fail(std::move(what));
    };
    const auto not_written = [&tmp_path](Failure reason) {
        return settings_failure(Failure::Code::file_not_written, {tmp_path}, std::move(reason));
    };
    {
        const auto size = static_cast<qint64>(text.size());
        const auto reason = [&](const QFile& file) {
            return failure_reason(tmp_path, file.errorString(), size);
        };
        QFile tmp(tmp_path);
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(not_written(reason(tmp)));
        }
        tmp.setPermissions(OWNER_ONLY);  // keep the content private from the start; may fail
        if (tmp.write(text.data(), size) != size || !tmp.flush()) {
            const Failure why = reason(tmp);
            tmp.close();
            fail_with_tmp(not_written(why));
        }
        tmp.close();
        if (tmp.error() != QFileDevice::NoError) {
            fail_with_tmp(not_written(reason(tmp)));
        }
    }
    std::optional<QString> kept;
    if (save_would_lose_unreadable(path, data, mark)) {
        try {
            kept = move_aside(path, UNREADABLE_TAG);
        } catch (const SettingsError& e) {
            fail_with_tmp(
                settings_failure(Failure::Code::unreadable_not_kept, {path}, e.what_failed()));
        }
    }
    if (const auto reason = replace_file(tmp_path, path)) {
        // Put the kept file back where it was: nothing replaced it.
        if (kept) QDir().rename(*kept, path);
        fail_with_tmp(settings_failure(Failure::Code::file_not_replaced, {tmp_path, path},
                                       words_failure(*reason)));
    }
    QFile::setPermissions(path, OWNER_ONLY);  // failure ignored
    return kept;
}

}  // namespace

std::optional<QString> safe_save_json(const QString& path, const nlohmann::json& data) {
    // A value with no text form fails before the lock is waited for.
    const std::string text = format_json(data, LINE_BREAK);
    const SettingsFileLock lock(path);
    return save_locked(path, text, data);
}

std::optional<QString> safe_save_json(const SettingsFileLock& held, const nlohmann::json& data) {
    return save_locked(held.path(), format_json(data, LINE_BREAK), data);
}

std::optional<QString> safe_save_json(const SettingsFileLock& held, const nlohmann::json& data,
                                      ByteOrderMark mark) {
    return save_locked(held.path(), format_json(data, LINE_BREAK), data, mark);
}

nlohmann::json load_kontakt_config() {
    nlohmann::json config = safe_load_json(KONTAKT_CONFIG_FILE, nlohmann::json::object());
    if (!config.is_object()) return nlohmann::json::object();
    return config;
}

QString get_saved_kontakt_executable() {
    const nlohmann::json config = load_kontakt_config();
    const auto member = config.find("kontakt_exe");
    // Only a string names a path; null, false, 0, empty or non-empty containers and other
    // numbers never name an executable.
    if (member == config.end() || !member->is_string()) return {};
    const QString text = trim_text(text_from_utf8(member->get_ref<const std::string&>()));
    // A NUL would cut the name short at the system call: such a text names no file.
    if (text.isEmpty() || text.contains(QChar(u'\0'))) return {};
    return QFileInfo(text).isFile() ? text : QString();
}

std::optional<QString> save_kontakt_executable(const QString& path) {
    nlohmann::json config = nlohmann::json::object();
    config["kontakt_exe"] = trim_text(path).toStdString();
    return safe_save_json(KONTAKT_CONFIG_FILE, config);
}

}  // namespace tembrio
