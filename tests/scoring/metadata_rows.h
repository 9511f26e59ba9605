#pragma once

// Metadata rows written to an index with the metadata store's writer.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "index/instrument_metadata.h"
#include "index/metadata_store.h"

namespace tembrio {
namespace {

StoredMetadata metadata_for(const QString& path, const char* name, const char* vendor,
                            const char* author, QStringList bank_chain, QStringList attributes,
                            const char* product = "", const char* company = "") {
    StoredMetadata m;
    m.path = path;
    m.name = QString::fromUtf8(name);
    m.vendor = QString::fromUtf8(vendor);
    m.author = QString::fromUtf8(author);
    m.bank_chain = std::move(bank_chain);
    m.attributes = std::move(attributes);
    m.product = QString::fromUtf8(product);
    m.company = QString::fromUtf8(company);
    return m;
}

// Writes the metadata rows with the store's writer; products go to one library folder per
// product name.
void write_metadata(const QString& db_path, const std::vector<StoredMetadata>& rows) {
    MetadataWriter writer(db_path);
    writer.begin();
    for (const StoredMetadata& m : rows) {
        MetadataReading reading;
        reading.status = ReadStatus::read;
        reading.source = MetadataSource::kontakt5_container;
        reading.instrument.name = m.name;
        reading.instrument.author = m.author;
        reading.instrument.vendor = m.vendor;
        reading.instrument.comment = m.comment;
        reading.instrument.bank_chain = m.bank_chain;
        reading.instrument.attributes = m.attributes;
        std::optional<std::string> folder;
        if (!m.product.isEmpty() || !m.company.isEmpty()) {
            folder = "lib:" + m.product.toStdString();
            ProductHints hints;
            hints.name = m.product;
            hints.company = m.company;
            writer.put_product(*folder, *folder + "/x.nicnt", 1, 1, hints);
        }
        writer.put_instrument(m.path.toStdString(), 1, 1, reading, folder);
    }
    writer.commit();
}

}  // namespace
}  // namespace tembrio
