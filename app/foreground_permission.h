#pragma once

#include <QtGlobal>

namespace tembrio {

// Lets the process `pid` bring its window to the front although this process has the
// foreground (Windows' AllowSetForegroundWindow); elsewhere any program may raise its window,
// and this does nothing.
void allow_foreground_for(qint64 pid);

}  // namespace tembrio
