// The one unit that hands the foreground to another process.
#include "app/foreground_permission.h"

#ifdef _WIN32
#include "common/windows_api.h"
#endif

namespace tembrio {

void allow_foreground_for(qint64 pid) {
#ifdef _WIN32
    if (pid > 0) ::AllowSetForegroundWindow(static_cast<DWORD>(pid));
#else
    (void)pid;
#endif
}

}  // namespace tembrio
