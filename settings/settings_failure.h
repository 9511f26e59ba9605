#pragma once

#include <QString>
#include <utility>

#include "common/failure.h"

// What the settings library reports when it fails: a folder that cannot be made, a settings
// file that cannot be written, locked or replaced, a file that cannot be renamed aside, each
// with its reason, as kinds and values (common/failure.h); messages/settings_failure_messages.h
// makes the texts.
namespace tembrio {

inline Failure settings_failure(Failure::Code code, QStringList values = {}) {
    return {code, 0, 0, std::move(values), {}};
}
inline Failure settings_failure(Failure::Code code, QStringList values, Failure reason) {
    return failure_with_reason(settings_failure(code, std::move(values)), std::move(reason));
}

}  // namespace tembrio
