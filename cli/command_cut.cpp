// `tembrio-cli cut [--json] TEXT`: the word segmenter's items for TEXT.
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "messages/cli_texts.h"
#include "messages/failure_texts.h"
#include "search/custom_dictionary.h"
#include "segmenter/segmenter.h"
#include "settings/settings.h"
#include "usecases/search_dictionary.h"

namespace tembrio::cli {

namespace {

const QString USAGE = QStringLiteral("cut [--json] TEXT");

int run_cut(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {QStringLiteral("--json")}, args, io)) return STATUS_FAILURE;
    if (args.operands.size() != 1) return usage_error(io, USAGE);
    QStringList items;
    try {
        // As the search cuts: with the user's new keys kept whole.
        const SearchDictionary dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
        if (!dictionary.problem_text.isEmpty()) io.err(terminal_text(dictionary.problem_text));
        items = Segmenter::shared().cut(args.operands.front(), dictionary.dictionary->user_words());
    } catch (const SegmenterError& e) {
        io.err(terminal_text(failure_text(e)));
        return STATUS_FAILURE;
    }
    if (args.has(QStringLiteral("--json"))) {
        nlohmann::json array = nlohmann::json::array();
        for (const QString& item : items) array.push_back(item.toStdString());
        io.out(QString::fromStdString(
            array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    } else {
        for (const QString& item : items) io.out(terminal_text(item));
    }
    return STATUS_OK;
}

}  // namespace

Command cut_command() { return {QStringLiteral("cut"), USAGE, CUT_SUMMARY, run_cut}; }

}  // namespace tembrio::cli
