// Positions in a text file: from a byte offset, and where JSON stops parsing.
#include "settings/text_position.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/settings_messages.h"

namespace tembrio {
namespace {

TEST(TextPosition, AnOffsetCountsLinesAndCharactersFromOne) {
    struct Case {
        const char* why;
        std::string bytes;
        std::size_t offset;
        TextPosition expected;
    };
    const std::vector<Case> cases{
        {"the first byte", "abc", 0, {1, 1}},
        {"within the first line", "abc", 2, {1, 3}},
        {"just after a line feed", "ab\ncd", 3, {2, 1}},
        {"on the line feed itself", "ab\ncd", 2, {1, 3}},
        {"CR LF ends one line", "ab\r\ncd", 5, {2, 2}},
        {"several lines", "{\n  \"a\": 1,\n  x\n}", 14, {3, 3}},
        {"Chinese characters count once each", "\"\xE5\xBC\xA6\xE4\xB9\x90\"x", 8, {1, 5}},
        {"past the end", "ab", 9, {1, 3}},
        {"an empty text", "", 0, {1, 1}},
    };
    for (const Case& c : cases) {
        const TextPosition got = text_position_at(c.bytes, c.offset);
        EXPECT_EQ(got.line, c.expected.line) << c.why;
        EXPECT_EQ(got.column, c.expected.column) << c.why;
    }
}

TEST(TextPosition, AJsonFaultIsPlacedAtTheByteThatBreaksIt) {
    struct Case {
        const char* why;
        std::string bytes;
        TextPosition expected;
    };
    const std::vector<Case> cases{
        {"a stray character on line 3", "{\n  \"pad\": [\"warm\"],\n  x\n}", {3, 3}},
        // The parser stops at the end of the token it cannot take.
        {"a missing comma", "{\"a\": [\"b\"] \"c\": []}", {1, 15}},
        {"after Chinese text", "{\"弦乐\": [\"暖\"] ]}", {1, 14}},
        {"an empty text", "", {1, 1}},
    };
    for (const Case& c : cases) {
        const std::optional<TextPosition> got = json_error_position(c.bytes);
        ASSERT_TRUE(got.has_value()) << c.why;
        EXPECT_EQ(got->line, c.expected.line) << c.why;
        EXPECT_EQ(got->column, c.expected.column) << c.why;
    }
    EXPECT_FALSE(json_error_position("{\"a\": [\"b\"]}").has_value());
    EXPECT_EQ(text_position_text({3, 12}), QStringLiteral("第 3 行第 12 列"));
}

}  // namespace
}  // namespace tembrio
