// Runs `tembrio-cli dictionary` in-process and reads its JSON back.
#include "search/dictionary.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QProcess>

#include <string>
#include <vector>

namespace tembrio {
namespace {

using CliRun = test::ProcessRun;

CliRun run_cli(const QStringList& arguments) {
    return test::run_cli_in_process(arguments);
}

TEST(DictionaryCommand, PrintsEveryRowInTableOrder) {
    const CliRun run = run_cli({QStringLiteral("dictionary")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // UTF-8 as it stands, not \u escapes, two-space indentation, "key" before "terms".
    EXPECT_TRUE(run.out.contains("\n    \"key\": \"弦乐\",\n    \"terms\": [\n      \"string\",\n"))
        << run.out.left(200).toStdString();
    EXPECT_FALSE(run.out.contains("\\u"));

    const auto json = nlohmann::ordered_json::parse(run.out.toStdString());
    ASSERT_TRUE(json.is_array());
    const std::vector<MappingRow>& rows = mapping().rows();
    ASSERT_EQ(json.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& item = json[i];
        std::vector<std::string> names;
        for (const auto& [name, value] : item.items()) names.push_back(name);
        ASSERT_EQ(names, (std::vector<std::string>{"key", "terms"}));
        EXPECT_EQ(QString::fromStdString(item["key"].get<std::string>()), rows[i].key);
        QStringList terms;
        for (const auto& term : item["terms"]) {
            terms.append(QString::fromStdString(term.get<std::string>()));
        }
        EXPECT_EQ(terms, rows[i].terms) << rows[i].key.toStdString();
    }
}

TEST(DictionaryCommand, RefusesOperandsAndUnknownOptions) {
    for (const QStringList& arguments :
         {QStringList{"dictionary", "弦乐"}, QStringList{"dictionary", "--json"}}) {
        const CliRun run = run_cli(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.isEmpty());
    }
}

}  // namespace
}  // namespace tembrio
