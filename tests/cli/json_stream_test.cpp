// The search's JSON written hit by hit, against the document the JSON library makes of the
// same results.
#include "cli/json_stream.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/path_style.h"
#include "common/utf8.h"
#include "index/index_database.h"
#include "messages/messages.h"
#include "messages/related_texts.h"
#include "tests/scoring/metadata_rows.h"
#include "tests/scoring/random_index.h"
#include "tests/scoring/scoring_fixtures.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "search/memory_index.h"
#include "search/query_analysis.h"
#include "search/relevance.h"
#include "search/result_grouping.h"
#include "search/search_flow.h"
#include "settings/settings.h"
#include "tests/support/cli_in_process.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using Json = nlohmann::ordered_json;
using cli::BufferConsole;

Json text_array(const QStringList& texts) {
    Json out = Json::array();
    for (const QString& text : texts) out.push_back(text.toStdString());
    return out;
}

// The stored metadata of every instrument by stored path, read from the whole table.
using MetadataByPath = std::unordered_map<std::string, StoredMetadata>;
MetadataByPath whole_table(const QString& db_path) {
    MetadataByPath out;
    for (StoredMetadata& m : read_metadata_rows(db_path)) {
        const QByteArray path = m.path.toUtf8();
        out.emplace(path.toStdString(), std::move(m));
    }
    return out;
}

// The document as the JSON library writes it, from the ScoredResults (and the metadata of the
// hits whose paths `metadata` holds).
Json document(const QString& status, const RankedHits& hits,
              const MetadataByPath* metadata = nullptr) {
    Json out = Json::object();
    out["status"] = status.toStdString();
    for (const auto* list : {&hits.precise, &hits.broad}) {
        Json array = Json::array();
        for (const ScoredResult& r : *list) {
            Json hit = Json::object();
            hit["name"] = r.name.toStdString();
            hit["path"] = native_path(r.path).toStdString();  // shown in the system's form
            hit["library"] = r.library.toStdString();
            hit["score"] = r.score;
            hit["bucket"] = bucket_name(r.bucket).toStdString();
            hit["matched_category"] = text_array(r.matched_category);
            hit["matched_support"] = text_array(r.matched_support);
            hit["matched_phrases"] = text_array(r.matched_phrases);
            hit["matched_negative"] = text_array(r.matched_negative);
            const auto own = metadata ? metadata->find(r.path.toStdString()) : MetadataByPath::const_iterator();
            if (metadata && own != metadata->end()) {
                const StoredMetadata& m = own->second;
                hit["matched_metadata"] = text_array(r.matched_metadata);
                Json fields = Json::object();
                fields["name"] = m.name.toStdString();
                fields["author"] = m.author.toStdString();
                fields["vendor"] = m.vendor.toStdString();
                fields["bank_chain"] = text_array(m.bank_chain);
                fields["tags"] = text_array(m.attributes);
                fields["product"] = m.product.toStdString();
                fields["company"] = m.company.toStdString();
                hit["metadata"] = fields;
            }
            array.push_back(hit);
        }
        out[list == &hits.precise ? "precise" : "broad"] = array;
    }
    return out;
}

std::string dumped(const Json& json, int indent) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

TEST(JsonString, EscapesAsTheJsonLibraryDoes) {
    const std::vector<std::string> texts = {
        "", "plain", "quote \" and backslash \\", std::string("nul \0 byte", 10),
        "\x01\x08\x09\x0a\x0c\x0d\x1f\x7f", "中文 古筝", "\xEF\xBB\xBF" "bom", "😀",
        "bad \xff byte", "cut \xe4\xb8", "surrogate \xed\xa0\x80", "overlong \xc0\xaf"};
    // Texts are read eight bytes at a time: every byte that is escaped, its neighbours that are
    // not, and bytes that are not ASCII, at each place of the words of a longer text.
    const std::string bytes[] = {"\"",   "\\",   "\x01", "\x1f",     std::string(1, '\0'),
                                 " ",    "!",    "#",    "[",        "]",
                                 "\x7f", "\xff", "中",   "\xe4\xb8", "\xed\xa0\x80"};
    std::vector<std::string> long_texts = texts;
    for (const std::string& b : bytes) {
        for (std::size_t at = 0; at <= 20; ++at) {
            long_texts.push_back(std::string(at, 'a') + b + std::string(20 - at, 'z'));
        }
        long_texts.push_back(b + std::string(15, 'x') + b + b);
        std::string repeated;
        for (int k = 0; k < 20; ++k) repeated += b;
        long_texts.push_back(repeated);
    }
    long_texts.push_back("C:\\Lib\\\"q\"\x01\\\x1f\\a\\bc\\\\de\\f\\\"\x7f\\");
    for (const std::string& text : long_texts) {
        SCOPED_TRACE(text);
        std::string ours;
        tembrio::cli::append_json_string(ours, text);
        // What the search wrote before: the text decoded, encoded again, dumped by the library.
        const Json expected = text_from_utf8(text).toStdString();
        EXPECT_EQ(ours, dumped(expected, -1));
        EXPECT_EQ(Json::parse(ours), expected);
    }
}

class JsonStream : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("APPDATA")) GTEST_SKIP() << "APPDATA is not set";
        ensure_app_dir();
        QFile::remove(DB);
        ensure_database(DB);
    }
};

// Random rows with quotes, backslashes, control characters, invalid UTF-8 and NULL libraries:
// the document written hit by hit is byte for byte the one the library writes, indented and
// on one line.
TEST_F(JsonStream, TheDocumentIsTheJsonLibrarysOnRandomIndexes) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        RandomIndex random(seed);
        std::vector<RawRow> rows = random.rows(300);
        rows.push_back({"Quote \"Tab\t\" \\ Back", "D:\\Lib\\Quote \"Tab\t\" \\ Back.nki",
                        std::string("Lib \"x\"")});
        rows.push_back({"\x01Ctl\x1f", "D:\\Lib\\\x01Ctl\x1f.nki", std::nullopt});
        write_rows(DB, rows);
        const auto index = MemoryIndex::load(DB);
        for (int i = 0; i < 20; ++i) {
            const QueryAnalysis analysis = random.analysis(rows);
            for (bool indented : {true, false}) {
                for (std::size_t limit : {SIZE_MAX, std::size_t(3)}) {
                    const auto ranked = index->rank(analysis, limit);
                    const QString status = search_status_text(
                        qsizetype(ranked->precise_count()), qsizetype(ranked->broad_count()));
                    BufferConsole console;
                    tembrio::cli::write_search_json(console, status, ranked.get(), indented);
                    const std::string expected =
                        dumped(document(status, collect_hits(*ranked)), indented ? 2 : -1) + "\n";
                    ASSERT_EQ(console.out_bytes.toStdString(), expected)
                        << "seed " << seed << " analysis " << i;
                }
            }
        }
    }
}

// Metadata on every other row, with quotes, line breaks and Chinese in its fields: the hits
// with metadata carry it, the others are written as before.
TEST_F(JsonStream, HitsWithMetadataCarryItAsTheJsonLibraryWritesIt) {
    for (unsigned seed = 5; seed <= 7; ++seed) {
        RandomIndex random(seed);
        const std::vector<RawRow> rows = random.rows(200);
        write_rows(DB, rows);
        std::vector<StoredMetadata> stored;
        for (std::size_t i = 0; i < rows.size(); i += 2) {
            // The store keys valid UTF-8 paths only, as a scan writes them.
            if (!is_valid_utf8(rows[i].path)) continue;
            stored.push_back(metadata_for(
                QString::fromStdString(rows[i].path), "Own \"Name\"", "Vendor\tX", "作者",
                {QStringLiteral("Strings"), QStringLiteral("弦乐")}, {QStringLiteral("Warm")},
                i % 4 == 0 ? "Product" : "", i % 4 == 0 ? "Company" : ""));
        }
        write_metadata(DB, stored);
        const cli::HitMetadata metadata = cli::read_hit_metadata(DB);
        ASSERT_FALSE(metadata.empty());
        const MetadataByPath table = whole_table(DB);
        const auto index = MemoryIndex::load(DB);
        std::vector<RawRow> sources = rows;
        sources.push_back({"warm strings", "", std::nullopt});
        std::size_t with_metadata = 0;
        for (int i = 0; i < 15; ++i) {
            const QueryAnalysis analysis = random.analysis(sources);
            for (bool indented : {true, false}) {
                const auto ranked = index->rank(analysis);
                BufferConsole console;
                tembrio::cli::write_search_json(console, QStringLiteral("s"), ranked.get(),
                                                indented, nullptr, &metadata);
                const Json expected = document(QStringLiteral("s"), collect_hits(*ranked), &table);
                ASSERT_EQ(console.out_bytes.toStdString(), dumped(expected, indented ? 2 : -1) + "\n")
                    << "seed " << seed << " analysis " << i;
                for (const Json& hit : expected["precise"]) with_metadata += hit.contains("metadata");
            }
        }
        EXPECT_GT(with_metadata, 0u);
    }
}

TEST_F(JsonStream, SearchJsonGivesAHitFoundByItsTagsItsMetadata) {
    replace_sounds(DB, {test::make_entry("Patch 01", R"(D:\Sounds\Vendor X\Patch 01.nki)", "Vendor X"),
                        test::make_entry("Patch 02", R"(D:\Sounds\Vendor X\Patch 02.nki)", "Vendor X")});
    write_metadata(DB, {metadata_for(QStringLiteral(R"(D:\Sounds\Vendor X\Patch 01.nki)"), "Patch 01",
                                     "Great Strings Co", "Ann", {QStringLiteral("Orchestral")},
                                     {QStringLiteral("Strings")}, "Big Library", "Big Co")});
    const test::ProcessRun run = test::run_cli_in_process(
        {QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("弦乐")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const Json json = Json::parse(run.out.toStdString());
    Json hits = json["precise"];
    for (const Json& hit : json["broad"]) hits.push_back(hit);
    ASSERT_EQ(hits.size(), 1u) << run.out.toStdString();
    const Json& hit = hits[0];
    EXPECT_EQ(hit["name"], "Patch 01");
    EXPECT_TRUE(hit["matched_category"].size() > 0);
    EXPECT_TRUE(hit["matched_metadata"].size() > 0);
    for (const Json& term : hit["matched_metadata"]) {
        EXPECT_TRUE(std::string("strings").find(term.get<std::string>()) == 0) << term;
    }
    const Json expected = {{"name", "Patch 01"},       {"author", "Ann"},
                           {"vendor", "Great Strings Co"}, {"bank_chain", {"Orchestral"}},
                           {"tags", {"Strings"}},      {"product", "Big Library"},
                           {"company", "Big Co"}};
    EXPECT_EQ(hit["metadata"], expected);
}

TEST_F(JsonStream, SearchJsonWritesTheDocumentOfTheWholeLists) {
    replace_sounds(DB, test::worked_example_entries());
    const test::ProcessRun run =
        test::run_cli_in_process({QStringLiteral("search"), QStringLiteral("--json"),
                                  QStringLiteral("epic strings")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto index = MemoryIndex::load(DB);
    const QueryAnalysis analysis =
        analyze_query(QStringLiteral("epic strings"),
                      *load_search_dictionary(CUSTOM_TERMS_FILE).dictionary);
    const auto ranked = index->rank(analysis);
    const QString status = search_status_text(qsizetype(ranked->precise_count()),
                                              qsizetype(ranked->broad_count()));
    // After the two lists the related list, empty here.
    Json expected = document(status, collect_hits(*ranked));
    expected["related"] = Json::array();
    EXPECT_EQ(run.out.toStdString(), dumped(expected, 2) + "\n");
    EXPECT_GT(ranked->precise_count() + ranked->broad_count(), 0u);
}

// `search -`: one line of JSON per line read, the first N hits of each list with --limit N.
TEST_F(JsonStream, QueriesFromStandardInputAreAnsweredLineByLine) {
    replace_sounds(DB, test::worked_example_entries());
    BufferConsole console;
    console.in_bytes = "epic strings\r\n\n  \xe3\x80\x80\nstrings\nepic strings";
    const int status = tembrio::cli::run_cli(
        {QStringLiteral("search"), QStringLiteral("--limit"), QStringLiteral("1"),
         QStringLiteral("-")},
        console);
    ASSERT_EQ(status, 0) << console.err_bytes.toStdString();
    const QList<QByteArray> lines = console.out_bytes.split('\n');
    ASSERT_EQ(lines.size(), 6);  // five answers and the empty text after the last line break
    EXPECT_TRUE(lines.back().isEmpty());

    const auto index = MemoryIndex::load(DB);
    const auto dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
    const auto expected_line = [&](const char* query) {
        const auto ranked =
            index->rank(analyze_query(QString::fromUtf8(query), *dictionary.dictionary), 1);
        const QString status = search_status_text(qsizetype(ranked->precise_count()),
                                                  qsizetype(ranked->broad_count()));
        // After the two lists the related list, as --json writes it (empty here).
        Json line = document(status, collect_hits(*ranked));
        line["related"] = Json::array();
        return dumped(line, -1);
    };
    const std::string empty =
        dumped(Json{{"status", "请输入搜索内容"}, {"precise", Json::array()}, {"broad", Json::array()}},
               -1);
    EXPECT_EQ(lines[0].toStdString(), expected_line("epic strings"));
    EXPECT_EQ(lines[1].toStdString(), empty);
    EXPECT_EQ(lines[2].toStdString(), empty);  // an ideographic space only
    EXPECT_EQ(lines[3].toStdString(), expected_line("strings"));
    EXPECT_EQ(lines[4].toStdString(), expected_line("epic strings"));
    const Json first = Json::parse(lines[0].toStdString());
    EXPECT_EQ(first["status"], "搜索完成：精准结果 2 个，其他结果 1 个。");
    EXPECT_EQ(first["precise"].size(), 1u);  // the limit
    EXPECT_EQ(first["precise"][0]["name"], "Epic Strings Legato");
}

// A line that is not UTF-8 is answered with an error object naming it, and the lines after it
// are answered as ever; the same bytes are never searched as replacement characters.
TEST_F(JsonStream, ALineThatIsNotUtf8IsAnsweredWithAnErrorAndTheNextOnesAreSearched) {
    replace_sounds(DB, test::worked_example_entries());
    BufferConsole console;
    console.in_bytes = "strings\nstr\xffings\xe5\x8f\nstrings\n";
    const int status = tembrio::cli::run_cli({QStringLiteral("search"), QStringLiteral("-")},
                                             console);
    ASSERT_EQ(status, 0) << console.err_bytes.toStdString();
    const QList<QByteArray> lines = console.out_bytes.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(Json::parse(lines[1].toStdString()),
              (Json{{"error", "第 2 行不是有效的 UTF-8 文本"}, {"line", 2}}));
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(Json::parse(lines[0].toStdString())["precise"].size() > 0, true);
}

// --limit takes a count: text is no number, and digits beyond any count are named too large.
TEST_F(JsonStream, LimitSaysWhetherItIsNoNumberOrTooLarge) {
    replace_sounds(DB, test::worked_example_entries());
    struct Case {
        const char* value;
        const char* error;
    };
    for (const Case& c : {Case{"99999999999999999999", "--limit 的数太大：99999999999999999999\n"},
                          Case{"ten", "--limit 后面要跟一个数：ten\n"},
                          Case{"-1", "--limit 后面要跟一个数：-1\n"}}) {
        BufferConsole console;
        const int status = tembrio::cli::run_cli(
            {QStringLiteral("search"), QStringLiteral("--limit"), QString::fromUtf8(c.value),
             QStringLiteral("strings")},
            console);
        EXPECT_EQ(status, 2) << c.value;
        EXPECT_TRUE(console.err_bytes.startsWith(c.error)) << console.err_bytes.toStdString();
        EXPECT_TRUE(console.out_bytes.isEmpty());
    }
}

// The related list as the JSON library writes it from the whole run: each hit as the other
// lists', its metadata where stored, "extended_terms" last.
Json related_document(const std::vector<RelatedResult>& related, std::size_t limit,
                      const MetadataByPath* metadata) {
    Json out = Json::array();
    for (std::size_t i = 0; i < related.size() && i < limit; ++i) {
        const RelatedResult& r = related[i];
        RankedHits one;
        one.precise.push_back(r.hit);
        Json hit = document(QString(), one, metadata)["precise"][0];
        hit["extended_terms"] = text_array(r.extended_terms);
        out.push_back(hit);
    }
    return out;
}

// Rows the related vocabulary finds for 二胡 and the ordinary lists do not, some with stored
// metadata, beside the worked example.
void write_related_rows() {
    std::vector<SoundEntry> entries = test::worked_example_entries();
    std::vector<StoredMetadata> stored;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("Huqin Solo %1").arg(i);
        const QString path = QStringLiteral(R"(D:\World\%1.nki)").arg(name);
        entries.push_back(
            test::make_entry(name.toUtf8().constData(), path.toUtf8().constData(), "World"));
        if (i % 2 == 0) {
            stored.push_back(metadata_for(path, "Own \"Huqin\"", "Vendor", "作者",
                                          {QStringLiteral("Folk")}, {QStringLiteral("Bowed")},
                                          "Product", "Company"));
        }
    }
    replace_sounds(DB, entries);
    write_metadata(DB, stored);
}

// `search --json` and `search -` write the related list hit by hit, byte for byte what the
// JSON library writes of the whole run's list, with the metadata of the hits that have it.
TEST_F(JsonStream, TheRelatedListIsWrittenAsTheLibraryWritesItWithItsMetadata) {
    write_related_rows();
    const QString query = QStringLiteral("二胡");
    MemoryIndexStore store(DB);
    const SearchDictionary dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
    const SearchRun whole = perform_search(query, store, dictionary);
    ASSERT_EQ(whole.kind, SearchRun::Kind::results);
    ASSERT_GE(whole.related->size(), 6u);
    const MetadataByPath metadata = whole_table(DB);
    const auto ranked = MemoryIndex::load(DB)->rank(analyze_query(query, *dictionary.dictionary));
    for (const std::size_t limit : {SIZE_MAX, std::size_t(1), std::size_t(4)}) {
        SCOPED_TRACE(limit);
        ranked->set_limit(limit);
        // The status counts the whole related list, as it counts the other two.
        Json expected = document(search_status_text(qsizetype(whole.outcome->precise.size()),
                                                    qsizetype(whole.outcome->broad.size())) +
                                     related_status_text(qsizetype(whole.related->size())),
                                 collect_hits(*ranked), &metadata);
        expected["related"] = related_document(*whole.related, limit, &metadata);
        QStringList words = {QStringLiteral("search"), QStringLiteral("--json")};
        if (limit != SIZE_MAX) words << QStringLiteral("--limit") << QString::number(limit);
        const test::ProcessRun run = test::run_cli_in_process(words << query);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), dumped(expected, 2) + "\n");

        BufferConsole console;
        console.in_bytes = query.toUtf8() + "\n";
        QStringList lines = {QStringLiteral("search")};
        if (limit != SIZE_MAX) lines << QStringLiteral("--limit") << QString::number(limit);
        ASSERT_EQ(tembrio::cli::run_cli(lines << QStringLiteral("-"), console), 0);
        EXPECT_EQ(console.out_bytes.toStdString(), dumped(expected, -1) + "\n");
    }
    std::size_t with_metadata = 0;
    for (const Json& hit : related_document(*whole.related, SIZE_MAX, &metadata)) {
        with_metadata += hit.contains("metadata");
    }
    EXPECT_EQ(with_metadata, 3u);
}

// `search -` names what to try when nothing is found, as the window does.
TEST_F(JsonStream, AQueryLineThatFindsNothingIsAnsweredWithHints) {
    replace_sounds(DB,
                   {test::make_entry("Violin Solo", R"(D:\Strings\Violin Solo.nki)", "Strings")});
    const QString query = QStringLiteral("钢琴");
    MemoryIndexStore store(DB);
    const SearchRun whole = perform_search(query, store, load_search_dictionary(CUSTOM_TERMS_FILE));
    ASSERT_EQ(whole.kind, SearchRun::Kind::results);
    ASSERT_FALSE(whole.hints.isEmpty());
    BufferConsole console;
    console.in_bytes = query.toUtf8() + "\n";
    ASSERT_EQ(tembrio::cli::run_cli({QStringLiteral("search"), QStringLiteral("-")}, console), 0);
    const QString status = search_status_text(0, 0) + search_hint_text(whole.hints);
    const Json expected = {{"status", status.toStdString()},
                           {"precise", Json::array()},
                           {"broad", Json::array()},
                           {"related", Json::array()}};
    EXPECT_EQ(console.out_bytes.toStdString(), dumped(expected, -1) + "\n");
}

TEST_F(JsonStream, TheLimitOptionTakesANumber) {
    replace_sounds(DB, test::worked_example_entries());
    const test::ProcessRun bad = test::run_cli_in_process(
        {QStringLiteral("search"), QStringLiteral("--limit"), QStringLiteral("x"),
         QStringLiteral("strings")});
    EXPECT_EQ(bad.status, 2);
    const test::ProcessRun missing = test::run_cli_in_process(
        {QStringLiteral("search"), QStringLiteral("strings"), QStringLiteral("--limit")});
    EXPECT_EQ(missing.status, 2);
    const test::ProcessRun limited = test::run_cli_in_process(
        {QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("--limit=1"),
         QStringLiteral("epic strings")});
    ASSERT_EQ(limited.status, 0) << limited.err.toStdString();
    const Json json = Json::parse(limited.out.toStdString());
    EXPECT_EQ(json["status"], "搜索完成：精准结果 2 个，其他结果 1 个。");  // counts stay whole
    EXPECT_EQ(json["precise"].size(), 1u);
    EXPECT_EQ(json["broad"].size(), 1u);
    // After "--", "-" is a query like any other.
    const test::ProcessRun dash = test::run_cli_in_process(
        {QStringLiteral("search"), QStringLiteral("--"), QStringLiteral("-")});
    EXPECT_EQ(dash.status, 0) << dash.err.toStdString();
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

// The program answers each line as it comes: a script may wait for one answer before it
// writes the next query.
TEST_F(JsonStream, TheProgramAnswersALineBeforeTheNextOneIsWritten) {
    replace_sounds(DB, test::worked_example_entries());
    QProcess cli;
    cli.start(test::cli_program(), {QStringLiteral("search"), QStringLiteral("-")});
    ASSERT_TRUE(cli.waitForStarted(10000));
    for (const char* query : {"epic strings\n", "strings\r\n"}) {
        cli.write(query);
        std::string answer;
        while (answer.find('\n') == std::string::npos) {
            ASSERT_TRUE(cli.waitForReadyRead(20000)) << "no answer to " << query;
            answer += cli.readAllStandardOutput().toStdString();
        }
        const Json json = Json::parse(answer.substr(0, answer.find('\n')));
        EXPECT_NE(json["status"].get<std::string>().find("搜索完成"), std::string::npos);
        EXPECT_EQ(answer.size(), answer.find('\n') + 1);  // one line, nothing after it
    }
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0);
}

}  // namespace
}  // namespace tembrio
namespace tembrio {
namespace {

Json run_json(QStringList words) {
    const test::ProcessRun run = test::run_cli_in_process(words);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    return Json::parse(run.out.toStdString());
}

std::string identity(const Json& hit) {
    return hit["path"].get<std::string>() + '\n' + hit["name"].get<std::string>();
}

// `search --json --ranked` is the document without it, then every hit of the three lists once,
// as its list writes it with "list" and "relevance", in relevance order; --limit keeps the
// first N and "ranked_count" the whole count; `search --ranked -` writes the same per line.
TEST_F(JsonStream, RankedHoldsEveryHitOfTheThreeListsOnceInRelevanceOrder) {
    RandomIndex random(28);
    std::vector<RawRow> rows = random.rows(300);
    for (const char* name : {"二胡 长音", "Erhu Solo", "Huqin Legato", "Warm Pad", "Strings Hi",
                             "Epic Strings Legato", "Guzheng Soft", "Guqin Soft"}) {
        rows.push_back({name, std::string("D:\\Lib\\") + name + ".nki", std::string("Lib")});
    }
    write_rows(DB, rows);
    std::map<std::string, std::size_t> from;  // hits ranked from each list, over all queries
    for (const char* text : {"二胡", "erhu", "epic strings", "古筝", "warm pad", "弦乐"}) {
        SCOPED_TRACE(text);
        const QString query = QString::fromUtf8(text);
        const Json plain = run_json({QStringLiteral("search"), QStringLiteral("--json"), query});
        Json ranked = run_json({QStringLiteral("search"), QStringLiteral("--json"),
                                QStringLiteral("--ranked"), query});
        ASSERT_TRUE(ranked.contains("ranked"));
        const Json hits = ranked["ranked"];
        EXPECT_EQ(ranked["ranked_count"], hits.size());
        std::map<std::string, std::pair<std::string, Json>> lists;  // identity → list, hit
        for (const char* list : {"precise", "broad", "related"}) {
            for (const Json& hit : plain[list]) lists[identity(hit)] = {list, hit};
        }
        EXPECT_EQ(hits.size(), lists.size());
        std::set<std::string> seen;
        double previous = 1.0;
        for (const Json& hit : hits) {
            ASSERT_TRUE(seen.insert(identity(hit)).second) << identity(hit);
            const auto found = lists.find(identity(hit));
            ASSERT_NE(found, lists.end()) << identity(hit);
            EXPECT_EQ(hit["list"], found->second.first);
            ++from[found->second.first];
            const double relevance = hit["relevance"].get<double>();
            EXPECT_GE(relevance, 0.0);
            EXPECT_LE(relevance, 1.0);
            EXPECT_LE(relevance, previous);
            previous = relevance;
            Json usual = hit;
            usual.erase("list");
            usual.erase("relevance");
            EXPECT_EQ(usual, found->second.second);
        }
        // Everything else is the document without --ranked.
        ranked.erase("ranked");
        ranked.erase("ranked_count");
        EXPECT_EQ(ranked, plain);

        const Json limited = run_json({QStringLiteral("search"), QStringLiteral("--json"),
                                       QStringLiteral("--ranked"), QStringLiteral("--limit"),
                                       QStringLiteral("2"), query});
        EXPECT_EQ(limited["ranked_count"], hits.size());
        ASSERT_EQ(limited["ranked"].size(), std::min<std::size_t>(2, hits.size()));
        for (std::size_t i = 0; i < limited["ranked"].size(); ++i) {
            EXPECT_EQ(limited["ranked"][i], hits[i]);
        }
        EXPECT_EQ(limited["status"], plain["status"]);  // the counts stay whole

        BufferConsole console;
        console.in_bytes = query.toUtf8() + "\n";
        ASSERT_EQ(tembrio::cli::run_cli(
                      {QStringLiteral("search"), QStringLiteral("--ranked"),
                       QStringLiteral("--limit"), QStringLiteral("2"), QStringLiteral("-")},
                      console),
                  0);
        EXPECT_EQ(Json::parse(console.out_bytes.toStdString()), limited);
    }
    for (const char* list : {"precise", "broad", "related"}) EXPECT_GT(from[list], 0u) << list;
    // The English words reach the Chinese name as a related hit.
    const Json erhu = run_json({QStringLiteral("search"), QStringLiteral("--json"),
                                QStringLiteral("--ranked"), QStringLiteral("erhu")});
    bool found = false;
    for (const Json& hit : erhu["ranked"]) found |= hit["name"] == "二胡 长音";
    EXPECT_TRUE(found);
}

// --explain gives each ranked hit its features by name and the reasons of its tooltip; it
// needs --ranked.
TEST_F(JsonStream, ExplainNamesTheFeaturesAndReasons) {
    write_rows(DB, {{"Guzheng Soft", "D:\\Ethnic Guzheng\\Guzheng Soft.nki", "Ethnic Guzheng"},
                    {"Guqin Soft", "D:\\Ethnic Guzheng\\Guqin Soft.nki", "Ethnic Guzheng"}});
    const Json doc =
        run_json({QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("--ranked"),
                  QStringLiteral("--explain"), QStringLiteral("古筝")});
    ASSERT_EQ(doc["ranked"].size(), 2u);
    EXPECT_EQ(doc["ranked"][0]["name"], "Guzheng Soft");
    const Json& first = doc["ranked"][0];
    std::vector<std::string> names;
    for (const auto& [name, value] : first["features"].items()) names.push_back(name);
    std::vector<std::string> expected;
    for (const QString& name : base_feature_names()) expected.push_back(name.toStdString());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(first["features"]["phrase_in_name"], 1);
    EXPECT_EQ(doc["ranked"][1]["features"]["phrase_in_name"], 0);
    const Json reasons = first["reasons"];
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), "名称含 guzheng"), reasons.end());
    const test::ProcessRun bare = test::run_cli_in_process(
        {QStringLiteral("search"), QStringLiteral("--explain"), QStringLiteral("古筝")});
    EXPECT_NE(bare.status, 0);
}

}  // namespace
}  // namespace tembrio

namespace tembrio {
namespace {

// `search --limit N QUERY` prints at most N hits of the related list under a header that counts
// the whole list, as the other two lists' headers do; --ranked prints the ranked list after it.
TEST_F(JsonStream, TheTextCountsTheWholeRelatedListUnderALimit) {
    write_related_rows();
    const test::ProcessRun run = test::run_cli_in_process(
        {QStringLiteral("search"), QStringLiteral("--limit"), QStringLiteral("1"),
         QStringLiteral("--ranked"), QStringLiteral("二胡")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines =
        QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("另有 6 个更多相关结果。")))
        << lines.front().toStdString();
    const qsizetype header = lines.indexOf(QStringLiteral("更多相关结果（6）"));
    ASSERT_GE(header, 0) << run.out.constData();
    const qsizetype ranked = lines.indexOf(QStringLiteral("按相关度排列（6）"));
    ASSERT_GT(ranked, header) << run.out.constData();
    // One library line and one hit under the related header; one row under the ranked one.
    EXPECT_EQ(ranked - header - 1, 2);
    EXPECT_EQ(lines.size() - ranked - 1, 1);
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("  [相关] Huqin Solo")))
        << lines.back().toStdString();
}

}  // namespace
}  // namespace tembrio
