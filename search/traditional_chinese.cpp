#include "search/traditional_chinese.h"

#include <QHash>

#include "search/chinese_data.h"

namespace tembrio {

namespace {

struct Tables {
    QHash<QString, QString> phrases;
    qsizetype longest_phrase = 0;  // in UTF-16 code units
    QHash<char32_t, QString> characters;
};

const Tables& tables() {
    static const Tables made = [] {
        Tables t;
        for (std::size_t i = 0; i < chinese_data::T2S_PHRASES_COUNT; ++i) {
            const QString from = QString::fromUtf8(chinese_data::T2S_PHRASES[i].first);
            t.phrases.insert(from, QString::fromUtf8(chinese_data::T2S_PHRASES[i].second));
            t.longest_phrase = std::max(t.longest_phrase, from.size());
        }
        for (std::size_t i = 0; i < chinese_data::T2S_CHARACTERS_COUNT; ++i) {
            const QString from = QString::fromUtf8(chinese_data::T2S_CHARACTERS[i].first);
            const QList<uint> ucs4 = from.toUcs4();
            if (ucs4.size() != 1) continue;
            t.characters.insert(char32_t(ucs4.front()),
                                QString::fromUtf8(chinese_data::T2S_CHARACTERS[i].second));
        }
        return t;
    }();
    return made;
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
        const auto found = t.characters.constFind(c);
        if (found != t.characters.cend()) {
            out += *found;
        } else {
            out += text.mid(i, width);
        }
        i += width;
    }
    return out;
}

}  // namespace tembrio
