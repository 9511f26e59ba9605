// The dictionary extended by the user's terms, as query analysis uses it, and the per-search
// reading of the user's file.
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <optional>
#include <vector>

#include "messages/settings_messages.h"
#include "search/dictionary.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/scoring.h"
#include "tests/support/test_support.h"

namespace tembrio {
namespace {

using test::write_file;

void expect_same_analysis(const QueryAnalysis& a, const QueryAnalysis& b, const QString& query) {
    SCOPED_TRACE(query.toStdString());
    EXPECT_EQ(a.normalized_query, b.normalized_query);
    EXPECT_EQ(a.keywords, b.keywords);
    EXPECT_EQ(a.categories, b.categories);
    EXPECT_EQ(a.category_terms, b.category_terms);
    EXPECT_EQ(a.exact_phrases, b.exact_phrases);
    EXPECT_EQ(a.support_terms, b.support_terms);
    EXPECT_EQ(a.negative_terms, b.negative_terms);
    EXPECT_EQ(a.strict_mode, b.strict_mode);
}

// Every preset and a few typed queries.
QStringList sample_queries() {
    QStringList queries;
    for (const PresetGroup& group : get_navigation_structure()) queries += group.presets;
    queries += {"唐朝乐队", "二胡 solo", "温暖的女声", "Lofi", "hip hop", "冲击感的lead"};
    return queries;
}

TEST(TermDictionary, WithoutUserRowsItIsTheBuiltInTable) {
    const TermDictionary& builtin = builtin_dictionary();
    EXPECT_EQ(&builtin.rows(), &mapping().rows());
    EXPECT_EQ(builtin.find("女声"), mapping().find("女声"));
    EXPECT_TRUE(builtin.new_keys().isEmpty());
    EXPECT_TRUE(builtin.user_words().empty());
    const TermDictionary none(std::vector<MappingRow>{});
    EXPECT_EQ(&none.rows(), &mapping().rows());
}

TEST(TermDictionary, AKnownKeyGainsTermsAfterItsOwnAndANewKeyIsANewRow) {
    const TermDictionary dictionary(std::vector<MappingRow>{
        {"二胡", {"huqin", "erhu", "zhonghu"}},  // "erhu" is the row's own already
        {"唐朝乐队", {"tang dynasty"}},
        {"shreddage", {"shreddage", "metal guitar"}},
    });
    QStringList erhu = *mapping().find("二胡");
    ASSERT_TRUE(erhu.contains("erhu"));
    erhu += {"huqin", "zhonghu"};
    ASSERT_NE(dictionary.find("二胡"), nullptr);
    EXPECT_EQ(*dictionary.find("二胡"), erhu);
    EXPECT_EQ(*dictionary.find("唐朝乐队"), QStringList{"tang dynasty"});
    EXPECT_EQ(dictionary.new_keys(), (QStringList{"唐朝乐队", "shreddage"}));

    // The table's rows in their order, the new rows after them; the others unchanged.
    const std::vector<MappingRow>& rows = dictionary.rows();
    ASSERT_EQ(rows.size(), mapping().rows().size() + 2);
    for (std::size_t i = 0; i < mapping().rows().size(); ++i) {
        EXPECT_EQ(rows[i].key, mapping().rows()[i].key);
        if (rows[i].key != "二胡") {
            EXPECT_EQ(rows[i].terms, mapping().rows()[i].terms);
        }
    }
    EXPECT_EQ(rows[rows.size() - 2].key, "唐朝乐队");
    EXPECT_EQ(rows.back().key, "shreddage");
    // Only the Chinese key is a word the segmenter must keep whole.
    EXPECT_FALSE(dictionary.user_words().empty());
}

class UserTermsFile : public ::testing::Test {
protected:
    void SetUp() override { file = test::fresh_folder_for_current_test() + "/custom_terms.json"; }
    QString file;
};

TEST_F(UserTermsFile, NoFileOrAnEmptyObjectAnalysesExactlyAsTheBuiltInTable) {
    const std::vector<std::optional<QByteArray>> files{std::nullopt, "{}", "{\"唐朝乐队\": []}"};
    for (const std::optional<QByteArray>& bytes : files) {
        if (bytes) write_file(file, *bytes);
        const SearchDictionary loaded = load_search_dictionary(file);
        EXPECT_EQ(loaded.dictionary.get(), &builtin_dictionary());
        EXPECT_TRUE(loaded.problem_text.isEmpty());
        for (const QString& query : sample_queries()) {
            expect_same_analysis(analyze_query(query, *loaded.dictionary), analyze_query(query),
                                 query);
        }
    }
}

TEST_F(UserTermsFile, ANewChineseKeyIsFoundWholeAndAsAWordOfALongerQuery) {
    write_file(file, "{\"唐朝乐队\": [\"Tang Dynasty\", \"tang band\"]}");
    const SearchDictionary loaded = load_search_dictionary(file);
    ASSERT_TRUE(loaded.problem_text.isEmpty()) << loaded.problem_text.toStdString();

    const QueryAnalysis whole = analyze_query("唐朝乐队", *loaded.dictionary);
    EXPECT_EQ(whole.exact_phrases, (TextSet{"tang band", "tang dynasty"}));
    EXPECT_EQ(whole.keywords, (QStringList{"唐朝乐队", "tang dynasty", "tang band"}));
    EXPECT_TRUE(analyze_query("唐朝乐队").exact_phrases.empty());

    // Cut whole inside a longer query, so its terms join the keywords.
    const QueryAnalysis longer = analyze_query("唐朝乐队的吉他", *loaded.dictionary);
    EXPECT_TRUE(longer.keywords.contains("唐朝乐队"));
    EXPECT_TRUE(longer.keywords.contains("tang dynasty"));
    EXPECT_TRUE(longer.support_terms.count("tang band"));
    EXPECT_FALSE(analyze_query("唐朝乐队的吉他").keywords.contains("唐朝乐队"));
}

TEST_F(UserTermsFile, AnExtendedKeyGivesItsOwnTermsThenTheUsers) {
    write_file(file, "{\"二胡\": [\"Huqin\", \"erhu\"], \"Shreddage\": [\"Shreddage 3\"]}");
    const SearchDictionary loaded = load_search_dictionary(file);
    QStringList expected = analyze_query("二胡").keywords;
    expected.append("huqin");
    EXPECT_EQ(analyze_query("二胡", *loaded.dictionary).keywords, expected);
    // A Latin key is looked up after lower-casing, as the table's own.
    EXPECT_EQ(analyze_query("SHREDDAGE", *loaded.dictionary).exact_phrases, TextSet{"shreddage 3"});
}

// What the user gives a key that stands for a category counts as that category's terms: a
// query that finds the category by that key (alone or among other words) keeps the files the
// user named, where the category's filter would drop them for lacking its own terms. A key
// of another category (or none) leaves its terms as support terms.
TEST_F(UserTermsFile, TermsOfACategorysKeyPassItsFilterInEveryQueryOfThatKey) {
    write_file(file,
               "{\"吉他\": [\"shreddage\"], \"碎音吉他\": [\"hydra\"], "
               "\"女声\": [\"chorus - women\"], \"唐朝乐队\": [\"tang dynasty\"]}");
    const SearchDictionary loaded = load_search_dictionary(file);
    ASSERT_TRUE(loaded.problem_text.isEmpty()) << loaded.problem_text.toStdString();
    const std::vector<SoundEntry> entries{
        {"Shreddage 3 Hydra", "/L/Impact Soundworks/Shreddage 3 Hydra.nki", "Impact Soundworks"},
        {"Clean Guitar", "/L/Guitars/Clean Guitar.nki", "Guitars"},
        {"Chorus - Women Ah", "/L/Choirs/Chorus - Women Ah.nki", "Choirs"},
        {"Tang Dynasty Theme", "/L/Bands/Tang Dynasty Theme.nki", "Bands"},
    };
    const auto names = [&](const QString& query, const TermDictionary& dictionary) {
        QStringList found;
        const SearchOutcome outcome = rank_entries(analyze_query(query, dictionary), entries);
        for (const auto* list : {&outcome.precise, &outcome.broad}) {
            for (const ScoredResult& r : *list) found << r.name;
        }
        found.sort();
        return found;
    };
    struct Case {
        QString query;
        QStringList with_terms;
        QStringList without;
    };
    const std::vector<Case> cases{
        {"吉他", {"Clean Guitar", "Shreddage 3 Hydra"}, {"Clean Guitar"}},
        {"吉他音色", {"Clean Guitar", "Shreddage 3 Hydra"}, {"Clean Guitar"}},
        {"我要吉他", {"Clean Guitar", "Shreddage 3 Hydra"}, {"Clean Guitar"}},
        {"碎音吉他音色", {"Clean Guitar", "Shreddage 3 Hydra"}, {"Clean Guitar"}},
        {"温暖的女声", {"Chorus - Women Ah"}, {}},
        // 唐朝乐队 stands for no category: its terms do not pass the guitar filter (吉他's do).
        {"唐朝乐队的吉他", {"Clean Guitar", "Shreddage 3 Hydra"}, {"Clean Guitar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(names(c.query, *loaded.dictionary), c.with_terms);
        EXPECT_EQ(names(c.query, builtin_dictionary()), c.without);
    }
    const QueryAnalysis guitar = analyze_query("吉他音色", *loaded.dictionary);
    EXPECT_TRUE(guitar.category_terms.count("shreddage"));
    EXPECT_TRUE(guitar.support_terms.count("shreddage"));
    const QueryAnalysis band = analyze_query("唐朝乐队的吉他", *loaded.dictionary);
    EXPECT_TRUE(band.support_terms.count("tang dynasty"));
    EXPECT_FALSE(band.category_terms.count("tang dynasty"));
}

TEST_F(UserTermsFile, AMalformedFileIsNamedAndTheBuiltInTableIsUsed) {
    write_file(file, "{\"唐朝乐队\": \"tang dynasty\"}");
    const SearchDictionary loaded = load_search_dictionary(file);
    EXPECT_EQ(loaded.dictionary.get(), &builtin_dictionary());
    EXPECT_EQ(loaded.problem_text, custom_terms_problem_text(file, "键“唐朝乐队”的值不是词条数组"));
    EXPECT_TRUE(loaded.problem_text.startsWith("自定义词条文件有误，本次只用内置词典："));
    EXPECT_TRUE(loaded.problem_text.contains(QDir::toNativeSeparators(file)));
    EXPECT_EQ(test::read_file(file), "{\"唐朝乐队\": \"tang dynasty\"}");
}

TEST_F(UserTermsFile, TheProblemOfAFileThatIsNoJsonReadsWithOnePairOfBrackets) {
    ASSERT_TRUE(QDir().mkpath(file));  // a folder in its place cannot be read
    EXPECT_EQ(load_search_dictionary(file).problem_text,
              "自定义词条文件有误，本次只用内置词典：" + QDir::toNativeSeparators(file) +
                  "（无法读取，或不是有效的 JSON：须为 UTF-8 编码）");
}

TEST_F(UserTermsFile, TheCacheReadsTheFileAgainOnlyWhenItChanged) {
    // Each write changes the file's size, so a change is seen even within one tick of the file
    // system's clock.
    SearchDictionaryCache cache;
    const SearchDictionary none = cache.get(file);
    EXPECT_EQ(none.dictionary.get(), &builtin_dictionary());

    write_file(file, "{\"唐朝乐队\": [\"tang dynasty\"]}");
    const SearchDictionary first = cache.get(file);
    ASSERT_NE(first.dictionary->find("唐朝乐队"), nullptr);
    EXPECT_EQ(cache.get(file).dictionary, first.dictionary) << "read again though unchanged";

    write_file(file, "{\"唐朝乐队\": [\"tang dynasty\", \"tang band\"]}");
    EXPECT_EQ(*cache.get(file).dictionary->find("唐朝乐队"),
              (QStringList{"tang dynasty", "tang band"}));

    write_file(file, "{\"唐朝乐队\": [\"tang dynasty\", 7]}");
    const SearchDictionary broken = cache.get(file);
    EXPECT_FALSE(broken.problem_text.isEmpty());
    EXPECT_EQ(broken.dictionary.get(), &builtin_dictionary());

    ASSERT_TRUE(QFile::remove(file));
    const SearchDictionary gone = cache.get(file);
    EXPECT_TRUE(gone.problem_text.isEmpty());
    EXPECT_EQ(gone.dictionary.get(), &builtin_dictionary());
}

}  // namespace
}  // namespace tembrio
