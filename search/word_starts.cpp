#include "search/word_starts.h"

namespace tembrio {

MarkedText lower_marking_starts(QStringView stored) {
    MarkedText out;
    out.text.reserve(stored.size());
    out.starts.reserve(std::size_t(stored.size()));
    for_each_lowered(stored, [&](char32_t c, bool start) {
        if (QChar::requiresSurrogates(c)) {
            out.text.append(QChar(QChar::highSurrogate(c)));
            out.text.append(QChar(QChar::lowSurrogate(c)));
            out.starts.push_back(start);
            out.starts.push_back(false);
        } else {
            out.text.append(QChar(char16_t(c)));
            out.starts.push_back(start);
        }
    });
    return out;
}

MarkedText join_marked(const MarkedText& a, const MarkedText& b) {
    MarkedText out;
    out.text = a.text + QLatin1Char(' ') + b.text;
    out.starts = a.starts;
    out.starts.push_back(false);
    out.starts.insert(out.starts.end(), b.starts.begin(), b.starts.end());
    return out;
}

bool occurs_at_word_start(const QString& term, const MarkedText& text) {
    if (term.isEmpty()) return true;
    if (holds_lone_surrogate(term)) return false;
    const bool bound = bound_to_word_start(term);
    for (qsizetype at = text.text.indexOf(term); at >= 0; at = text.text.indexOf(term, at + 1)) {
        if (!bound || text.starts[std::size_t(at)]) return true;
    }
    return false;
}

bool holds_lone_surrogate(QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text[i + 1].isLowSurrogate()) {
                ++i;
            } else {
                return true;
            }
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

}  // namespace tembrio
