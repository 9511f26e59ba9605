#include "common/utf8.h"

namespace tembrio {

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (end - p < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        }
        p += length;
    }
    return true;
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

}  // namespace tembrio
