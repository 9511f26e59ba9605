#pragma once

// How an answer ended, as every front-end tells it: tembrio-cli turns it into its exit status,
// the window into how the status line is written (a failure's reason also goes to the log).
namespace tembrio {

enum class ExitClass {
    ok,       // done; the answer may still hold nothing
    user,     // the user must act (nothing to search, nothing found, a duplicate, ...)
    failure,  // something failed; the reason goes to standard error and the log
};

// The exit status of tembrio-cli for `exit_class`: 0, 1 and 2.
constexpr int exit_status(ExitClass exit_class) {
    switch (exit_class) {
        case ExitClass::ok:
            return 0;
        case ExitClass::user:
            return 1;
        case ExitClass::failure:
            break;
    }
    return 2;
}

}  // namespace tembrio
