#pragma once

// The one platform unit of tembrio-cli: whether a standard stream is an interactive terminal.
namespace tembrio::cli {

bool standard_error_is_terminal();

}  // namespace tembrio::cli
