// The user's terms file: what makes it malformed, the form its keys and terms are kept in, its
// text form and permissions, and the edits.
#include "settings/custom_terms_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "messages/settings_messages.h"
#include "settings/settings.h"
#include "tests/support/test_support.h"

namespace tembrio {

// For readable failure messages.
void PrintTo(const CustomTermRow& row, std::ostream* os) {
    *os << row.key.toStdString() << ": " << row.terms.join(", ").toStdString();
}
bool operator==(const CustomTermRow& a, const CustomTermRow& b) {
    return a.key == b.key && a.terms == b.terms;
}

namespace {

using test::read_file;
using test::write_file;

class CustomTermsFile : public ::testing::Test {
protected:
    void SetUp() override { file = test::fresh_folder_for_current_test() + "/custom_terms.json"; }
    QString file;
};

TEST_F(CustomTermsFile, NoFileGivesNoRowsAndNoProblemAndCreatesNothing) {
    const CustomTerms terms = read_custom_terms(file);
    EXPECT_FALSE(terms.present);
    EXPECT_FALSE(terms.malformed());
    EXPECT_TRUE(terms.rows.empty());
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(CustomTermsFile, KeysAndTermsTakeTheDictionarysFormOnceEach) {
    write_file(file,
               "{\"  Shreddage \": [\"Shreddage 3\", \" shreddage 3\", \"Guitar\"],"
               " \"女声\": [\"Chorus - Women\"], \"空\": [], \"SHREDDAGE\": [\"Riffs\"],"
               " \"ＬＥＡＤ\": [\"Ｌead\"]}");
    const CustomTerms terms = read_custom_terms(file);
    ASSERT_FALSE(terms.malformed()) << terms_file_problem_text(terms.problem).toStdString();
    EXPECT_TRUE(terms.present);
    // Rows in code point order of the keys; "SHREDDAGE" and "  Shreddage " are one key, their
    // terms in the code point order of the keys as written ("  Shreddage " first); "空" has no
    // terms and no row; full-width letters are taken as ASCII, as in a query.
    const std::vector<CustomTermRow> expected{
        {"lead", {"lead"}},
        {"shreddage", {"shreddage 3", "guitar", "riffs"}},
        {"女声", {"chorus - women"}},
    };
    EXPECT_EQ(terms.rows, expected);
}

// nlohmann keeps only the last of keys written alike; here every one of them counts, in the
// file's order, merged as keys that differ in case are.
TEST_F(CustomTermsFile, AKeyWrittenTwiceKeepsTheTermsOfEach) {
    write_file(file,
               "{\"harp\": [\"concert harp\", \"lever harp\"], \"zither\": [\"guzheng\"],"
               " \"harp\": [\"celtic harp\", \"Lever Harp\"], \"HARP\": [\"pedal harp\"],"
               " \"harp\": []}");
    const CustomTerms terms = read_custom_terms(file);
    ASSERT_FALSE(terms.malformed()) << terms_file_problem_text(terms.problem).toStdString();
    const std::vector<CustomTermRow> expected{
        // "HARP" comes before "harp" in code point order, as in the test of forms above.
        {"harp", {"pedal harp", "concert harp", "lever harp", "celtic harp"}},
        {"zither", {"guzheng"}},
    };
    EXPECT_EQ(terms.rows, expected);
}

// A larger file, with keys written in several forms and terms repeated across them, reads as
// the same rows as the single edits give when made key by key in the file's order.
TEST_F(CustomTermsFile, AManyKeyFileReadsAsTheEditsKeyByKey) {
    nlohmann::json object = nlohmann::json::object();
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i % 120);
        const std::string key = i < 120 ? "键" + n : i < 240 ? " KEY" + n + " " : "Key" + n;
        object[key] = {"term " + std::to_string(i % 7), "Term " + std::to_string(i % 5), "t" + n};
    }
    object["空"] = nlohmann::json::array();
    write_file(file, QByteArray::fromStdString(object.dump()));

    std::vector<CustomTermRow> expected;
    for (const auto& [key, terms] : object.items()) {
        QStringList texts;
        for (const auto& term : terms)
            texts.append(QString::fromStdString(term.get<std::string>()));
        add_custom_terms(expected, QString::fromStdString(key), texts);
    }
    const CustomTerms terms = read_custom_terms(file);
    ASSERT_FALSE(terms.malformed()) << terms_file_problem_text(terms.problem).toStdString();
    EXPECT_EQ(terms.rows.size(), 240u);
    EXPECT_EQ(terms.rows, expected);
}

// Notepad's "UTF-8 with BOM" puts a byte-order mark in front: the file is read as without it,
// and the next save writes none and keeps no copy aside (nothing of the file was lost).
TEST_F(CustomTermsFile, AByteOrderMarkInFrontIsReadAndNotWrittenAgain) {
    const QByteArray with_mark = "\xEF\xBB\xBF{\"二胡\": [\"Huqin\"]}";
    write_file(file, with_mark);
    CustomTerms terms = read_custom_terms(file);
    ASSERT_FALSE(terms.malformed()) << terms_file_problem_text(terms.problem).toStdString();
    const std::vector<CustomTermRow> expected{{"二胡", {"huqin"}}};
    EXPECT_EQ(terms.rows, expected);
    EXPECT_EQ(read_file(file), with_mark) << "reading changed the file";

    add_custom_terms(terms.rows, "pad", {"warm pad"});
    write_custom_terms(file, terms.rows);
    const QByteArray saved = read_file(file);
    EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF")) << saved.toStdString();
    EXPECT_TRUE(saved.startsWith("{")) << saved.toStdString();
    EXPECT_EQ(read_custom_terms(file).rows.size(), 2u);
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList({"*unreadable*"}, QDir::Files).size(), 0);
}

TEST_F(CustomTermsFile, AMalformedFileSaysWhyAndGivesNoRows) {
    struct Case {
        const char* why;
        QByteArray bytes;
        QString reason_part;
    };
    // Shown inside "（…）" after the file's name: no brackets of its own.
    const QString NOT_JSON = "无法读取，或不是有效的 JSON：须为 UTF-8 编码";
    const std::vector<Case> cases{
        {"invalid JSON", "{\"a\": [\"b\"]", NOT_JSON},
        {"empty file", "", NOT_JSON},
        {"invalid JSON after a byte-order mark", "\xEF\xBB\xBF{\"a\": ", NOT_JSON},
        {"not UTF-8", "{\"\xC3\x28\": [\"b\"]}", NOT_JSON},
        {"an array", "[\"a\", \"b\"]", "应为一个对象"},
        {"a text", "\"a\"", "应为一个对象"},
        {"a value that is no array", "{\"pad\": \"warm pad\"}", "键“pad”的值不是词条数组"},
        {"a key written twice, once without an array",
         "{\"pad\": \"warm pad\", \"pad\": [\"warm pad\"]}", "键“pad”的值不是词条数组"},
        {"a term that is no text", "{\"pad\": [\"warm\", 1]}", "键“pad”的词条不全是文本"},
        {"an empty key", "{\" \": [\"x\"]}", "有一个键是空的"},
        {"an empty term", "{\"pad\": [\"\\u3000\"]}", "键“pad”有空词条"},
    };
    for (const Case& c : cases) {
        write_file(file, c.bytes);
        const CustomTerms terms = read_custom_terms(file);
        EXPECT_TRUE(terms.present) << c.why;
        EXPECT_TRUE(terms.malformed()) << c.why;
        EXPECT_TRUE(terms_file_problem_text(terms.problem).contains(c.reason_part))
            << c.why << ": " << terms_file_problem_text(terms.problem).toStdString();
        EXPECT_TRUE(terms.rows.empty()) << c.why;
        EXPECT_EQ(read_file(file), c.bytes) << c.why << ": reading changed the file";
    }
    // A folder where the file belongs cannot be read either.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_TRUE(read_custom_terms(file).malformed());
}

// Nesting no terms file needs, as deep as would exhaust the stack of a recursive reader (the
// value of a member, or the whole file), is malformed like any invalid file.
TEST_F(CustomTermsFile, ADeeplyNestedFileIsMalformedAndStaysAsItIs) {
    const int LEVELS = 1000000;
    const auto nested = [](int levels, const QByteArray& open,
                           const QByteArray& close) -> QByteArray {
        return open.repeated(levels) + "\"x\"" + close.repeated(levels);
    };
    const std::vector<QByteArray> texts{
        nested(LEVELS, "{\"a\": ", "}"),
        nested(LEVELS, "[", "]"),
        "{\"pad\": " + nested(LEVELS, "[", "]") + "}",
        "{\"pad\": [\"warm\"], \"deep\": " + nested(LEVELS, "{\"a\": ", "}") + "}",
        QByteArray("{\"pad\": ").repeated(LEVELS),  // never closed
    };
    for (const QByteArray& text : texts) {
        write_file(file, text);
        CustomTerms terms;
        test::run_on_small_stack([&] { terms = read_custom_terms(file); });
        EXPECT_TRUE(terms.malformed());
        const QString problem = terms_file_problem_text(terms.problem);
        EXPECT_TRUE(problem.contains(QStringLiteral("不是有效的 JSON"))) << problem.toStdString();
        EXPECT_TRUE(terms.rows.empty());
        EXPECT_EQ(read_file(file), text);
    }
}

// A file of what nobody types by hand would hold the search's memory: refused above the limit,
// read up to it.
TEST_F(CustomTermsFile, AFileOverTheSizeLimitIsMalformedAndOneAtItIsRead) {
    const QByteArray head = "{\"pad\": [\"";
    const QByteArray tail = "\"]}";
    const QByteArray at_limit =
        head + QByteArray(MAX_CUSTOM_TERMS_BYTES - head.size() - tail.size(), 'w') + tail;
    ASSERT_EQ(at_limit.size(), MAX_CUSTOM_TERMS_BYTES);
    write_file(file, at_limit);
    const CustomTerms read = read_custom_terms(file);
    EXPECT_FALSE(read.malformed()) << terms_file_problem_text(read.problem).toStdString();
    ASSERT_EQ(read.rows.size(), size_t(1));
    EXPECT_EQ(read.rows[0].terms.front().size(), at_limit.size() - head.size() - tail.size());

    const QByteArray over = head + QByteArray(MAX_CUSTOM_TERMS_BYTES, 'w') + tail;
    write_file(file, over);
    const CustomTerms refused = read_custom_terms(file);
    EXPECT_TRUE(refused.malformed());
    const QString problem = terms_file_problem_text(refused.problem);
    EXPECT_TRUE(problem.contains(QStringLiteral("文件太大"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("最多 10 MB"))) << problem.toStdString();
    EXPECT_EQ(refused.problem.fault, CustomTermsFault::too_large);
    EXPECT_EQ(refused.problem.size, over.size());
    EXPECT_TRUE(refused.rows.empty());
    EXPECT_EQ(read_file(file), over);
}

// What the reader gives is a kind with the member's key as written and the place of a JSON
// fault; the texts are made from it.
TEST_F(CustomTermsFile, AProblemNamesItsKindTheKeyAsWrittenAndThePlaceOfTheFault) {
    struct Case {
        const char* why;
        QByteArray bytes;
        CustomTermsProblem problem;
    };
    using F = CustomTermsFault;
    const std::vector<Case> cases{
        {"no array", "{\"Warm Pad \": \"x\"}", {F::value_not_array, "Warm Pad ", 0, {}}},
        {"a number among the terms", "{\"pad\": [\"warm\", 1]}", {F::term_not_text, "pad", 0, {}}},
        {"an empty term", "{\"弦乐\": [\" \"]}", {F::empty_term, "弦乐", 0, {}}},
        {"an empty key", "{\"\u3000\": [\"x\"]}", {F::empty_key, "", 0, {}}},
        {"an array", "[1]", {F::not_object, "", 0, {}}},
        {"a bracket missing", "{\"a\": [}", {F::not_json, "", 0, TextPosition{1, 8}}},
        {"a fault after Chinese on line 2",
         "{\n\"弦乐\" [",
         {F::not_json, "", 0, TextPosition{2, 6}}},
        // A byte-order mark takes no place: the fault is counted from the text after it.
        {"a fault after a byte-order mark",
         "\xEF\xBB\xBF{\n\"a\" [",
         {F::not_json, "", 0, TextPosition{2, 5}}},
    };
    for (const Case& c : cases) {
        write_file(file, c.bytes);
        const CustomTermsProblem problem = read_custom_terms(file).problem;
        EXPECT_EQ(problem.fault, c.problem.fault) << c.why;
        EXPECT_EQ(problem.key, c.problem.key) << c.why;
        EXPECT_EQ(problem.size, c.problem.size) << c.why;
        EXPECT_EQ(problem.position, c.problem.position) << c.why;
    }
}

TEST(TermsFileProblemText, EachKindHasItsText) {
    using F = CustomTermsFault;
    const QString not_json = QStringLiteral("无法读取，或不是有效的 JSON：须为 UTF-8 编码");
    const struct {
        CustomTermsProblem problem;
        QString text;
    } cases[] = {
        {{F::none, "", 0, {}}, ""},
        {{F::too_large, "", 13107200, {}}, "文件太大：12.5 MB，最多 10 MB"},
        {{F::not_json, "", 0, {}}, not_json},
        {{F::not_json, "", 0, TextPosition{3, 8}}, not_json + "；出错处：第 3 行第 8 列"},
        {{F::not_object, "", 0, {}}, "应为一个对象：键 → 词条数组"},
        {{F::empty_key, "", 0, {}}, "有一个键是空的"},
        {{F::value_not_array, "Warm Pad ", 0, {}}, "键“Warm Pad ”的值不是词条数组"},
        {{F::empty_term, "弦乐", 0, {}}, "键“弦乐”有空词条"},
        {{F::term_not_text, "pad", 0, {}}, "键“pad”的词条不全是文本"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terms_file_problem_text(c.problem), c.text) << c.text.toStdString();
    }
}

TEST_F(CustomTermsFile, AFileThatIsNoJsonNamesTheLineAndColumnOfTheFault) {
    write_file(file, "{\n  \"pad\": [\"warm\"]\n  \"lead\": []\n}");
    const CustomTerms terms = read_custom_terms(file);
    ASSERT_TRUE(terms.malformed());
    EXPECT_EQ(terms_file_problem_text(terms.problem),
              QStringLiteral("无法读取，或不是有效的 JSON：须为 UTF-8 编码"
                             "；出错处：第 3 行第 8 列"));
}

TEST_F(CustomTermsFile, WritingIsTheSettingsTextFormForOwnerOnlyAndReadsBack) {
    const std::vector<CustomTermRow> rows{{"shreddage", {"shreddage 3", "guitar"}},
                                          {"女声", {"chorus - women"}}};
    write_custom_terms(file, rows);
    EXPECT_EQ(read_file(file).toStdString(),
              format_json({{"shreddage", {"shreddage 3", "guitar"}}, {"女声", {"chorus - women"}}},
                          LINE_BREAK));
#ifndef _WIN32
    // Group and other bits exist on POSIX only; on Windows the data folder's ACL decides.
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
#endif
    EXPECT_EQ(read_custom_terms(file).rows, rows);
    EXPECT_FALSE(QFileInfo::exists(file + ".tmp"));

    write_custom_terms(file, {});
    EXPECT_EQ(read_file(file), "{}");
}

TEST_F(CustomTermsFile, EnsureWritesAnEmptyObjectOnlyWhenNothingIsThere) {
    ensure_custom_terms_file(file);
    EXPECT_EQ(read_file(file), "{}");
    write_file(file, "[not mended]");
    ensure_custom_terms_file(file);
    EXPECT_EQ(read_file(file), "[not mended]");
}

TEST(CustomTermEdits, AddAppendsWhatIsMissingAndRemoveTakesTermsOrTheKey) {
    std::vector<CustomTermRow> rows;
    EXPECT_EQ(add_custom_terms(rows, " Odaiko ", {"Taiko", "odaiko", " TAIKO "}), 2);
    EXPECT_EQ(add_custom_terms(rows, "odaiko", {"taiko"}), 0);
    EXPECT_EQ(add_custom_terms(rows, "女声", {"Chorus - Women"}), 1);
    EXPECT_EQ(add_custom_terms(rows, "Odaiko", {"big drum"}), 1);
    EXPECT_EQ(rows, (std::vector<CustomTermRow>{{"odaiko", {"taiko", "odaiko", "big drum"}},
                                                {"女声", {"chorus - women"}}}));

    EXPECT_EQ(remove_custom_terms(rows, "odaiko", {"Nothing"}), 0);
    EXPECT_EQ(remove_custom_terms(rows, "missing", {}), 0);
    EXPECT_EQ(remove_custom_terms(rows, " ODAIKO", {"TAIKO", "big drum"}), 2);
    EXPECT_EQ(rows.front(), (CustomTermRow{"odaiko", {"odaiko"}}));
    EXPECT_EQ(remove_custom_terms(rows, "odaiko", {"odaiko"}), 1);  // left empty: row goes
    EXPECT_EQ(rows, (std::vector<CustomTermRow>{{"女声", {"chorus - women"}}}));
    EXPECT_EQ(remove_custom_terms(rows, "女声", {}), 1);
    EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace tembrio
