#include "cli/cli.h"

#include "cli/standard_streams.h"

#include "index/index_database.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <string_view>

namespace tembrio::cli {

namespace {

void print_line(StandardStream stream, const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.append('\n');
    write_utf8(stream, std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace

void print_out(const QString& text) { print_line(StandardStream::out, text); }

void print_err(const QString& text) { print_line(StandardStream::err, text); }

bool parse_arguments(const QStringList& words, const QStringList& allowed, Arguments& out) {
    out = Arguments{};
    bool only_operands = false;
    for (const QString& word : words) {
        if (only_operands) {
            out.operands.append(word);
        } else if (word == QLatin1String("--")) {
            only_operands = true;
        } else if (word.startsWith(QLatin1String("--"))) {
            if (!allowed.contains(word)) {
                print_err(QStringLiteral("unknown option: ") + word);
                return false;
            }
            out.options.append(word);
        } else {
            out.operands.append(word);
        }
    }
    return true;
}

bool prepare_data_folder() {
    try {
        ensure_app_dir();
        ensure_database(DB);
        if (!QFileInfo::exists(PATH_FILE)) safe_save_json(PATH_FILE, nlohmann::json::array());
        return true;
    } catch (const std::exception& e) {
        print_err(QStringLiteral("cannot prepare the data folder %1: %2")
                      .arg(QDir::toNativeSeparators(APP_DIR), QString::fromUtf8(e.what())));
        return false;
    }
}

std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}

CommandRegistration::CommandRegistration(Command command) {
    commands().push_back(std::move(command));
}

}  // namespace tembrio::cli
