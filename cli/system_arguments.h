#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

namespace tembrio::cli {

// The command-line words after the program name, exactly as the system handed them over, read
// before the application object sees them (it drops some, such as "-qmljsdebugger=...", and
// decoding through it loses a leading byte-order mark). POSIX: the bytes of `argv`, which must
// be UTF-8. Windows: GetCommandLineW split by CommandLineToArgvW; `argv` is not used.
struct SystemArguments {
    QStringList words;
    QString error;  // set when an argument cannot be taken as text; `words` is then empty
};
SystemArguments system_arguments(int argc, char** argv);

// One POSIX argument as text: its bytes decoded as strict UTF-8, a leading byte-order mark kept;
// nullopt for bytes that are not UTF-8 (they would turn into U+FFFD and name something else).
std::optional<QString> decode_argument(std::string_view bytes);

}  // namespace tembrio::cli
