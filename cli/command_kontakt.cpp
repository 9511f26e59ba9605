// `tembrio-cli kontakt` and `tembrio-cli load PATH`: the Kontakt hand-off without the window.
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "common/path_style.h"
#include "kontakt/kontakt_launcher.h"
#include "kontakt/kontakt_locator.h"
#include "messages/messages.h"
#include "settings/favorites_file.h"
#include "messages/personal_texts.h"
#include "settings/settings.h"

namespace tembrio::cli {

namespace {

// The name a load reports, as the result tree shows it: the file name without its .nki suffix.
QString instrument_name(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".nki"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

// Records a sent instrument in the recent list, as the window does; a list that cannot be
// written is reported but does not undo the load.
void remember_load(const QString& path, Console& io) {
    try {
        ensure_app_dir();
        record_recent(FAVORITES_FILE, QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    } catch (const std::exception& e) {
        io.err(RECENT_SAVE_FAILED + terminal_text(QString::fromUtf8(e.what())));
    }
}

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
    const LoadReport report = load_into_kontakt(path, instrument_name(path));
    const LoadTexts texts = load_texts(report);
    // The status names the instrument, the box may hold the system's reason: both escaped. The
    // one fixed text of several lines is printed as it is.
    io.out(terminal_text(texts.status_text));
    if (!texts.box_title.isEmpty()) {
        io.err(texts.box_text == NO_KONTAKT_TEXT ? texts.box_text : terminal_text(texts.box_text));
    }
    if (report.outcome == LoadOutcome::sent) remember_load(path, io);
    switch (report.outcome) {
        case LoadOutcome::sent:
            return STATUS_OK;
        case LoadOutcome::instrument_missing:
        case LoadOutcome::no_executable:
            return STATUS_USER;
        case LoadOutcome::start_failed:
            return STATUS_FAILURE;
    }
    return STATUS_FAILURE;
}

}  // namespace

Command kontakt_command() {
    return {QStringLiteral("kontakt"), KONTAKT_USAGE,
            QStringLiteral("prints the Kontakt executable a load would start (saved setting, "
                           "TEMBRIO_KONTAKT_EXE, default install folders)"),
            run_kontakt};
}

Command load_command() {
    return {
        QStringLiteral("load"), LOAD_USAGE,
        QStringLiteral("starts Kontakt with the instrument file PATH, as the window's load does"),
        run_load};
}

}  // namespace tembrio::cli
