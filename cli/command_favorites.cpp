// `tembrio-cli favorites [add PATH | remove PATH]` and `tembrio-cli recent`: the user's starred
// and recently loaded instruments, kept apart from the index.
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "cli/commands.h"
#include "cli/report_output.h"
#include "cli/terminal_text.h"
#include "messages/cli_texts.h"
#include "messages/personal_texts.h"
#include "settings/favorites_file.h"
#include "settings/settings.h"
#include "usecases/personal_lists.h"

namespace tembrio::cli {

namespace {

const QString FAVORITES_USAGE = QStringLiteral("favorites [add PATH | remove PATH]");
const QString RECENT_USAGE = QStringLiteral("recent");

// One path a line in the system's form; one whose file is gone is marked so. Only the paths are
// printed: the index is not asked for names.
int print_list(PersonalList list, Console& io) {
    const PersonalListReport report = personal_list_report(list, FAVORITES_FILE, QString());
    for (std::size_t i = 0; i < report.hits.hits.size(); ++i) {
        QString line = terminal_text(QDir::toNativeSeparators(report.hits.hits[i].path));
        if (report.hits.missing[i]) line += u'\t' + MISSING_FILE_MARK;
        io.out(line);
    }
    return exit_status(report.exit_class);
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
    if (action.isEmpty()) return print_list(PersonalList::favorites, io);

    // Paths are kept absolute, so that they name the same file from any working folder.
    const QString path = personal_kept_path(operands.front());
    const QString shown = QDir::toNativeSeparators(path);
    const FavoriteReport report = add ? star_instrument(path, shown) : unstar_instrument(path, shown);
    return print_status(io, report.status, report.exit_class);
}

int run_recent(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return STATUS_FAILURE;
    if (!args.operands.isEmpty()) return usage_error(io, RECENT_USAGE);
    if (!prepare_data_folder(io, IndexUse::none)) return STATUS_FAILURE;
    return print_list(PersonalList::recent, io);
}

}  // namespace

Command favorites_command() {
    return {QStringLiteral("favorites"), FAVORITES_USAGE, FAVORITES_SUMMARY, run_favorites};
}

Command recent_command() {
    return {QStringLiteral("recent"), RECENT_USAGE, RECENT_SUMMARY, run_recent};
}

}  // namespace tembrio::cli
