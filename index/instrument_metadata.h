#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tembrio {

// What an instrument file says about itself (the sound-info block of an .nki). Every text is
// as the file holds it; empty when the file leaves it empty.
struct InstrumentMetadata {
    QString name;     // the instrument's own name
    QString author;
    QString vendor;
    QString comment;  // the description
    QStringList bank_chain;  // bank chain / tags, in file order
    QStringList attributes;  // type and character tags (NKS libraries keep theirs here)
    std::vector<std::pair<QString, QString>> properties;  // key and value, in file order

    friend bool operator==(const InstrumentMetadata&, const InstrumentMetadata&) = default;
};

// What a library's .nicnt file names.
struct ProductHints {
    QString name;
    QString company;

    friend bool operator==(const ProductHints&, const ProductHints&) = default;
};

// Where the metadata came from.
enum class MetadataSource {
    none,
    kontakt5_container,  // the container of Kontakt 5 and later ("hsin"), sound-info item
    kontakt2_xml,        // the <soundinfo> XML block of Kontakt 2–4
    product_hints,       // the <ProductHints> XML of a .nicnt
};

// Why nothing was read.
enum class NoMetadataReason {
    none,              // something was read
    not_an_instrument_file,  // neither .nki nor .nicnt
    not_a_file,        // a folder, a device (unreadable)
    cannot_open,       // (unreadable)
    cannot_read,       // a read failed (unreadable)
    empty_file,
    unknown_format,    // no layout this reader knows
    monolith,          // a monolith without a sound-info item at its start
    no_sound_info,     // a known container without a sound-info item
    damaged_sound_info,  // a sound-info item whose fields do not fit
    no_product_hints,  // a .nicnt without a usable <ProductHints> document
    truncated,         // the file ends (or ended while read) before what its header promises
};

enum class ReadStatus {
    read,         // metadata found
    no_metadata,  // the file was read; it holds nothing this reader understands
    unreadable,   // the file could not be opened or read
};

struct MetadataReading {
    ReadStatus status = ReadStatus::no_metadata;
    MetadataSource source = MetadataSource::none;
    NoMetadataReason reason = NoMetadataReason::none;
    InstrumentMetadata instrument;  // for an .nki that was read
    ProductHints product;           // for a .nicnt that was read
    std::size_t bytes_read = 0;     // how many bytes of the file were looked at
};

// Which reader a file name asks for, by its suffix in any letter case.
enum class MetadataFileKind { other, instrument, library };
MetadataFileKind metadata_file_kind(QStringView file_name);

// The bytes of a file as the reader sees them: its size when opened, and a way to read its
// first `length` bytes (fewer when the file is shorter, or has shrunk). `read_prefix` gives
// false when a read fails.
struct ByteSource {
    std::int64_t size = 0;
    std::function<bool(std::size_t length, QByteArray& out)> read_prefix;
};

// Bounds of what the reader looks at.
inline constexpr std::size_t METADATA_FIRST_READ = 16 * 1024;  // the first read of any file
inline constexpr std::size_t METADATA_MAX_READ = 64 * 1024;    // no read goes beyond this
inline constexpr std::size_t MONOLITH_LOOK = 1024;  // the part of a monolith searched
inline constexpr std::size_t PRODUCT_HINTS_OFFSET = 256;
inline constexpr std::size_t PRODUCT_HINTS_MAX = 64 * 1024;

// The readers over a byte source; they never read past METADATA_MAX_READ (the .nicnt
// reader: past PRODUCT_HINTS_OFFSET + PRODUCT_HINTS_MAX) and never trust a length or count
// they have not checked against the bytes they hold.
MetadataReading read_instrument_metadata(const ByteSource& source);
MetadataReading read_product_hints(const ByteSource& source);

// The file at `path`: by its kind, the instrument or the library reader. A folder, a file that
// cannot be opened or a failed read gives ReadStatus::unreadable.
MetadataReading read_file_metadata(const QString& path);

// Whether `bytes` starts with the 16-byte magic of monoliths and .nicnt files.
bool has_mtd_magic(QByteArrayView bytes);

}  // namespace tembrio
