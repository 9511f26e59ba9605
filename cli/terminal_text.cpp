/*
 * Replaces control characters by visible escapes whose form depends on the character's range; a
 * text without them is returned as it is, without building a new one.
 */
#include "cli/terminal_text.h"

#include <algorithm>

namespace tembrio::cli {

namespace {

// Testing single UTF-16 units is enough, since surrogates lie far above these ranges.
bool is_control(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

QString hex(unsigned value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

}  // namespace

QString terminal_text(const QString& text) {
    const bool any = std::any_of(text.cbegin(), text.cend(),
                                 [](QChar c) { return is_control(c.unicode()); });
    if (!any) return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (!is_control(c)) {
            out += qc;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c <= 0x7F) {
            out += QLatin1String("\\x") + hex(c, 2);
        } else {
            out += QLatin1String("\\u") + hex(c, 4);
        }
    }
    return out;
}

}  // namespace tembrio::cli
