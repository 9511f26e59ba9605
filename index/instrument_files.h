#pragma once

#include "common/path_style.h"

#include <QString>

namespace tembrio {

// Files beside an instrument, as pure text rules over the stored path. A stored path keeps the
// separators the scan wrote (on Windows "/" and "\" may be mixed); the rules keep them as they
// are and add the separator that the path itself uses last.

// The folder an instrument lies in: the text before its last separator. A root folder keeps its
// separator ("/x.nki" gives "/", "D:\x.nki" gives "D:\"). A path without a separator gives the
// empty text (or the bare drive "D:" for "D:x.nki").
QString containing_folder(const QString& path, PathStyle style);

// Where an NKS library keeps the preview of an instrument:
// "<folder>/.previews/<file name>.ogg", e.g. "Instruments/.previews/Warm Pad.nki.ogg" for
// "Instruments/Warm Pad.nki". The separator put after ".previews" is the last one of `path`
// (the style's own when `path` has none). A path that ends with a separator, or is empty, names
// no file and gives the empty text.
QString preview_path(const QString& path, PathStyle style);

// The preview of the instrument at `path` (host style) when it exists as a file; otherwise
// (no ".previews" folder, no such entry, a folder of that name) the empty text.
QString find_preview(const QString& path);

}  // namespace tembrio
