#include "search/pinyin.h"

#include <QHash>

#include "search/chinese_data.h"

namespace tembrio {

const QStringList& pinyin_readings(char32_t c) {
    static const QHash<char32_t, QStringList> table = [] {
        QHash<char32_t, QStringList> t;
        t.reserve(qsizetype(chinese_data::PINYIN_COUNT));
        for (std::size_t i = 0; i < chinese_data::PINYIN_COUNT; ++i) {
            const QList<uint> ucs4 = QString::fromUtf8(chinese_data::PINYIN[i].first()).toUcs4();
            if (ucs4.size() != 1) continue;
            t.insert(char32_t(ucs4.front()), QString::fromLatin1(chinese_data::PINYIN[i].second())
                                                 .split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
        return t;
    }();
    static const QStringList none;
    const auto found = table.constFind(c);
    return found == table.cend() ? none : *found;
}

}  // namespace tembrio
