/*
 * Builds failures, links each to its cause, and carries them through C++ exceptions and back. A
 * failure nests its cause through a shared pointer, which the text form follows recursively. An
 * exception holds both that text, for what(), and the failure itself, which failure_of takes out
 * again.
 */
#include "common/failure.h"

#include <utility>

namespace tembrio {

Failure words_failure(const QString& words) {
    Failure failure;
    failure.code = Failure::Code::words;
    failure.values = {words};
    return failure;
}

Failure failure_with_reason(Failure failure, Failure reason) {
    failure.reason = std::make_shared<const Failure>(std::move(reason));
    return failure;
}

std::string developer_text(const Failure& failure) {
    if (failure.code == Failure::Code::words) return failure.value(0).toStdString();
    // With code index_out_of_memory, kind 2, cause 1 and value a.db this gives "failure 2 (2, 1):
    // a.db".
    std::string text = "failure " + std::to_string(int(failure.code)) + " (" +
                       std::to_string(failure.kind) + ", " + std::to_string(failure.cause) + ")";
    for (const QString& value : failure.values) text += ": " + value.toStdString();
    if (failure.reason) text += " [" + developer_text(*failure.reason) + "]";
    return text;
}

// The base is initialised first, so the text is made before the failure is moved from.
FailureError::FailureError(Failure failure)
    : std::runtime_error(developer_text(failure)),
      failure_(std::make_shared<const Failure>(std::move(failure))) {}

Failure failure_of(const std::exception& error) {
    if (const auto* own = dynamic_cast<const FailureError*>(&error)) return own->what_failed();
    return words_failure(QString::fromUtf8(error.what()));
}

}  // namespace tembrio
