#pragma once

#include "cli/cli.h"

// One function per command group, each defined in its own command_*.cpp and gathered by
// command_table().
namespace tembrio::cli {

Command analyze_command();
Command cut_command();
Command dictionary_command();
Command favorites_command();
Command info_command();
Command kontakt_command();
Command load_command();
Command paths_command();
Command recent_command();
Command add_path_command();
Command remove_path_command();
Command scan_command();
Command search_command();
Command similar_command();
Command suggest_command();
Command terms_command();

}  // namespace tembrio::cli
