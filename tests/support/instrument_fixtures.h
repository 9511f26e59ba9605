#pragma once

// Instrument and library files written from their documented layout, for the metadata tests,
// the fuzz seeds and the benchmark. No real instrument file is used or kept.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tembrio::fixtures {

struct SoundInfo {
    QString name;
    QString author;
    QString vendor;
    QString comment;
    QStringList bank_chain;
    QStringList attributes;
    std::vector<std::pair<QString, QString>> properties;
};

inline void put_u32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
}
inline void put_u64(QByteArray& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.append(char((v >> (8 * i)) & 0xff));
}
inline void set_u32(QByteArray& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[qsizetype(at) + i] = char((v >> (8 * i)) & 0xff);
}
inline void set_u64(QByteArray& out, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[qsizetype(at) + i] = char((v >> (8 * i)) & 0xff);
}
inline void put_string(QByteArray& out, const QString& text) {
    put_u32(out, std::uint32_t(text.size()));
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
}
inline void put_item_header(QByteArray& out, std::uint64_t length, std::uint32_t id) {
    put_u64(out, length);
    out.append("DSIN", 4);
    put_u32(out, id);
    put_u32(out, 1);
}
inline void put_terminator(QByteArray& out) {
    put_item_header(out, 24, 1);
    put_u32(out, 1);
}

// The data of a sound-info item (after its terminator), with where its counts stand.
struct SoundInfoData {
    QByteArray bytes;
    std::size_t name_count_at = 0;
    std::size_t bank_count_at = 0;
    std::size_t attribute_count_at = 0;
    std::size_t reserved_at = 0;
    std::size_t property_count_at = 0;
};

inline SoundInfoData sound_info_data(const SoundInfo& info) {
    SoundInfoData d;
    QByteArray& out = d.bytes;
    for (std::uint32_t v : {1u, 2u, 1u, 0u}) put_u32(out, v);
    d.name_count_at = std::size_t(out.size());
    for (const QString* s : {&info.name, &info.author, &info.vendor, &info.comment}) {
        put_string(out, *s);
    }
    put_u32(out, 0);
    put_u64(out, ~std::uint64_t(0));
    put_u64(out, 0);
    put_u64(out, 0);
    put_u32(out, 1);
    put_u32(out, 1);
    d.bank_count_at = std::size_t(out.size());
    put_u32(out, std::uint32_t(info.bank_chain.size()));
    for (const QString& s : info.bank_chain) put_string(out, s);
    d.attribute_count_at = std::size_t(out.size());
    put_u32(out, std::uint32_t(info.attributes.size()));
    for (const QString& s : info.attributes) put_string(out, s);
    d.reserved_at = std::size_t(out.size());
    put_u32(out, 0);
    d.property_count_at = std::size_t(out.size());
    put_u32(out, std::uint32_t(info.properties.size()));
    for (const auto& [key, value] : info.properties) {
        put_string(out, key);
        put_string(out, value);
    }
    return d;
}

// A Kontakt 5+ container: file header, root item, an authoring-application child, a child
// header whose bytes look like a sound-info item, the sound-info item, and `tail` bytes of a
// compressed subtree. Offsets of the parts are kept for tests that damage them.
struct Container {
    QByteArray bytes;
    std::size_t item_at = 0;  // the sound-info item's header
    std::size_t data_at = 0;  // its data, after the terminator
    std::size_t item_end = 0;
};

inline Container container_from_data(const QByteArray& data, std::size_t padding = 0,
                                      std::size_t tail = 64) {
    Container c;
    QByteArray& out = c.bytes;
    put_u64(out, 0);  // total size, set at the end
    put_u32(out, 1);
    out.append("hsin", 4);
    put_u32(out, 0);
    put_u32(out, 0);
    out.append(QByteArray(16, '\x5a'));  // UUID
    // Root item (118), its terminator, then the authoring-application child (101).
    put_item_header(out, 0, 118);
    put_terminator(out);
    put_u32(out, 0);
    out.append("DSIN", 4);
    put_u32(out, 101);
    put_item_header(out, 20 + 24 + 4 + std::uint64_t(padding), 101);
    put_terminator(out);
    put_u32(out, 0);
    out.append(QByteArray(qsizetype(padding), '\x11'));
    // The frame of the next child: index, domain, type 108, as a byte search meets it.
    put_u32(out, 1);
    out.append("DSIN", 4);
    put_u32(out, 108);
    c.item_at = std::size_t(out.size());
    put_item_header(out, 20 + 24 + std::uint64_t(data.size()), 108);
    put_terminator(out);
    c.data_at = std::size_t(out.size());
    out.append(data);
    c.item_end = std::size_t(out.size());
    put_u32(out, 2);
    out.append("DSIN", 4);
    put_u32(out, 115);
    put_item_header(out, 20 + std::uint64_t(tail), 115);
    for (std::size_t i = 0; i < tail; ++i) out.append(char((i * 37 + 11) & 0xff));
    set_u64(out, 0, std::uint64_t(out.size()));
    set_u64(out, 40, std::uint64_t(out.size()) - 40);
    return c;
}

inline Container container(const SoundInfo& info, std::size_t padding = 0,
                           std::size_t tail = 64) {
    return container_from_data(sound_info_data(info).bytes, padding, tail);
}

inline QByteArray soundinfo_xml(const SoundInfo& info) {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("soundinfo"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("400"));
    w.writeStartElement(QStringLiteral("properties"));
    w.writeTextElement(QStringLiteral("name"), info.name);
    w.writeTextElement(QStringLiteral("author"), info.author);
    w.writeTextElement(QStringLiteral("vendor"), info.vendor);
    w.writeTextElement(QStringLiteral("description"), info.comment);
    for (const auto& [key, value] : info.properties) w.writeTextElement(key, value);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("banks"));
    for (const QString& bank : info.bank_chain) w.writeTextElement(QStringLiteral("bank"), bank);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("attributes"));
    for (const QString& value : info.attributes) {
        w.writeStartElement(QStringLiteral("attribute"));
        w.writeTextElement(QStringLiteral("value"), value);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    return xml;
}

// A Kontakt 2–4 file: some header bytes, the marker, the XML block, then preset bytes. Its
// properties become elements of <properties>: their keys must be XML names.
struct XmlInstrument {
    QByteArray bytes;
    std::size_t xml_at = 0;
    std::size_t xml_end = 0;
};

inline XmlInstrument xml_instrument(const SoundInfo& info, std::size_t lead = 48) {
    XmlInstrument x;
    for (std::size_t i = 0; i < lead; ++i) x.bytes.append(char((i * 13 + 5) & 0x7f));
    x.bytes.append("\xAE\xE1\x0E\xB0\x01\x01\x0C\x00", 8);
    put_u32(x.bytes, 0);
    x.xml_at = std::size_t(x.bytes.size());
    x.bytes.append(soundinfo_xml(info));
    x.xml_end = std::size_t(x.bytes.size());
    x.bytes.append(QByteArray(200, '\x03'));
    return x;
}

inline QByteArray mtd_magic() { return QByteArray("/\\ NI FC MTD  /\\", 16); }

// A .nicnt: the magic, zeros up to byte 256, the NUL-terminated <ProductHints> document, then
// other bytes.
inline QByteArray nicnt(const QString& name, const QString& company) {
    QByteArray out = mtd_magic();
    out.append(QByteArray(256 - out.size(), '\0'));
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("ProductHints"));
    w.writeAttribute(QStringLiteral("format"), QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("Product"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeTextElement(QStringLiteral("UPID"), QStringLiteral("00000000-0000-0000-0000-0000"));
    w.writeTextElement(QStringLiteral("Name"), name);
    w.writeTextElement(QStringLiteral("Company"), company);
    w.writeTextElement(QStringLiteral("Icon"), QStringLiteral("iVBORw0KGgo="));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    out.append(xml);
    out.append('\0');
    out.append(QByteArray(300, '\x7f'));
    return out;
}

// A monolith: the magic, then `lead` bytes of table of contents, then a container.
inline QByteArray monolith(const QByteArray& inner, std::size_t lead) {
    QByteArray out = mtd_magic();
    out.append(QByteArray(qsizetype(lead), '\x20'));
    out.append(inner);
    return out;
}

}  // namespace tembrio::fixtures
