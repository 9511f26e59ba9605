// Placeholder until the Kontakt handlers land.
#include "app/tembrio_window.h"

namespace tembrio {
void Tembrio::set_kontakt_executable() {}
void Tembrio::open_kontakt() {}
void Tembrio::double_load(QTreeWidgetItem*) {}
void Tembrio::_launch_kontakt_with_path(const QString&, const QString&) {}
}  // namespace tembrio
