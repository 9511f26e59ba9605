#include "search/traditional_chinese.h"

#include <QHash>
#include <algorithm>

#include "search/chinese_data.h"

namespace tembrio {

namespace {

struct Tables {
    QHash<QString, QString> phrases;
    qsizetype longest_phrase = 0;  // in UTF-16 code units
};

const Tables& tables() {
    static const Tables made = [] {
        Tables t;
        t.phrases.reserve(qsizetype(chinese_data::T2S_PHRASES_COUNT));
        for (std::size_t i = 0; i < chinese_data::T2S_PHRASES_COUNT; ++i) {
            const QString from = QString::fromUtf8(chinese_data::T2S_PHRASES[i].first());
            t.phrases.insert(from, QString::fromUtf8(chinese_data::T2S_PHRASES[i].second()));
            t.longest_phrase = std::max(t.longest_phrase, from.size());
        }
        return t;
    }();
    return made;
}

// The Simplified text of the Traditional character `c`, or null: the table is in the order of
// its characters.
const char* simplified_character(char32_t c) {
    const chinese_data::CharacterText* begin = chinese_data::T2S_CHARACTERS;
    const chinese_data::CharacterText* end = begin + chinese_data::T2S_CHARACTERS_COUNT;
    const auto* found = std::lower_bound(
        begin, end, c,
        [](const chinese_data::CharacterText& row, char32_t key) { return row.character < key; });
    return found != end && found->character == c ? found->text() : nullptr;
}

}  // namespace

QString to_simplified(const QString& text) {
    const Tables& t = tables();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        bool replaced = false;
        for (qsizetype len = std::min(t.longest_phrase, n - i); len >= 2 && !replaced; --len) {
            const auto found = t.phrases.constFind(text.mid(i, len));
            if (found != t.phrases.cend()) {
                out += *found;
                i += len;
                replaced = true;
            }
        }
        if (replaced) continue;
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (const char* simplified = simplified_character(c)) {
            out += QString::fromUtf8(simplified);
        } else {
            out += text.mid(i, width);
        }
        i += width;
    }
    return out;
}

}  // namespace tembrio
