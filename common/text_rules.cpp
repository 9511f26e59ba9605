/*
 * Holds the text rules for trimming, lower-casing, narrowing full-width characters and ordering by
 * code point. The ordering lives in compare_code_points; both sorts and TextSet reach it through
 * CodePointLess, so to_list only has to copy a set that is already in order.
 */
#include "common/text_rules.h"

#include <algorithm>

namespace tembrio {

QString trim_text(const QString& text) { return text.trimmed(); }

QString lower_text(const QString& text) { return text.toLower(); }

QString narrow_alphanumerics(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if ((u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) ||
            (u >= 0xFF41 && u <= 0xFF5A)) {
            // The three ranges lie 0xFEE0 above their ASCII forms: U+FF21 becomes 0x41, "A".
            c = QChar(char16_t(u - 0xFEE0));
        }
    }
    return out;
}

namespace {

// Maps a UTF-16 code unit to a key whose order equals code point order of the characters the
// units start: surrogates (U+D800..U+DFFF, which encode U+10000 and above) must sort after
// U+E000..U+FFFF.
inline char32_t code_unit_order_key(char16_t unit) {
    // Surrogates move up to 0xF800..0xFFFF and U+E000..U+FFFF down to 0xD800..0xF7FF: the two
    // blocks swap places without overlapping, so different units keep different keys.
    if (unit >= 0xD800 && unit <= 0xDFFF) return char32_t(unit) + 0x2000;
    if (unit >= 0xE000) return char32_t(unit) - 0x800;
    return unit;
}

}  // namespace

int compare_code_points(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = pa[i].unicode();
        const char16_t ub = pb[i].unicode();
        if (ua != ub) {
            return code_unit_order_key(ua) < code_unit_order_key(ub) ? -1 : 1;
        }
    }
    // One text is the start of the other, so the shorter sorts first: "pad" before "pads".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void sort_by_code_point(QStringList& texts) {
    std::stable_sort(texts.begin(), texts.end(), CodePointLess{});
}

void sort_by_code_point(std::vector<QString>& texts) {
    std::stable_sort(texts.begin(), texts.end(), CodePointLess{});
}

QStringList to_list(const TextSet& set) {
    QStringList out;
    out.reserve(qsizetype(set.size()));
    for (const QString& s : set) out.append(s);
    return out;
}

}  // namespace tembrio
