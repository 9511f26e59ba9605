#pragma once

#include <QString>

#include "index/index_failure.h"

// The user's texts of the failures of the index database's metadata tables (instrument_metadata
// and library_products). The index library names the step that failed; the texts are made here.
// Opening the file and reading its structure fail with the index's own texts
// (index_failure_messages.h).
namespace tembrio {

QString metadata_step_text(MetadataStep step);

}  // namespace tembrio
