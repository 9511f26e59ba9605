#pragma once

#include <QString>

#include "common/path_style.h"

#include <functional>

namespace tembrio {

// Texts of a load, shared by the window and the command line.
inline const QString LOAD_FAILED_TITLE = QStringLiteral("加载失败");
inline const QString INSTRUMENT_MISSING_STATUS =
    QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描");
inline const QString INSTRUMENT_MISSING_TEXT =
    QStringLiteral("音色文件不存在，可能路径已失效，请重新扫描。");
inline const QString NO_KONTAKT_STATUS = QStringLiteral("未检测到 Kontakt 8");
inline const QString NO_KONTAKT_TEXT = QStringLiteral(
    "未检测到 Kontakt 可执行文件。\n"
    "\n"
    "请先点击“设置 Kontakt 路径”，手动选择 Kontakt 8.exe；\n"
    "也可以设置环境变量 TEMBRIO_KONTAKT_EXE。");
inline const QString START_FAILED_STATUS = QStringLiteral("发送到 Kontakt 失败");
inline const QString START_FAILED_FALLBACK_TEXT = QStringLiteral("调用 Kontakt 8 失败。");

// Outcome of starting a program: `started`, or the system's description of why it was not
// (possibly empty).
struct StartResult {
    bool started = false;
    QString error;
};

// Starts `program` as a new detached process whose argument list is exactly `argument`,
// unchanged. No shell, no redirection, the caller's working folder; the process is neither
// waited for nor kept. A relative `program` is made absolute first, so the file that was
// checked is the file that runs (a bare name would otherwise be looked up on PATH).
StartResult start_detached(const QString& program, const QString& argument);

enum class LoadOutcome { sent, instrument_missing, no_executable, start_failed };

// What a load did and what to tell the user: the status text always, a warning box when
// `box_title` is not empty.
struct LoadReport {
    LoadOutcome outcome = LoadOutcome::sent;
    QString status_text;
    QString box_title;
    QString box_text;
    QString executable;  // the executable that was started or tried; empty before that step
};

using ExecutableFinder = std::function<QString()>;
using ProcessStarter = std::function<StartResult(const QString& program, const QString& argument)>;

// Loads the instrument file `path` into Kontakt: checks that the file exists, finds the
// executable, starts it with `path` in its native form in `style` (native_path: on Windows every
// "/" a "\", the text otherwise unchanged) as its only argument. `source_text` names the
// instrument in the success text.
LoadReport load_into_kontakt(const QString& path, const QString& source_text,
                             const ExecutableFinder& find_executable,
                             const ProcessStarter& start_process,
                             PathStyle style = host_path_style());

// The same with the host's finder (find_kontakt_executable) and start_detached.
LoadReport load_into_kontakt(const QString& path, const QString& source_text);

}  // namespace tembrio
