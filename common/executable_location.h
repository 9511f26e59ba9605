#pragma once

#include <QString>

namespace tembrio {

// The folder of the running executable, found without an application object; empty when the
// platform does not tell. Used by the segmenter (its data lies beside the
// programs) and by the settings (a portable copy keeps its data beside them).
QString executable_directory();

}  // namespace tembrio
