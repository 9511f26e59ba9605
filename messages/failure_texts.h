#pragma once

#include <QString>
#include <exception>

#include "common/failure.h"

// The user's text of any failure the core reports: the one place that turns a Failure (a kind
// with its values) into words, through the texts of index_failure_messages.h,
// metadata_failure_messages.h, settings_failure_messages.h and segmenter_failure_messages.h.
namespace tembrio {

QString failure_text(const Failure& failure);
// The text of what `error` reports: a core exception's failure, or another exception's words.
QString failure_text(const std::exception& error);

}  // namespace tembrio
