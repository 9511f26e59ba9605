// `tembrio-cli favorites [add PATH | remove PATH]` and `tembrio-cli recent`: the user's starred
// and recently loaded instruments, kept apart from the index.
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "settings/favorites_file.h"
#include "messages/personal_texts.h"
#include "settings/settings.h"

namespace tembrio::cli {

namespace {

const QString FAVORITES_USAGE = QStringLiteral("favorites [add PATH | remove PATH]");
const QString RECENT_USAGE = QStringLiteral("recent");

// One path a line in the system's form; one whose file is gone is marked so.
void print_paths(const QStringList& paths, Console& io) {
    for (const QString& path : paths) {
        QString line = terminal_text(QDir::toNativeSeparators(path));
        if (!QFileInfo(path).isFile()) line += u'\t' + MISSING_FILE_MARK;
        io.out(line);
    }
}

int report_failure(const QString& what, const std::exception& e, Console& io) {
    io.err(what + terminal_text(QString::fromUtf8(e.what())));
    return STATUS_FAILURE;
}

int run_favorites(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return STATUS_FAILURE;
    QStringList operands = args.operands;
    const QString action = operands.isEmpty() ? QString() : operands.takeFirst();
    const bool add = action == QLatin1String("add");
    const bool remove = action == QLatin1String("remove");
    if (!action.isEmpty() && !add && !remove) return usage_error(io, FAVORITES_USAGE);
    if (operands.size() != (action.isEmpty() ? 0 : 1)) return usage_error(io, FAVORITES_USAGE);
    if (!prepare_data_folder(io, IndexUse::none)) return STATUS_FAILURE;
    if (action.isEmpty()) {
        print_paths(read_personal_lists(FAVORITES_FILE).favorites, io);
        return STATUS_OK;
    }

    // Paths are kept absolute, so that they name the same file from any working folder.
    const QString path = QDir::cleanPath(QFileInfo(operands.front()).absoluteFilePath());
    const QString shown = terminal_text(QDir::toNativeSeparators(path));
    try {
        if (add) {
            if (!QFileInfo(path).isFile()) {
                io.out(INSTRUMENT_NOT_FOUND_STATUS + shown);
                return STATUS_USER;
            }
            if (!add_favorite(FAVORITES_FILE, path)) {
                io.out(ALREADY_FAVORITE_STATUS + shown);
                return STATUS_USER;
            }
            io.out(FAVORITE_ADDED_STATUS + shown);
            return STATUS_OK;
        }
        if (!remove_favorite(FAVORITES_FILE, path)) {
            io.out(NOT_FAVORITE_STATUS + shown);
            return STATUS_USER;
        }
        io.out(FAVORITE_REMOVED_STATUS + shown);
        return STATUS_OK;
    } catch (const std::exception& e) {
        return report_failure(FAVORITES_SAVE_FAILED, e, io);
    }
}

int run_recent(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return STATUS_FAILURE;
    if (!args.operands.isEmpty()) return usage_error(io, RECENT_USAGE);
    if (!prepare_data_folder(io, IndexUse::none)) return STATUS_FAILURE;
    print_paths(read_personal_lists(FAVORITES_FILE).recent, io);
    return STATUS_OK;
}

}  // namespace

Command favorites_command() {
    return {QStringLiteral("favorites"), FAVORITES_USAGE,
            QStringLiteral("lists the starred instruments (favorites.json in the data folder); "
                           "add stars the instrument file PATH, remove takes the star away"),
            run_favorites};
}

Command recent_command() {
    return {QStringLiteral("recent"), RECENT_USAGE,
            QStringLiteral("lists the instruments last sent to Kontakt, newest first"),
            run_recent};
}

}  // namespace tembrio::cli
