// `tembrio-cli cut [--json] TEXT`: the word segmenter's items for TEXT.
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "segmenter/segmenter.h"

namespace tembrio::cli {

namespace {

int run_cut(const QStringList& words) {
    Arguments args;
    if (!parse_arguments(words, {QStringLiteral("--json")}, args)) return STATUS_FAILURE;
    if (args.operands.size() != 1) {
        print_err(QStringLiteral("usage: tembrio-cli cut [--json] TEXT"));
        return STATUS_FAILURE;
    }
    QStringList items;
    try {
        items = Segmenter::shared().cut(args.operands.front());
    } catch (const SegmenterError& e) {
        print_err(QString::fromUtf8(e.what()));
        return STATUS_FAILURE;
    }
    if (args.has(QStringLiteral("--json"))) {
        nlohmann::json array = nlohmann::json::array();
        for (const QString& item : items) array.push_back(item.toStdString());
        print_out(QString::fromStdString(
            array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    } else {
        for (const QString& item : items) print_out(item);
    }
    return STATUS_OK;
}

const CommandRegistration registration{Command{
    QStringLiteral("cut"), QStringLiteral("cut [--json] TEXT"),
    QStringLiteral("Cuts TEXT into words as the search does, one item a line (--json: a JSON "
                   "array)."),
    run_cut}};

}  // namespace

}  // namespace tembrio::cli
