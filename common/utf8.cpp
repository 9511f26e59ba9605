#include "common/utf8.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringEncoder>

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

void utf8_into(QStringView text, std::string& out) {
    // Stateless: each text on its own, as QString::toUtf8 encodes it.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    out.resize(std::size_t(encoder.requiredSpace(text.size())));
    const char* const end = encoder.appendToBuffer(out.data(), text);
    if (encoder.hasError()) {
        // A surrogate without its partner, which toUtf8 stands for with a byte of its own.
        const QByteArray bytes = text.toUtf8();
        out.assign(bytes.constData(), std::size_t(bytes.size()));
        return;
    }
    out.resize(std::size_t(end - out.data()));
}

}  // namespace tembrio
