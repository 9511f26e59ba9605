/*
 * Turns a report into console text and an exit status; print_stopped_search leaves to print_status
 * whatever it does not answer as JSON.
 */
#include "cli/report_output.h"

#include "cli/json_stream.h"
#include "cli/terminal_text.h"

namespace tembrio::cli {

int print_status(Console& io, const QString& status, ExitClass exit_class, const QString& reason) {
    if (is_failure(exit_class)) {
        if (!reason.isEmpty()) io.err(terminal_text(reason));
        io.err(terminal_text(status));
    } else {
        io.out(terminal_text(status));
    }
    return exit_status(exit_class);
}

int print_stopped_search(Console& io, const SearchReport& report, bool json, bool indented) {
    // A failure skips the JSON even when it was asked for, so its text goes to standard error
    // only.
    if (json && !is_failure(report.exit_class)) {
        write_search_json(io, report.status, nullptr, indented);
        return exit_status(report.exit_class);
    }
    return print_status(io, report.status, report.exit_class, report.reason);
}

}  // namespace tembrio::cli
