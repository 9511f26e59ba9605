// Placeholder until the search handlers land.
#include "app/tembrio_window.h"

namespace tembrio {
void Tembrio::search_sound(std::optional<QString>) {}
void Tembrio::update_result_info(QTreeWidgetItem*, int) {}
void Tembrio::copy_result_name() {}
void Tembrio::copy_result_path() {}
void Tembrio::build_navigation_tree() {}
void Tembrio::on_nav_item_clicked(QTreeWidgetItem*, int) {}
}  // namespace tembrio
