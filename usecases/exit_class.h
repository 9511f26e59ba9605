#pragma once

// How an answer ended, as every front-end tells it: tembrio-cli turns it into its exit status,
// the window into how the status line is written (a failure's reason also goes to the log).
namespace tembrio {

enum class ExitClass {
    ok,       // done; the answer may still hold nothing
    user,     // the user must act (nothing to search, nothing found, a duplicate, ...)
    failure,  // something failed; the reason goes to standard error and the log
    locked,   // a failure because another program holds the index: trying again later helps
};

// EXIT_LOCKED: the exit status of tembrio-cli when another program holds the index.
inline constexpr int EXIT_LOCKED = 3;

// Whether the answer is a failure (told on standard error and in the log), a lock included.
constexpr bool is_failure(ExitClass exit_class) {
    return exit_class == ExitClass::failure || exit_class == ExitClass::locked;
}

// The exit status of tembrio-cli for `exit_class`: 0, 1, 2 and EXIT_LOCKED.
constexpr int exit_status(ExitClass exit_class) {
    switch (exit_class) {
        case ExitClass::ok:
            return 0;
        case ExitClass::user:
            return 1;
        case ExitClass::locked:
            return EXIT_LOCKED;
        case ExitClass::failure:
            break;
    }
    return 2;
}

}  // namespace tembrio
