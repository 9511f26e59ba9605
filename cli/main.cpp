#include "cli/cli.h"
#include "cli/system_arguments.h"
#include "cli/terminal_text.h"

#include <QCoreApplication>

#include <algorithm>

using namespace tembrio::cli;

namespace {

void print_help() {
    print_out(QStringLiteral("usage: tembrio-cli COMMAND [OPTIONS] [--] [ARGS]\n"));
    print_out(QStringLiteral("Searches the Kontakt instruments indexed by Tembrio.\n\ncommands:"));
    std::vector<Command> sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const Command& c : sorted) {
        print_out(QStringLiteral("  %1\n      %2").arg(c.usage, c.summary));
    }
    print_out(QStringLiteral("\n`tembrio-cli COMMAND --help` describes one command."));
}

}  // namespace

int main(int argc, char* argv[]) {
    // Taken before the application object, which removes the arguments it claims from argv.
    SystemArguments arguments = system_arguments(argc, argv);
    QCoreApplication app(argc, argv);
    if (!arguments.error.isEmpty()) {
        print_err(terminal_text(arguments.error));
        return STATUS_FAILURE;
    }
    QStringList words = std::move(arguments.words);
    if (words.isEmpty()) {
        print_help();
        return STATUS_FAILURE;
    }
    const QString name = words.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        print_help();
        return STATUS_OK;
    }
    for (const Command& c : commands()) {
        if (c.name != name) continue;
        if (words.contains(QLatin1String("--help")) &&
            words.indexOf(QLatin1String("--help")) <
                (words.contains(QLatin1String("--")) ? words.indexOf(QLatin1String("--"))
                                                     : words.size())) {
            print_out(QStringLiteral("usage: tembrio-cli ") + c.usage + QStringLiteral("\n") +
                      c.summary);
            return STATUS_OK;
        }
        return c.run(words);
    }
    print_err(QStringLiteral("unknown command: ") + name +
              QStringLiteral(" (tembrio-cli --help lists the commands)"));
    return STATUS_FAILURE;
}
