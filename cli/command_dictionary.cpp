// `tembrio-cli dictionary`: the term dictionary as JSON, one {"key", "terms"} object per row in
// table order.
#include "cli/cli.h"

#include "search/dictionary.h"

#include <nlohmann/json.hpp>

namespace tembrio::cli {

namespace {

int run_dictionary(const QStringList& words) {
    Arguments args;
    if (!parse_arguments(words, {}, args)) return STATUS_FAILURE;
    if (!args.operands.isEmpty()) {
        print_err(QStringLiteral("usage: tembrio-cli dictionary"));
        return STATUS_FAILURE;
    }
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const MappingRow& row : mapping().rows()) {
        nlohmann::ordered_json terms = nlohmann::ordered_json::array();
        for (const QString& term : row.terms) terms.push_back(term.toStdString());
        rows.push_back({{"key", row.key.toStdString()}, {"terms", std::move(terms)}});
    }
    // UTF-8 as it stands (no \u escapes), two-space indentation.
    print_out(QString::fromStdString(rows.dump(2, ' ', false)));
    return STATUS_OK;
}

const CommandRegistration registration{
    Command{QStringLiteral("dictionary"), QStringLiteral("dictionary"),
            QStringLiteral("Prints the term dictionary as a JSON array of {\"key\", \"terms\"} "
                           "objects, in table order."),
            run_dictionary}};

}  // namespace

}  // namespace tembrio::cli
