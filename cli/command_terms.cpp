// `tembrio-cli terms`, `terms add KEY TERM...`, `terms remove KEY [TERM...]`: the user's own
// terms in the data folder.
#include <QDir>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "messages/failure_texts.h"
#include "messages/cli_texts.h"
#include "messages/settings_messages.h"
#include "settings/custom_terms_file.h"
#include "settings/settings.h"

namespace tembrio::cli {

namespace {

const QString USAGE = QStringLiteral("terms [add KEY TERM... | remove KEY [TERM...]]");

// The file's rows, or nullopt after reporting why it cannot be used.
std::optional<std::vector<CustomTermRow>> read_rows(Console& io) {
    CustomTerms terms = read_custom_terms(CUSTOM_TERMS_FILE);
    if (terms.malformed()) {
        io.err(terminal_text(terms_file_unusable_text(QDir::toNativeSeparators(CUSTOM_TERMS_FILE),
                                                      terms_file_problem_text(terms.problem))));
        return std::nullopt;
    }
    return std::move(terms.rows);
}

// The file's lock for a whole edit, so copies of the program editing at once each see the
// other's change; null after reporting why it cannot be had.
std::unique_ptr<SettingsFileLock> lock_for_edit(Console& io) {
    try {
        return std::make_unique<SettingsFileLock>(CUSTOM_TERMS_FILE);
    } catch (const std::exception& e) {
        io.err(SAVE_TERMS_FAILED_PREFIX + terminal_text(failure_text(e)));
        return nullptr;
    }
}

int save_or_fail(const SettingsFileLock& lock, const std::vector<CustomTermRow>& rows,
                 const QString& confirmation, Console& io) {
    try {
        write_custom_terms(lock, rows);
    } catch (const std::exception& e) {
        io.err(SAVE_TERMS_FAILED_PREFIX + terminal_text(failure_text(e)));
        return STATUS_FAILURE;
    }
    io.out(terminal_text(confirmation));
    return STATUS_OK;
}

// Each row on a line: the key, then its terms, separated by tabs.
int list_terms(Console& io) {
    const auto rows = read_rows(io);
    if (!rows) return STATUS_FAILURE;
    for (const CustomTermRow& row : *rows) {
        // A tab inside a key or term is shown escaped, so the separators stay apart.
        QStringList fields{terminal_text(row.key)};
        for (const QString& term : row.terms) fields.append(terminal_text(term));
        io.out(fields.join(u'\t'));
    }
    return STATUS_OK;
}

int add_terms(const QString& key, const QStringList& terms, Console& io) {
    const auto lock = lock_for_edit(io);
    if (!lock) return STATUS_FAILURE;
    auto rows = read_rows(io);
    if (!rows) return STATUS_FAILURE;
    const qsizetype added = add_custom_terms(*rows, key, terms);
    if (added == 0) {
        io.out(terminal_text(terms_already_there_text(custom_term_form(key))));
        return STATUS_USER;
    }
    return save_or_fail(
        *lock, *rows,
        terms_added_text(custom_term_form(key), added), io);
}

int remove_terms(const QString& key, const QStringList& terms, Console& io) {
    const auto lock = lock_for_edit(io);
    if (!lock) return STATUS_FAILURE;
    auto rows = read_rows(io);
    if (!rows) return STATUS_FAILURE;
    const QString k = custom_term_form(key);
    const bool listed = std::any_of(rows->begin(), rows->end(),
                                    [&](const CustomTermRow& row) { return row.key == k; });
    if (!listed) {
        io.out(NO_SUCH_KEY_PREFIX + terminal_text(k));
        return STATUS_USER;
    }
    const qsizetype removed = remove_custom_terms(*rows, key, terms);
    if (removed == 0) {
        io.out(terminal_text(terms_not_there_text(k)));
        return STATUS_USER;
    }
    const QString confirmation =
        terms.isEmpty() ? KEY_REMOVED_PREFIX + k : terms_removed_text(k, removed);
    return save_or_fail(*lock, *rows, confirmation, io);
}

int run_terms(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return STATUS_FAILURE;
    QStringList operands = args.operands;
    const QString action = operands.isEmpty() ? QString() : operands.takeFirst();
    const bool add = action == QLatin1String("add");
    const bool remove = action == QLatin1String("remove");
    if (!action.isEmpty() && !add && !remove) return usage_error(io, USAGE);
    if (action.isEmpty() ? !operands.isEmpty() : operands.isEmpty()) return usage_error(io, USAGE);
    if (add && operands.size() < 2) return usage_error(io, USAGE);
    for (const QString& text : operands) {
        if (custom_term_form(text).isEmpty()) {
            io.err(EMPTY_KEY_OR_TERM_PREFIX + USAGE);
            return STATUS_FAILURE;
        }
    }
    if (!prepare_data_folder(io, IndexUse::none)) return STATUS_FAILURE;
    if (action.isEmpty()) return list_terms(io);
    const QString key = operands.takeFirst();
    return add ? add_terms(key, operands, io) : remove_terms(key, operands, io);
}

}  // namespace

Command terms_command() { return {QStringLiteral("terms"), USAGE, TERMS_SUMMARY, run_terms}; }

}  // namespace tembrio::cli
