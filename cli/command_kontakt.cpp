// `tembrio-cli kontakt` and `tembrio-cli load PATH`: the Kontakt hand-off without the window.
#include "cli/cli.h"
#include "cli/terminal_text.h"

#include "kontakt/kontakt_launcher.h"
#include "kontakt/kontakt_locator.h"

#include <QFileInfo>

namespace tembrio::cli {

namespace {

// The name a load reports, as the result tree shows it: the file name without its .nki suffix.
QString instrument_name(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".nki"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

int run_kontakt(const QStringList& words) {
    Arguments args;
    if (!parse_arguments(words, {}, args)) return STATUS_FAILURE;
    if (!args.operands.isEmpty()) {
        print_err(QStringLiteral("usage: tembrio-cli kontakt"));
        return STATUS_FAILURE;
    }
    const QString executable = find_kontakt_executable();
    if (executable.isEmpty()) {
        print_out(NO_KONTAKT_STATUS);
        print_err(NO_KONTAKT_TEXT);
        return STATUS_USER;
    }
    print_out(terminal_text(executable));
    return STATUS_OK;
}

int run_load(const QStringList& words) {
    Arguments args;
    if (!parse_arguments(words, {}, args)) return STATUS_FAILURE;
    if (args.operands.size() != 1) {
        print_err(QStringLiteral("usage: tembrio-cli load PATH"));
        return STATUS_FAILURE;
    }
    const QString path = args.operands.front();
    const LoadReport report = load_into_kontakt(path, instrument_name(path));
    print_out(report.status_text);
    if (!report.box_title.isEmpty()) print_err(report.box_text);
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

const CommandRegistration kontakt_command{
    {QStringLiteral("kontakt"), QStringLiteral("kontakt"),
     QStringLiteral("prints the Kontakt executable a load would start (saved setting, "
                    "TEMBRIO_KONTAKT_EXE, default install folders)"),
     run_kontakt}};

const CommandRegistration load_command{
    {QStringLiteral("load"), QStringLiteral("load PATH"),
     QStringLiteral("starts Kontakt with the instrument file PATH, as the window's load does"),
     run_load}};

}  // namespace

}  // namespace tembrio::cli
