#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tembrio::cli {

// Exit statuses shared by every command.
inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_USER = 1;     // the user must act (nothing found, duplicate, ...)
inline constexpr int STATUS_FAILURE = 2;  // a failure, with its reason on standard error

// Writes UTF-8 text and a line break to standard output / standard error.
void print_out(const QString& text);
void print_err(const QString& text);

// Command-line words after the command name, split into options and operands. Options are
// words starting with "--" before a lone "--"; everything after "--" is an operand.
struct Arguments {
    QStringList options;
    QStringList operands;
    bool has(const QString& option) const { return options.contains(option); }
};

// Splits `words`; on an option not in `allowed` prints a message and returns false.
bool parse_arguments(const QStringList& words, const QStringList& allowed, Arguments& out);

// Whether a command works on the index.
enum class IndexUse {
    none,    // the scan folder list only: the schema is made if it can be at once, but neither a
             // damaged index nor a lock held by another program stands in the way
    needed,  // search, scan: the schema is made as at the window's start-up; a damaged index
             // is left for the command to report (search) or rebuild (scan)
};

// Prepares the data folder, the scan-folder file and, for IndexUse::needed, the database schema.
// On failure prints the reason and returns false.
bool prepare_data_folder(IndexUse index_use);

struct Command {
    QString name;
    QString usage;    // e.g. "cut [--json] TEXT"
    QString summary;  // one line for --help
    std::function<int(const QStringList& words)> run;
};

// Commands register themselves from their own source file through a static CommandRegistration.
std::vector<Command>& commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

}  // namespace tembrio::cli
