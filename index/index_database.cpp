// Placeholder until the index database lands.
#include "index/index_database.h"

namespace tembrio {
void ensure_database(const QString&) {}
}  // namespace tembrio
