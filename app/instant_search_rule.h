#pragma once

#include <QString>

namespace tembrio {

// Whether typed text is enough for an instant search: one Chinese character, or two letters or
// digits of any other script. One Latin letter matches a good part of any large index, so its
// search would cost much and tell little; Enter, the button and the presets search any text.
inline bool enough_for_instant_search(const QString& text) {
    int letters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (QChar::script(code) == QChar::Script_Han) return true;
        if (QChar::isLetterOrNumber(code) && ++letters >= 2) return true;
    }
    return false;
}

}  // namespace tembrio
