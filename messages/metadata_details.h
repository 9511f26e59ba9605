#pragma once

#include <QString>
#include <QStringList>

#include "index/metadata_store.h"

namespace tembrio {

// The details line under a hit's path: what its file says about itself, each part only where
// present, e.g. "厂商：Acme Audio　作者：Li Wei　标签：Strings、Warm". Empty when the file names
// no vendor, author or tag.
inline const QString DETAILS_VENDOR_LABEL = QStringLiteral("厂商：");
inline const QString DETAILS_AUTHOR_LABEL = QStringLiteral("作者：");
inline const QString DETAILS_TAGS_LABEL = QStringLiteral("标签：");
QString result_metadata_text(const StoredMetadata& metadata);

// A hit's tags: its bank chain, then its attributes, each tag once, empty ones left out.
QStringList metadata_tags(const StoredMetadata& metadata);

}  // namespace tembrio
