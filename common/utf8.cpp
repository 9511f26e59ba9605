#include "common/utf8.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tembrio {

bool is_valid_utf8(std::string_view bytes) {
    // Qt's validator refuses overlong forms, surrogates and code points above U+10FFFF, and
    // passes runs of ASCII a word at a time.
    return QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

QString text_from_utf8(std::string_view bytes) {
    constexpr std::string_view MARK = "\xEF\xBB\xBF";
    QString text;
    while (bytes.substr(0, MARK.size()) == MARK) {
        text.append(QChar(0xFEFF));
        bytes.remove_prefix(MARK.size());
    }
    const QString rest = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return text.isEmpty() ? rest : text + rest;
}

void utf8_into(QStringView text, std::string& out) {
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    // At most three bytes for each code unit: a pair of surrogates gives four bytes for two.
    out.resize(std::size_t(text.size()) * 3);
    char* to = out.data();
    while (unit != end) {
        const char16_t u = *unit++;
        if (u < 0x80) {
            *to++ = char(u);
        } else if (u < 0x800) {
            *to++ = char(0xC0 | (u >> 6));
            *to++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            *to++ = char(0xE0 | (u >> 12));
            *to++ = char(0x80 | ((u >> 6) & 0x3F));
            *to++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xDC00 && unit != end && *unit >= 0xDC00 && *unit <= 0xDFFF) {
            const char32_t code = 0x10000 + ((char32_t(u - 0xD800) << 10) | (*unit++ - 0xDC00));
            *to++ = char(0xF0 | (code >> 18));
            *to++ = char(0x80 | ((code >> 12) & 0x3F));
            *to++ = char(0x80 | ((code >> 6) & 0x3F));
            *to++ = char(0x80 | (code & 0x3F));
        } else {
            // A surrogate without its partner: Qt's own encoder decides what stands for it.
            const QByteArray bytes = text.toUtf8();
            out.assign(bytes.constData(), std::size_t(bytes.size()));
            return;
        }
    }
    out.resize(std::size_t(to - out.data()));
}

}  // namespace tembrio
