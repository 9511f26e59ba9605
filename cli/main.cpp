#include "cli/cli.h"
#include "cli/system_arguments.h"
#include "cli/terminal_text.h"

#include <QCoreApplication>

#include <utility>

int main(int argc, char* argv[]) {
    // Taken before the application object, which removes the arguments it claims from argv.
    tembrio::cli::SystemArguments arguments = tembrio::cli::system_arguments(argc, argv);
    QCoreApplication app(argc, argv);
    tembrio::cli::StdConsole console;
    if (!arguments.error.isEmpty()) {
        console.err(tembrio::cli::terminal_text(arguments.error));
        return tembrio::cli::STATUS_FAILURE;
    }
    return tembrio::cli::run_cli(std::move(arguments.words), console);
}
