/*
 * Carries one load request through: the launcher's report is turned into texts and an exit class,
 * and only a sent instrument goes on to the recent list, whose failure is kept apart from the
 * load's own result.
 */
#include "usecases/load_flow.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "index/library_scan.h"
#include "messages/failure_texts.h"
#include "messages/messages.h"
#include "messages/personal_texts.h"
#include "settings/favorites_file.h"
#include "settings/settings.h"

namespace tembrio {

LoadAnswer load_instrument(const QString& path, const QString& name) {
    LoadAnswer answer;
    answer.name = name.isEmpty() ? sound_name_from_path(path) : name;
    const LoadReport report = load_into_kontakt(path, answer.name);
    answer.outcome = report.outcome;
    const LoadTexts texts = load_texts(report);
    answer.status = texts.status_text;
    answer.box_title = texts.box_title;
    answer.box_text = texts.box_text;
    switch (report.outcome) {
        case LoadOutcome::sent:
            answer.exit_class = ExitClass::ok;
            break;
        case LoadOutcome::instrument_missing:
        case LoadOutcome::no_executable:
            answer.exit_class = ExitClass::user;
            break;
        case LoadOutcome::start_failed:
            answer.exit_class = ExitClass::failure;
            break;
    }
    // Beyond this point the load has succeeded, so an instrument that was missing or could not be
    // started does not enter the recent list.
    if (report.outcome != LoadOutcome::sent) return answer;
    // A list that cannot be written is reported but does not undo the load.
    try {
        ensure_app_dir();
        record_recent(FAVORITES_FILE, QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    } catch (const std::exception& e) {
        // Only this field is set: outcome and exit_class still tell of a sent load.
        answer.recent_failure = RECENT_SAVE_FAILED + failure_text(e);
    }
    return answer;
}

}  // namespace tembrio
