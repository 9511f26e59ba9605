#pragma once

// How tembrio-cli renders a use case's report: the status on standard output (or, for a
// failure, the reason and the status on standard error), and the exit class as the exit
// status. Every command renders its report through these, so the same class always gives the
// same status.

#include <QString>

#include "cli/cli.h"
#include "usecases/exit_class.h"
#include "usecases/search_report.h"

namespace tembrio::cli {

// Prints `status` where its class belongs (a failure: `reason`, when there is one, then the
// status on standard error; otherwise on standard output) and gives the exit status.
int print_status(Console& io, const QString& status, ExitClass exit_class,
                 const QString& reason = {});

// A search that ended before its lists: printed as print_status does, or for a user's stop
// with `json` as a document with the status and empty lists (one line unless `indented`).
int print_stopped_search(Console& io, const SearchReport& report, bool json, bool indented);

}  // namespace tembrio::cli
