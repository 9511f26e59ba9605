#include "cli/cli.h"

#include "cli/commands.h"
#include "cli/standard_streams.h"
#include "cli/terminal_text.h"
#include "common/version.h"
#include "usecases/exit_class.h"
#include "index/index_database.h"
#include "settings/scan_folder_file.h"
#include "settings/settings.h"
#include "messages/failure_texts.h"
#include "messages/cli_texts.h"

#include <QDir>

#include <exception>
#include <string_view>

namespace tembrio::cli {

namespace {

void write_bytes(StandardStream stream, const QByteArray& bytes) {
    write_utf8(stream, std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The overall help, written line by line through `write` (Console::out or Console::err).
void print_help(Console& io, void (Console::*write)(const QString&)) {
    (io.*write)(HELP_USAGE_TEXT);
    (io.*write)(HELP_INTRO_TEXT);
    for (const Command& c : command_table()) {
        (io.*write)(QStringLiteral("  %1\n      %2").arg(c.usage, c.summary));
    }
    (io.*write)(exit_statuses_help_text(EXIT_LOCKED));
    (io.*write)(HELP_COMMAND_HELP_TEXT);
}

// "--help" among the options, that is before a lone "--".
bool asks_for_help(const QStringList& words) {
    const qsizetype help = words.indexOf(QLatin1String("--help"));
    if (help < 0) return false;
    const qsizetype end = words.indexOf(QLatin1String("--"));
    return end < 0 || help < end;
}

}  // namespace

void Console::out(const QString& text) { write_out(text.toUtf8() + '\n'); }

void Console::err(const QString& text) { write_err(text.toUtf8() + '\n'); }

void Console::out_raw(std::string_view bytes) {
    write_out(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

bool Console::read_line(std::string&) { return false; }

void Console::flush_out() {}

namespace {

void drop_carriage_return(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

bool StdConsole::read_line(std::string& line) {
    if (!read_utf8_line(line)) return false;
    drop_carriage_return(line);
    return true;
}

void StdConsole::flush_out() { flush_stream(StandardStream::out); }

bool BufferConsole::read_line(std::string& line) {
    if (in_bytes.isEmpty()) return false;
    qsizetype end = in_bytes.indexOf('\n');
    const bool last = end < 0;
    if (last) end = in_bytes.size();
    line.assign(in_bytes.constData(), std::size_t(end));
    in_bytes.remove(0, last ? end : end + 1);
    drop_carriage_return(line);
    return true;
}

void Console::progress(const QString& text) {
    write_err('\r' + text.toUtf8());
    progress_shown_ = true;
}

void Console::end_progress() {
    if (progress_shown_) write_err("\n");
    progress_shown_ = false;
}

bool StdConsole::shows_progress() const { return is_terminal(StandardStream::err); }

void StdConsole::out_raw(std::string_view bytes) { write_utf8(StandardStream::out, bytes); }

void StdConsole::write_out(const QByteArray& bytes) { write_bytes(StandardStream::out, bytes); }

void StdConsole::write_err(const QByteArray& bytes) { write_bytes(StandardStream::err, bytes); }

bool parse_arguments(const QStringList& words, const QStringList& allowed, Arguments& out,
                     Console& io) {
    out = Arguments{};
    bool only_operands = false;
    for (const QString& word : words) {
        if (only_operands) {
            out.operands.append(word);
        } else if (word == QLatin1String("--")) {
            only_operands = true;
        } else if (word.startsWith(QLatin1String("--"))) {
            if (!allowed.contains(word)) {
                io.err(UNKNOWN_OPTION_PREFIX + terminal_text(word));
                return false;
            }
            out.options.append(word);
        } else {
            out.operands.append(word);
        }
    }
    return true;
}

int usage_error(Console& io, const QString& usage) {
    io.err(USAGE_ERROR_PREFIX + usage);
    return STATUS_FAILURE;
}

bool prepare_data_folder(Console& io, IndexUse index_use) {
    try {
        ensure_app_dir();
        try {
            // Made as at the window's start-up; a command that needs no index does not wait for
            // a lock and goes on whatever the index's state.
            ensure_database(DB, index_use == IndexUse::needed ? BUSY_TIMEOUT_MS : 0);
        } catch (const DatabaseError& e) {
            if (index_use == IndexUse::needed && !e.damaged()) throw;
        }
        ensure_scan_folder_file(PATH_FILE);
        return true;
    } catch (const std::exception& e) {
        io.err(data_folder_not_prepared_text(terminal_text(QDir::toNativeSeparators(APP_DIR)),
                                             terminal_text(failure_text(e))));
        return false;
    }
}

const std::vector<Command>& command_table() {
    static const std::vector<Command> table{
        add_path_command(), analyze_command(), cut_command(),   dictionary_command(),
        favorites_command(), info_command(),   kontakt_command(), load_command(),
        paths_command(),    recent_command(),  remove_path_command(), scan_command(),
        search_command(),   similar_command(), suggest_command(),
        terms_command(),
    };
    return table;
}

int run_cli(const QStringList& arguments, Console& io) {
    QStringList words = arguments;
    if (words.isEmpty()) {
        // A usage error: the help goes where every reason goes, to standard error.
        print_help(io, &Console::err);
        return STATUS_FAILURE;
    }
    const QString name = words.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        print_help(io, &Console::out);
        return STATUS_OK;
    }
    if (name == QLatin1String("--version")) {
        if (!words.isEmpty()) return usage_error(io, QStringLiteral("--version"));
        io.out(version_line());
        return STATUS_OK;
    }
    for (const Command& c : command_table()) {
        if (c.name != name) continue;
        if (asks_for_help(words)) {
            io.out(COMMAND_USAGE_PREFIX + c.usage + QStringLiteral("\n") + c.summary);
            return STATUS_OK;
        }
        return c.run(words, io);
    }
    io.err(unknown_command_text(terminal_text(name)));
    return STATUS_FAILURE;
}

}  // namespace tembrio::cli
