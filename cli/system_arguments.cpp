// The one platform unit of the command line: where the process's arguments come from.
#include "cli/system_arguments.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include "common/utf8.h"
#include "messages/cli_texts.h"

#ifdef _WIN32
#include "common/windows_api.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>
#endif

namespace tembrio::cli {

std::optional<QString> decode_argument(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    // QString::fromUtf8 would drop a leading byte-order mark; here it is a character of the text.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(decode(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
}

#ifdef _WIN32

SystemArguments system_arguments(int /*argc*/, char** /*argv*/) {
    SystemArguments out;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) {
        out.error = QStringLiteral("cannot read the command line");
        return out;
    }
    for (int i = 1; i < count; ++i) {
        // Copied unit for unit: QString::fromWCharArray decodes as UTF-16, which drops a
        // leading byte-order mark.
        out.words.append(
            QString(reinterpret_cast<const QChar*>(list[i]), qsizetype(std::wcslen(list[i]))));
    }
    LocalFree(list);
    return out;
}

#else

SystemArguments system_arguments(int argc, char** argv) {
    SystemArguments out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view bytes(argv[i]);
        std::optional<QString> word = decode_argument(bytes);
        if (!word) {
            out.words.clear();
            out.error = argument_not_utf8_prefix(i) +
                        QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            return out;
        }
        out.words.append(*word);
    }
    return out;
}

#endif

}  // namespace tembrio::cli
