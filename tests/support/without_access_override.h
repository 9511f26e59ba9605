#pragma once

// Root reads and lists every folder whatever its permissions, so a test of a folder without
// access finds nothing to test there. On Linux the test can run again in a child copy of its
// program that lacks the capabilities behind that (reading and searching past permissions,
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), as root still: the files stay its own.

#include <optional>

namespace tembrio::test {

// What running the current test again so gave.
enum class RerunOutcome {
    passed,  // it ran in the child and passed
    failed,  // it ran and failed, was skipped there, did not run, or did not end in two minutes
};

// Runs the current test (and only it) again in a child copy of this test program without those
// capabilities, and waits for it; the child's output goes where this program's goes. Null where
// that cannot be done (not Linux, or the capabilities cannot be dropped).
std::optional<RerunOutcome> rerun_current_test_without_access_override();

// Whether this program is such a child.
bool runs_without_access_override();

}  // namespace tembrio::test
