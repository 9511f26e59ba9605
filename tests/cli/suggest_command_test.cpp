// Runs `tembrio-cli suggest` in-process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "search/dictionary.h"
#include "search/suggestions.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"

namespace tembrio {
namespace {

test::ProcessRun suggest_cli(const QStringList& words) {
    return test::run_cli_in_process(QStringList{QStringLiteral("suggest")} + words);
}

TEST(SuggestCommand, PrintsTheSuggestionsOnePerLine) {
    for (const QString& typed : {QStringLiteral("gq"), QStringLiteral("弦乐"), QStringLiteral("lo")}) {
        const test::ProcessRun run = suggest_cli({typed});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        QString expected;
        for (const Suggestion& s : suggest(typed, builtin_dictionary())) expected += s.text + u'\n';
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(QString::fromUtf8(run.out), expected);
    }
}

TEST(SuggestCommand, JsonHoldsTextAndSource) {
    const test::ProcessRun run = suggest_cli({QStringLiteral("--json"), QStringLiteral("guzheng")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto json = nlohmann::ordered_json::parse(run.out.toStdString());
    ASSERT_TRUE(json.is_array());
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json[0], nlohmann::ordered_json({{"text", "古筝"}, {"source", "preset"}}));
    const test::ProcessRun none = suggest_cli({QStringLiteral("--json"), QStringLiteral("qqqqqq")});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(nlohmann::ordered_json::parse(none.out.toStdString()), nlohmann::ordered_json::array());
}

TEST(SuggestCommand, TheUsersKeysComeFromTheirFile) {
    if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
    const test::ProcessRun add = test::run_cli_in_process(
        {QStringLiteral("terms"), QStringLiteral("add"), QStringLiteral("唐朝乐队"),
         QStringLiteral("tang dynasty")});
    ASSERT_EQ(add.status, 0) << add.err.toStdString();
    const test::ProcessRun run = suggest_cli({QStringLiteral("tcyd")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.out).startsWith(QStringLiteral("唐朝乐队\n"))) << run.out.toStdString();
}

TEST(SuggestCommand, NeedsExactlyOneText) {
    EXPECT_NE(suggest_cli({}).status, 0);
    EXPECT_NE(suggest_cli({QStringLiteral("a"), QStringLiteral("b")}).status, 0);
}

}  // namespace
}  // namespace tembrio
