// `tembrio-cli kontakt` and `tembrio-cli load PATH`: the Kontakt hand-off without the window.
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "common/path_style.h"
#include "kontakt/kontakt_launcher.h"
#include "kontakt/kontakt_locator.h"
#include "messages/cli_texts.h"
#include "messages/messages.h"
#include "messages/personal_texts.h"
#include "settings/favorites_file.h"
#include "settings/settings.h"
#include "usecases/load_flow.h"

namespace tembrio::cli {

namespace {

const QString KONTAKT_USAGE = QStringLiteral("kontakt");
const QString LOAD_USAGE = QStringLiteral("load PATH");

int run_kontakt(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return STATUS_FAILURE;
    if (!args.operands.isEmpty()) return usage_error(io, KONTAKT_USAGE);
    const QString executable = find_kontakt_executable();
    if (executable.isEmpty()) {
        io.out(NO_KONTAKT_STATUS);
        io.err(NO_KONTAKT_TEXT);
        return STATUS_USER;
    }
    io.out(terminal_text(native_path(executable)));
    return STATUS_OK;
}

int run_load(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return STATUS_FAILURE;
    if (args.operands.size() != 1) return usage_error(io, LOAD_USAGE);
    const QString path = args.operands.front();
    const LoadAnswer answer = load_instrument(path);
    // The status names the instrument, the box may hold the system's reason: both escaped. The
    // one fixed text of several lines is printed as it is.
    io.out(terminal_text(answer.status));
    // The window's box says again what its status line said (a missing file): printed once.
    const bool box_repeats_status =
        answer.box_text == answer.status || answer.box_text == answer.status + QStringLiteral("。");
    if (!answer.box_title.isEmpty() && !box_repeats_status) {
        io.err(answer.box_text == NO_KONTAKT_TEXT ? answer.box_text
                                                  : terminal_text(answer.box_text));
    }
    if (!answer.recent_failure.isEmpty()) io.err(terminal_text(answer.recent_failure));
    return exit_status(answer.exit_class);
}

}  // namespace

Command kontakt_command() {
    return {QStringLiteral("kontakt"), KONTAKT_USAGE, KONTAKT_SUMMARY, run_kontakt};
}

Command load_command() { return {QStringLiteral("load"), LOAD_USAGE, LOAD_SUMMARY, run_load}; }

}  // namespace tembrio::cli
