#include "common/utf8.h"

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

}  // namespace tembrio
