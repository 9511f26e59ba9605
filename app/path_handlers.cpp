// Placeholder until the scan-folder handlers land.
#include "app/tembrio_window.h"

namespace tembrio {
void Tembrio::load_paths() {}
void Tembrio::save_paths() {}
void Tembrio::add_path() {}
void Tembrio::remove_selected_path() {}
void Tembrio::scan_library() {}
}  // namespace tembrio
