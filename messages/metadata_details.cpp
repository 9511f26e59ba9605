#include "messages/metadata_details.h"

namespace tembrio {

QStringList metadata_tags(const StoredMetadata& metadata) {
    QStringList tags;
    for (const QStringList* list : {&metadata.bank_chain, &metadata.attributes}) {
        for (const QString& entry : *list) {
            const QString tag = entry.trimmed();
            if (!tag.isEmpty() && !tags.contains(tag)) tags.append(tag);
        }
    }
    return tags;
}

QString result_metadata_text(const StoredMetadata& metadata) {
    QStringList parts;
    const QString vendor = metadata.vendor.trimmed();
    const QString author = metadata.author.trimmed();
    if (!vendor.isEmpty()) parts.append(DETAILS_VENDOR_LABEL + vendor);
    if (!author.isEmpty()) parts.append(DETAILS_AUTHOR_LABEL + author);
    const QStringList tags = metadata_tags(metadata);
    if (!tags.isEmpty()) parts.append(DETAILS_TAGS_LABEL + tags.join(QStringLiteral("、")));
    return parts.join(QStringLiteral("　"));
}

}  // namespace tembrio
