#pragma once

#include <QString>
#include <functional>

#include "common/path_style.h"
#include "kontakt/kontakt_launcher.h"

namespace tembrio {

// The text editor every Windows has: <system_root>\System32\notepad.exe, with "C:\Windows" for
// an empty `system_root` (the SystemRoot variable unset).
QString notepad_program(const QString& system_root);

// Opens the file `path` for editing: with the program the system associates with its type
// (`open_with_association`), and in the Windows style, where a type may have none (".json" on a
// fresh Windows), with Notepad (notepad_program(system_root)) started by `start_program` on the
// file's native path. False when neither worked.
bool open_for_editing(const QString& path, PathStyle style, const QString& system_root,
                      const std::function<bool(const QString& path)>& open_with_association,
                      const ProcessStarter& start_program);

// The same on this host: QDesktopServices, then (Windows) Notepad started detached.
bool open_for_editing(const QString& path);

}  // namespace tembrio
