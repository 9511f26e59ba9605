#include "cli/cli.h"
#include "cli/terminal_text.h"

#include "index/index_database.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace tembrio::cli {

void print_out(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void print_err(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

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

bool prepare_data_folder(IndexUse index_use) {
    try {
        ensure_app_dir();
        try {
            // Made as at the window's start-up; a command that needs no index does not wait for
            // a lock and goes on whatever the index's state.
            ensure_database(DB, index_use == IndexUse::needed ? BUSY_TIMEOUT_MS : 0);
        } catch (const DatabaseError& e) {
            if (index_use == IndexUse::needed && !e.damaged()) throw;
        }
        if (!QFileInfo::exists(PATH_FILE)) safe_save_json(PATH_FILE, nlohmann::json::array());
        return true;
    } catch (const std::exception& e) {
        print_err(QStringLiteral("cannot prepare the data folder %1: %2")
                      .arg(terminal_text(QDir::toNativeSeparators(APP_DIR)),
                           terminal_text(QString::fromUtf8(e.what()))));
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
