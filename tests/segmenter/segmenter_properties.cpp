#include "tests/segmenter/segmenter_properties.h"

#include <QChar>
#include <vector>

namespace tembrio::test {

namespace {

// Latin letters and digits: ASCII ones, letters of the Latin script, decimal digits of any
// script, and combining marks (which belong to the letter before them).
bool is_alnum(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return QChar::isDigit(c) || QChar::isMark(c) ||
           (QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin);
}

// White space as the reference sees it: Unicode white space, with the ASCII information
// separators U+001C..U+001F.
bool is_space(char32_t c) { return QChar::isSpace(c) || (c >= 0x1C && c <= 0x1F); }

bool is_sign(char32_t c) { return QChar::isPunct(c) || QChar::isSymbol(c); }

bool is_han(char32_t c) { return QChar::script(c) == QChar::Script_Han; }

}  // namespace

QStringList property_breaks(const QString& text, const QStringList& items) {
    QStringList breaks;
    auto add = [&](const char* name) {
        const QString n = QString::fromLatin1(name);
        if (!breaks.contains(n)) breaks.append(n);
    };
    if (items.join(QString()) != text) add("concatenation");
    const std::vector<char32_t> all = [&] {
        const QList<uint> u = text.toUcs4();
        return std::vector<char32_t>(u.begin(), u.end());
    }();

    std::size_t pos = 0;  // code point position of the current item in `text`
    for (const QString& item : items) {
        const QList<uint> u = item.toUcs4();
        const std::vector<char32_t> cs(u.begin(), u.end());
        if (cs.empty()) {
            add("concatenation");
            continue;
        }
        bool space = false, alnum = false, han = false, sign = false, other = false;
        bool all_space = true;
        for (char32_t c : cs) {
            const bool s = is_space(c);
            space |= s;
            all_space &= s;
            if (s) continue;
            if (is_alnum(c))
                alnum = true;
            else if (is_han(c))
                han = true;
            else if (is_sign(c))
                sign = true;
            else
                other = true;
        }
        if (space && !all_space) add("whitespace joined");
        if (alnum) {
            if (han) add("latin joined to chinese");
            const std::size_t end = pos + cs.size();
            const bool cut_before =
                end <= all.size() && pos > 0 && is_alnum(all[pos - 1]) && is_alnum(all[pos]);
            const bool cut_after = end < all.size() && is_alnum(all[end - 1]) && is_alnum(all[end]);
            if (cut_before || cut_after) {
                const bool beyond_ascii =
                    (cut_before && (all[pos - 1] >= 0x80 || all[pos] >= 0x80)) ||
                    (cut_after && (all[end - 1] >= 0x80 || all[end] >= 0x80));
                add(beyond_ascii ? "latin run beyond ascii cut" : "latin run cut");
            }
            for (std::size_t i = 0; i < cs.size(); ++i) {
                if (is_alnum(cs[i]) || is_han(cs[i])) continue;
                const bool between = i > 0 && i + 1 < cs.size() && is_alnum(cs[i - 1]) &&
                                     is_alnum(cs[i + 1]) && is_sign(cs[i]);
                if (!between)
                    add(cs[i] == '%' && i + 1 == cs.size() ? "latin joined to trailing %"
                                                           : "latin joined to sign");
            }
        } else if (sign && (han || other)) {
            add("punctuation joined");
        }
        pos += cs.size();
    }
    return breaks;
}

}  // namespace tembrio::test
