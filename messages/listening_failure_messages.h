#pragma once

#include <QString>

#include "index/index_failure.h"

namespace tembrio {

// The text of each step of the listening phase's table (index/index_failure.h).
QString listening_step_text(ListeningStep step);

}  // namespace tembrio
