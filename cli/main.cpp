#include "cli/cli.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    tembrio::cli::StdConsole console;
    return tembrio::cli::run_cli(app.arguments().mid(1), console);
}
