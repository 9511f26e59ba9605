#pragma once

#include <QString>
#include <functional>

#include "common/path_style.h"

namespace tembrio {

// Outcome of starting a program: `started`, or the system's description of why it was not
// (possibly empty).
struct StartResult {
    bool started = false;
    QString error;
};

// Starts `program` as a new detached process whose argument list is exactly `argument`,
// unchanged. No shell, no redirection; it runs in `working_folder`, or in the caller's working
// folder when that is empty. The process is neither waited for nor kept. A relative `program`
// is made absolute first, so the file that was checked is the file that runs (a bare name would
// otherwise be looked up on PATH).
StartResult start_detached(const QString& program, const QString& argument,
                           const QString& working_folder = QString());

enum class LoadOutcome { sent, instrument_missing, no_executable, start_failed };

// What a load did (load_texts in messages/ says it to the user).
struct LoadReport {
    LoadOutcome outcome = LoadOutcome::sent;
    QString source_text;  // names the instrument, as the caller gave it
    QString executable;   // the executable that was started or tried; empty before that step
    QString start_error;  // start_failed: the system's description (possibly empty)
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

// The same with the host's finder (find_kontakt_executable) and start_detached, Kontakt
// running in the instrument's folder (as when a file is opened from the file manager), not in
// Tembrio's.
LoadReport load_into_kontakt(const QString& path, const QString& source_text);

}  // namespace tembrio
