#include "index/instrument_metadata.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/regular_file.h"

namespace tembrio {

namespace {

constexpr char MTD_MAGIC[] = "/\\ NI FC MTD  /\\";  // 16 bytes
constexpr std::size_t MTD_MAGIC_SIZE = 16;
constexpr std::size_t CONTAINER_HEADER_SIZE = 40;  // u64 size, u32, "hsin", u32, u32, UUID
constexpr std::size_t ITEM_HEADER_SIZE = 20;       // u64 length, domain, u32 id, u32 version
constexpr std::uint32_t SOUND_INFO_ID = 108;
constexpr std::uint32_t TERMINATOR_ID = 1;
constexpr int MAX_TERMINATOR_HOPS = 8;
constexpr std::size_t SOUND_INFO_FIXED_BYTES = 36;
constexpr std::uint32_t SOUND_INFO_VERSION[3] = {2, 1, 0};
constexpr std::uint32_t CONTAINER_VERSION = 1;
// The Kontakt 2–4 marker: u32 0xB00EE1AE, then 01 01 0C 00.
constexpr char XML_MARKER[] = "\xAE\xE1\x0E\xB0\x01\x01\x0C\x00";
constexpr std::size_t XML_MARKER_SIZE = 8;
constexpr std::size_t XML_START_LOOK = 256;  // where "<soundinfo" may start after the marker

// Little-endian reads at a checked offset; a read past the end fails and leaves the cursor.
class Cursor {
public:
    Cursor(std::string_view bytes, std::size_t at, std::size_t end)
        : bytes_(bytes), at_(at), end_(std::min(end, bytes.size())) {}

    std::size_t at() const { return at_; }
    std::size_t left() const { return at_ <= end_ ? end_ - at_ : 0; }

    bool u32(std::uint32_t& out) {
        if (left() < 4) return false;
        unsigned char b[4];
        std::memcpy(b, bytes_.data() + at_, 4);
        out = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
              std::uint32_t(b[3]) << 24;
        at_ += 4;
        return true;
    }
    bool u64(std::uint64_t& out) {
        std::uint32_t low = 0, high = 0;
        if (left() < 8) return false;
        u32(low);
        u32(high);
        out = std::uint64_t(high) << 32 | low;
        return true;
    }
    bool skip(std::size_t count) {
        if (left() < count) return false;
        at_ += count;
        return true;
    }
    bool tag(std::string_view expected) {
        if (left() < expected.size() || bytes_.substr(at_, expected.size()) != expected) {
            return false;
        }
        at_ += expected.size();
        return true;
    }
    // A u32 count of UTF-16LE code units, then the units.
    bool string(QString& out) {
        std::uint32_t units = 0;
        const std::size_t start = at_;
        if (!u32(units) || left() / 2 < units) {
            at_ = start;
            return false;
        }
        out.resize(qsizetype(units));
        QChar* data = out.data();
        for (std::uint32_t i = 0; i < units; ++i) {
            unsigned char b[2];
            std::memcpy(b, bytes_.data() + at_ + 2 * std::size_t(i), 2);
            data[i] = QChar(char16_t(b[0] | b[1] << 8));
        }
        at_ += 2 * std::size_t(units);
        return true;
    }
    // A u32 count, then that many strings. The count is trusted only as far as the bytes go.
    bool strings(QStringList& out) {
        std::uint32_t count = 0;
        if (!u32(count) || left() / 4 < count) return false;
        out.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            QString text;
            if (!string(text)) return false;
            out.append(text);
        }
        return true;
    }
    bool pairs(std::vector<std::pair<QString, QString>>& out) {
        std::uint32_t count = 0;
        if (!u32(count) || left() / 8 < count) return false;
        out.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            QString key, value;
            if (!string(key) || !string(value)) return false;
            out.emplace_back(std::move(key), std::move(value));
        }
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t at_;
    std::size_t end_;
};

std::string_view view_of(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

// The outcome of one look at a window of the file's first bytes: done, or the length of the
// longer prefix that would let it finish.
struct WindowResult {
    MetadataReading reading;
    std::size_t wanted = 0;  // > 0: read this many bytes and look again
};

MetadataReading nothing(NoMetadataReason reason) {
    MetadataReading r;
    r.status = ReadStatus::no_metadata;
    r.reason = reason;
    return r;
}

MetadataReading unreadable(NoMetadataReason reason) {
    MetadataReading r = nothing(reason);
    r.status = ReadStatus::unreadable;
    return r;
}

// The sound-info item whose header starts at `start` of `bytes`, the item ending at `end`
// (checked by the caller to lie within the bytes).
std::optional<InstrumentMetadata> parse_sound_info(std::string_view bytes, std::size_t start,
                                                   std::size_t end) {
    Cursor c(bytes, start + ITEM_HEADER_SIZE, end);
    // The chain of nested items before the item's own data ends with the terminator item.
    bool terminated = false;
    for (int hop = 0; hop < MAX_TERMINATOR_HOPS && !terminated; ++hop) {
        const std::size_t nested = c.at();
        std::uint64_t length = 0;
        std::uint32_t id = 0;
        if (!c.u64(length) || length < ITEM_HEADER_SIZE || length > c.left() + 8) {
            return std::nullopt;
        }
        const bool ni_domain = c.tag("DSIN");
        if (!c.u32(id)) return std::nullopt;
        terminated = ni_domain && id == TERMINATOR_ID;
        Cursor after(bytes, nested, end);
        after.skip(std::size_t(length));
        c = after;
    }
    if (!terminated) return std::nullopt;

    InstrumentMetadata m;
    std::uint32_t version = 0, part = 0, reserved = 0;
    if (!c.u32(version) || version != 1) return std::nullopt;
    // The layout below is known for this sound-info version only; another one may order or
    // mean its fields otherwise, so it gives nothing rather than texts in the wrong places.
    for (const std::uint32_t known : SOUND_INFO_VERSION) {
        if (!c.u32(part) || part != known) return std::nullopt;
    }
    if (!c.string(m.name) || !c.string(m.author) || !c.string(m.vendor) ||
        !c.string(m.comment) || !c.skip(SOUND_INFO_FIXED_BYTES) || !c.strings(m.bank_chain) ||
        !c.strings(m.attributes) || !c.u32(reserved) || reserved != 0 || !c.pairs(m.properties)) {
        return std::nullopt;
    }
    // The fields fill the item exactly.
    if (c.at() != end) return std::nullopt;
    return m;
}

// The sound-info item of a Kontakt 5+ container, searched for in `window` (the file's first
// bytes) up to `search_end`; items must end within `limit` (the file's size as known).
WindowResult find_sound_info(std::string_view window, std::size_t search_end, std::uint64_t limit) {
    WindowResult out;
    bool damaged = false;
    std::size_t wanted = 0;
    const std::size_t last = std::min(search_end, window.size());
    for (std::size_t at = 0; at + ITEM_HEADER_SIZE <= last;) {
        const std::size_t hit = window.find("DSIN", at);
        if (hit == std::string_view::npos || hit < 8 || hit + 8 > last) {
            if (hit == std::string_view::npos || hit + 8 > last) break;
            at = hit + 1;
            continue;
        }
        at = hit + 1;
        const std::size_t start = hit - 8;
        Cursor header(window, start, window.size());
        std::uint64_t length = 0;
        std::uint32_t id = 0;
        header.u64(length);
        header.skip(4);
        if (!header.u32(id) || id != SOUND_INFO_ID) continue;
        if (length < ITEM_HEADER_SIZE + ITEM_HEADER_SIZE || length > limit ||
            start > limit - length) {
            damaged = true;
            continue;
        }
        const std::size_t end = start + std::size_t(length);
        if (end > window.size()) {
            // Within the file but beyond what was read: worth one longer read, if bounded.
            if (end <= METADATA_MAX_READ) wanted = std::max(wanted, end);
            else damaged = true;
            continue;
        }
        if (std::optional<InstrumentMetadata> m = parse_sound_info(window, start, end)) {
            out.reading.status = ReadStatus::read;
            out.reading.source = MetadataSource::kontakt5_container;
            out.reading.instrument = std::move(*m);
            return out;
        }
        damaged = true;
    }
    if (wanted > window.size()) {
        out.wanted = wanted;
        return out;
    }
    out.reading = nothing(damaged ? NoMetadataReason::damaged_sound_info
                                  : NoMetadataReason::no_sound_info);
    return out;
}

// The text of the element the reader stands on, its children's texts included.
QString element_text(QXmlStreamReader& xml) {
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

// <soundinfo> with <properties> (name, author, vendor, description or comment),
// <banks><bank> and <attributes><attribute><value>.
std::optional<InstrumentMetadata> parse_soundinfo_xml(const QByteArray& xml_bytes) {
    QXmlStreamReader xml(xml_bytes);
    if (!xml.readNextStartElement() || xml.name() != u"soundinfo") return std::nullopt;
    InstrumentMetadata m;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"properties") {
            while (xml.readNextStartElement()) {
                const QString key = xml.name().toString().toLower();
                const QString value = element_text(xml);
                if (key == u"name") m.name = value;
                else if (key == u"author") m.author = value;
                else if (key == u"vendor") m.vendor = value;
                else if (key == u"description" || key == u"comment") m.comment = value;
                else m.properties.emplace_back(key, value);
            }
        } else if (xml.name() == u"banks") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"bank") m.bank_chain.append(element_text(xml));
                else xml.skipCurrentElement();
            }
        } else if (xml.name() == u"attributes") {
            while (xml.readNextStartElement()) {
                if (xml.name() != u"attribute") {
                    xml.skipCurrentElement();
                    continue;
                }
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"value") m.attributes.append(element_text(xml));
                    else xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) return std::nullopt;
    return m;
}

WindowResult find_soundinfo_xml(std::string_view window, std::uint64_t limit) {
    WindowResult out;
    const std::string_view marker(XML_MARKER, XML_MARKER_SIZE);
    const std::size_t hit = window.find(marker);
    if (hit == std::string_view::npos) {
        if (window.size() < limit && window.size() < METADATA_MAX_READ) {
            out.wanted = std::size_t(std::min<std::uint64_t>(limit, METADATA_MAX_READ));
            return out;
        }
        out.reading = nothing(NoMetadataReason::unknown_format);
        return out;
    }
    const std::size_t after = hit + XML_MARKER_SIZE;
    const std::size_t start = window.find("<soundinfo", after);
    if (start == std::string_view::npos || start - after > XML_START_LOOK) {
        if (start == std::string_view::npos && window.size() < limit &&
            window.size() < METADATA_MAX_READ) {
            out.wanted = std::size_t(std::min<std::uint64_t>(limit, METADATA_MAX_READ));
            return out;
        }
        out.reading = nothing(NoMetadataReason::damaged_sound_info);
        return out;
    }
    constexpr std::string_view CLOSE = "</soundinfo>";
    const std::size_t close = window.find(CLOSE, start);
    if (close == std::string_view::npos) {
        if (window.size() < limit && window.size() < METADATA_MAX_READ) {
            out.wanted = std::size_t(std::min<std::uint64_t>(limit, METADATA_MAX_READ));
            return out;
        }
        out.reading = nothing(NoMetadataReason::damaged_sound_info);
        return out;
    }
    const std::string_view block = window.substr(start, close + CLOSE.size() - start);
    std::optional<InstrumentMetadata> m =
        parse_soundinfo_xml(QByteArray(block.data(), qsizetype(block.size())));
    if (!m) {
        out.reading = nothing(NoMetadataReason::damaged_sound_info);
        return out;
    }
    out.reading.status = ReadStatus::read;
    out.reading.source = MetadataSource::kontakt2_xml;
    out.reading.instrument = std::move(*m);
    return out;
}

bool is_container(std::string_view window) {
    return window.size() >= CONTAINER_HEADER_SIZE && window.substr(12, 4) == "hsin";
}

std::uint32_t container_version(std::string_view window) {
    Cursor header(window, 8, window.size());
    std::uint32_t version = 0;
    header.u32(version);
    return version;
}

WindowResult look_at_instrument(std::string_view window, std::uint64_t size) {
    if (window.empty()) return {nothing(NoMetadataReason::empty_file), 0};
    if (has_mtd_magic(QByteArrayView(window.data(), qsizetype(window.size())))) {
        WindowResult r = find_sound_info(window, MONOLITH_LOOK, size);
        if (r.reading.status != ReadStatus::read) r = {nothing(NoMetadataReason::monolith), 0};
        return r;
    }
    if (is_container(window)) {
        // Another version of the container may frame its items otherwise.
        if (container_version(window) != CONTAINER_VERSION) {
            return {nothing(NoMetadataReason::unknown_format), 0};
        }
        Cursor header(window, 0, window.size());
        std::uint64_t declared = 0;
        header.u64(declared);
        if (declared < CONTAINER_HEADER_SIZE) {
            return {nothing(NoMetadataReason::damaged_sound_info), 0};
        }
        const std::uint64_t limit = std::min(declared, size);
        WindowResult r = find_sound_info(window, window.size(), limit);
        // Not in the first read: the rest of the bound may still hold it.
        const std::uint64_t bound = std::min<std::uint64_t>(limit, METADATA_MAX_READ);
        if (r.wanted == 0 && r.reading.status != ReadStatus::read && window.size() < bound) {
            r.wanted = std::size_t(bound);
        }
        // A file shorter than its header says: what is missing may have held the item.
        if (r.wanted == 0 && r.reading.status != ReadStatus::read && declared > size) {
            r.reading = nothing(NoMetadataReason::truncated);
        }
        return r;
    }
    return find_soundinfo_xml(window, size);
}

WindowResult look_at_library(std::string_view window, std::uint64_t size) {
    if (window.empty()) return {nothing(NoMetadataReason::empty_file), 0};
    if (!has_mtd_magic(QByteArrayView(window.data(), qsizetype(window.size())))) {
        return {nothing(NoMetadataReason::unknown_format), 0};
    }
    if (window.size() <= PRODUCT_HINTS_OFFSET) {
        return {nothing(size > window.size() ? NoMetadataReason::truncated
                                             : NoMetadataReason::no_product_hints),
                0};
    }
    const std::size_t bound = PRODUCT_HINTS_OFFSET + PRODUCT_HINTS_MAX;
    std::string_view text = window.substr(PRODUCT_HINTS_OFFSET,
                                          std::min(window.size(), bound) - PRODUCT_HINTS_OFFSET);
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos && window.size() < size && window.size() < bound) {
        return {{}, std::size_t(std::min<std::uint64_t>(size, bound))};
    }
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    QXmlStreamReader xml(QByteArray(text.data(), qsizetype(text.size())));
    ProductHints hints;
    bool found = false;
    if (xml.readNextStartElement() && xml.name() == u"ProductHints") {
        while (xml.readNextStartElement()) {
            if (xml.name() != u"Product" || found) {
                xml.skipCurrentElement();
                continue;
            }
            found = true;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"Name") hints.name = element_text(xml).trimmed();
                else if (xml.name() == u"Company") hints.company = element_text(xml).trimmed();
                else xml.skipCurrentElement();
            }
        }
    }
    if (xml.hasError() || !found || (hints.name.isEmpty() && hints.company.isEmpty())) {
        return {nothing(NoMetadataReason::no_product_hints), 0};
    }
    WindowResult r;
    r.reading.status = ReadStatus::read;
    r.reading.source = MetadataSource::product_hints;
    r.reading.product = std::move(hints);
    return r;
}

// Reads the first bytes, looks, and reads once more when the look asks for a longer prefix
// within the bounds.
MetadataReading read_with(const ByteSource& source, std::size_t max_read,
                          WindowResult (*look)(std::string_view, std::uint64_t)) {
    if (source.size <= 0) return nothing(NoMetadataReason::empty_file);
    std::uint64_t size = std::uint64_t(source.size);
    std::size_t asked = std::size_t(std::min<std::uint64_t>(size, METADATA_FIRST_READ));
    QByteArray window;
    for (int pass = 0; pass < 3; ++pass) {
        window.clear();
        if (!source.read_prefix || !source.read_prefix(asked, window)) {
            return unreadable(NoMetadataReason::cannot_read);
        }
        if (std::size_t(window.size()) > asked) window.truncate(qsizetype(asked));
        // A file that shrank since its size was taken ends where the read ended.
        const bool short_read = std::size_t(window.size()) < asked;
        if (short_read) size = std::uint64_t(window.size());
        WindowResult r = look(view_of(window), size);
        r.reading.bytes_read = std::size_t(window.size());
        if (r.wanted == 0 || r.wanted <= std::size_t(window.size()) || r.wanted > max_read ||
            r.wanted > size) {
            if (r.wanted != 0) return nothing(NoMetadataReason::truncated);
            return r.reading;
        }
        asked = r.wanted;
    }
    return nothing(NoMetadataReason::truncated);
}

}  // namespace

bool has_mtd_magic(QByteArrayView bytes) {
    return bytes.size() >= qsizetype(MTD_MAGIC_SIZE) &&
           std::memcmp(bytes.data(), MTD_MAGIC, MTD_MAGIC_SIZE) == 0;
}

MetadataFileKind metadata_file_kind(QStringView file_name) {
    if (file_name.endsWith(u".nki", Qt::CaseInsensitive)) return MetadataFileKind::instrument;
    if (file_name.endsWith(u".nicnt", Qt::CaseInsensitive)) return MetadataFileKind::library;
    return MetadataFileKind::other;
}

MetadataReading read_instrument_metadata(const ByteSource& source) {
    return read_with(source, METADATA_MAX_READ, look_at_instrument);
}

MetadataReading read_product_hints(const ByteSource& source) {
    return read_with(source, PRODUCT_HINTS_OFFSET + PRODUCT_HINTS_MAX, look_at_library);
}

MetadataReading read_file_metadata(const QString& path) {
    const MetadataFileKind kind = metadata_file_kind(path);
    if (kind == MetadataFileKind::other) return nothing(NoMetadataReason::not_an_instrument_file);
    QFile file;
    switch (open_regular_file(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        case RegularFileOpen::opened:
            break;
        case RegularFileOpen::not_a_file:
            return unreadable(NoMetadataReason::not_a_file);
        case RegularFileOpen::cannot_open:
            return unreadable(NoMetadataReason::cannot_open);
    }
    ByteSource source;
    source.size = file.size();
    source.read_prefix = [&file](std::size_t length, QByteArray& out) {
        if (!file.seek(0)) return false;
        out.resize(qsizetype(length));
        qint64 got = 0;
        while (got < qint64(length)) {
            const qint64 n = file.read(out.data() + got, qint64(length) - got);
            if (n < 0) return false;
            if (n == 0) break;
            got += n;
        }
        out.truncate(qsizetype(got));
        return true;
    };
    return kind == MetadataFileKind::instrument ? read_instrument_metadata(source)
                                                : read_product_hints(source);
}

}  // namespace tembrio
