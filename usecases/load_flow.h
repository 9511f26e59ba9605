#pragma once

#include <QString>

#include "kontakt/kontakt_launcher.h"
#include "usecases/exit_class.h"

// Loading an instrument into Kontakt as a use case: the file is checked, Kontakt started with
// it, and a sent instrument put first in the recent list. The window and tembrio-cli render the
// report: the status, the warning box (the window) or standard error (tembrio-cli), and the
// exit class.
namespace tembrio {

struct LoadAnswer {
    LoadOutcome outcome = LoadOutcome::sent;
    QString name;       // the instrument's name as the status gives it
    QString status;     // "已发送到 Kontakt：{name}", or what stopped the load
    QString box_title;  // the warning of a load that failed (empty when sent)
    QString box_text;
    // Set when the load was sent but the recent list could not be saved: "未能记入最近加载：…".
    QString recent_failure;
    ExitClass exit_class = ExitClass::ok;
};

// Loads the instrument file `path`; `name` names it in the texts (empty: the name the file
// shows, sound_name_from_path). The recent list keeps the path absolute and clean.
LoadAnswer load_instrument(const QString& path, const QString& name = {});

}  // namespace tembrio
