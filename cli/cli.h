#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace tembrio::cli {

// Exit statuses shared by every command.
inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_USER = 1;     // the user must act (nothing found, duplicate, ...)
inline constexpr int STATUS_FAILURE = 2;  // a failure, with its reason on standard error

// Where a command writes: standard output and standard error of the process, or buffers.
class Console {
public:
    virtual ~Console() = default;
    // Text as UTF-8 and a line break.
    void out(const QString& text);
    void err(const QString& text);
    // UTF-8 bytes as they are, for output written piece by piece.
    virtual void out_raw(std::string_view bytes);
    // The next line of standard input, without its line break (LF or CR LF); false at its end.
    virtual bool read_line(std::string& line);
    // Hands what was written to standard output on at once (a reader may wait for it).
    virtual void flush_out();

    // Whether standard error is a terminal that can show progress on one line.
    virtual bool shows_progress() const { return false; }
    // Rewrites the progress line in place (carriage return, text, no line break).
    void progress(const QString& text);
    // Ends the progress line, when one was shown.
    void end_progress();

protected:
    virtual void write_out(const QByteArray& bytes) = 0;
    virtual void write_err(const QByteArray& bytes) = 0;

private:
    bool progress_shown_ = false;
};

// The process's standard output and standard error.
class StdConsole : public Console {
public:
    bool shows_progress() const override;
    bool read_line(std::string& line) override;
    void flush_out() override;
    // Written as they are, without a copy.
    void out_raw(std::string_view bytes) override;

protected:
    void write_out(const QByteArray& bytes) override;
    void write_err(const QByteArray& bytes) override;
};

// Keeps what was written, for callers that run a command in-process.
class BufferConsole : public Console {
public:
    QByteArray out_bytes;
    QByteArray err_bytes;
    QByteArray in_bytes;  // what read_line reads
    bool read_line(std::string& line) override;

protected:
    void write_out(const QByteArray& bytes) override { out_bytes += bytes; }
    void write_err(const QByteArray& bytes) override { err_bytes += bytes; }
};

// Command-line words after the command name, split into options and operands. Options are
// words starting with "--" before a lone "--"; everything after "--" is an operand.
struct Arguments {
    QStringList options;
    QStringList operands;
    bool has(const QString& option) const { return options.contains(option); }
};

// Splits `words`; on an option not in `allowed` reports it on `io` and returns false.
bool parse_arguments(const QStringList& words, const QStringList& allowed, Arguments& out,
                     Console& io);

// Reports a usage error for the command whose usage line is `usage` ("cut [--json] TEXT") and
// gives STATUS_FAILURE.
int usage_error(Console& io, const QString& usage);

// Whether a command works on the index.
enum class IndexUse {
    none,    // the scan folder list only: the schema is made if it can be at once, but neither a
             // damaged index nor a lock held by another program stands in the way
    needed,  // search, scan: the schema is made as at the window's start-up; a damaged index
             // is left for the command to report (search) or rebuild (scan)
};

// Prepares the data folder, the scan-folder file and the database schema, as the window's
// start-up does, within what `index_use` asks. On failure reports the reason and returns false.
bool prepare_data_folder(Console& io, IndexUse index_use);

struct Command {
    QString name;
    QString usage;    // e.g. "cut [--json] TEXT"
    QString summary;  // one line for --help
    int (*run)(const QStringList& words, Console& io) = nullptr;
};

// Every command, in the order --help lists them.
const std::vector<Command>& command_table();

// Runs tembrio-cli with the words after the program name; gives the exit status.
int run_cli(const QStringList& words, Console& io);

}  // namespace tembrio::cli
