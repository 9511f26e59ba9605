#pragma once

#include <QString>

namespace tembrio {

// The folder of the running executable, found without an application object; empty when the
// platform does not tell. The one platform-specific unit of the segmenter.
QString executable_directory();

}  // namespace tembrio
