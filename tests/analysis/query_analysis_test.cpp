#include "search/query_analysis.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt texts.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tembrio {
namespace {

TextSet set_of(std::initializer_list<const char*> texts) {
    TextSet out;
    for (const char* t : texts) out.insert(QString::fromUtf8(t));
    return out;
}

TextSet unite(TextSet a, const TextSet& b) {
    a.insert(b.begin(), b.end());
    return a;
}

QStringList list_of(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out.append(QString::fromUtf8(t));
    return out;
}

// The term sets of the categories, written out as the category table has them.
const TextSet STRINGS_TERMS = set_of(
    {"cello", "contrabass", "legato strings", "string ensemble", "strings", "viola", "violin"});
const TextSet VOICE_TERMS =
    set_of({"female vocal", "male vocal", "solo female", "solo male", "vocal", "voice"});
const TextSet CHOIR_TERMS = set_of({"children choir", "choir", "chorus", "church choir"});
const TextSet GUITAR_TERMS =
    set_of({"acoustic guitar", "clean guitar", "distorted guitar", "electric guitar", "guitar"});
const TextSet PIANO_TERMS = set_of({"felt piano", "grand piano", "piano", "upright piano"});
const TextSet DRUMKIT_TERMS =
    set_of({"drum", "drum kit", "drumkit", "drummer", "drums", "session drums", "studio drummer"});
const TextSet WAR_DRUMS_TERMS =
    set_of({"battle drum", "cinematic drums", "epic drums", "taiko", "trailer drums", "war drum"});
const TextSet ETHNIC_TERMS =
    set_of({"chinese", "dizi", "erhu", "ethnic", "guqin", "guzheng", "pipa", "xiao"});
const TextSet SYNTH_TERMS = set_of({"arp", "lead", "pad", "pluck", "synth", "texture"});
const TextSet FX_TERMS = set_of({"boom", "fx", "impact", "riser", "transition", "whoosh"});

// What each search intent adds.
struct IntentSets {
    TextSet exact;
    TextSet support;
    TextSet negative;
};
const IntentSets WARM_STRINGS{
    set_of({"warm strings"}), set_of({"gentle", "legato", "lush", "soft", "sustain", "warm"}),
    set_of({"bass", "choir", "drum", "drum kit", "fx", "guitar", "synth"})};
const IntentSets FEMALE_VOICE{set_of({"female vocal", "solo female"}),
                              set_of({"airy", "alto", "breathy", "female", "soprano"}),
                              set_of({"bass voice", "drum", "guitar", "male vocal", "tenor"})};
const IntentSets MALE_VOICE{set_of({"male vocal", "solo male"}),
                            set_of({"baritone", "bass voice", "male", "tenor"}),
                            set_of({"alto", "drum", "female vocal", "guitar", "soprano"})};
const IntentSets DISTORTED_GUITAR{
    set_of({"distorted guitar", "metal guitar", "rock guitar"}),
    set_of({"crunch", "dirty", "distorted", "high gain", "metal", "rock"}),
    set_of({"acoustic", "classical", "clean", "nylon"})};
const IntentSets WAR_DRUMS{
    set_of({"battle drum", "epic drums", "taiko", "trailer drums", "war drum"}),
    set_of({"battle", "cinematic", "epic", "taiko", "trailer", "war"}),
    set_of({"pop drums", "rock drums", "session drums", "studio drummer"})};
const IntentSets DRUM_KIT{
    set_of({"drum kit", "drumkit", "mixwave", "session drums", "studio drummer"}),
    set_of({"cymbal", "drum", "drummer", "drums", "kick", "kit", "mixwave", "snare", "tom"}),
    set_of({"battle drum", "gong", "marimba", "percussion", "taiko", "timpani", "war drum"})};
const IntentSets GUZHENG{set_of({"guzheng"}), set_of({"chinese", "ethnic", "traditional"}), {}};

// Rows of the term dictionary that the cases reach, as the dictionary fixes them.
const char* const ROW_FEMALE_VOICE[] = {"female vocal", "solo female", "female choir",
                                        "claire",       "freyja",      "voices of passion"};
const char* const ROW_MALE_VOICE[] = {"male vocal", "solo male", "male choir", "wotan", "liberis"};

struct AnalysisCase {
    const char* name;  // test name suffix
    QString query;
    QString normalized_query;
    // The keyword list. When `fixed_keywords` is not -1, only its first `fixed_keywords` items
    // must match in place, and the rest must occur in this order among the later keywords: the
    // words then reach rows whose terms the dictionary chooses freely.
    QStringList keywords;
    TextSet categories;
    TextSet category_terms;
    TextSet exact_phrases;
    TextSet support_terms;
    TextSet negative_terms;
    bool strict_mode = false;
    int fixed_keywords = -1;
    // With free rows: `exact_phrases` and `support_terms` are what must at least be there, and
    // these must not be support terms.
    bool open_exact_phrases = false;
    TextSet never_support = {};
};

std::ostream& operator<<(std::ostream& os, const AnalysisCase& c) { return os << c.name; }

QStringList concat(QStringList a, const QStringList& b) {
    a += b;
    return a;
}

QStringList from_row(const char* const* begin, const char* const* end) {
    QStringList out;
    for (auto it = begin; it != end; ++it) out.append(QString::fromUtf8(*it));
    return out;
}

const QStringList FEMALE_ROW = from_row(std::begin(ROW_FEMALE_VOICE), std::end(ROW_FEMALE_VOICE));
const QStringList MALE_ROW = from_row(std::begin(ROW_MALE_VOICE), std::end(ROW_MALE_VOICE));
const TextSet FEMALE_ROW_SET(FEMALE_ROW.begin(), FEMALE_ROW.end());
const TextSet MALE_ROW_SET(MALE_ROW.begin(), MALE_ROW.end());

// clang-format off
std::vector<AnalysisCase> analysis_cases() {
    std::vector<AnalysisCase> cases;

    // A Latin word that is no key but equals a term of "war_drums".
    cases.push_back({"taiko", "taiko", "taiko", list_of({"taiko"}), set_of({"war_drums"}),
                     WAR_DRUMS_TERMS, {}, {}, {}, false});

    cases.push_back({"female_voice", "女声", "女声", concat(list_of({"女声"}), FEMALE_ROW),
                     set_of({"voice"}), VOICE_TERMS, FEMALE_ROW_SET,
                     unite(FEMALE_VOICE.support,
                           set_of({"female choir", "claire", "freyja", "voices of passion"})),
                     FEMALE_VOICE.negative, true});

    // Detected "drumkit" (trigger 鼓) and "war_drums"; the war-drum intent keeps only the latter.
    cases.push_back({"taiko_drum", "太鼓", "太鼓", list_of({"太鼓", "taiko", "war drum"}),
                     set_of({"war_drums"}), WAR_DRUMS_TERMS, WAR_DRUMS.exact, WAR_DRUMS.support,
                     WAR_DRUMS.negative, true});

    // Alias 1 runs before alias 2; the whole query finds the row 温暖弦乐.
    cases.push_back({"warm_strings_chinese", "温暖的弦乐", "温暖弦乐",
                     list_of({"温暖弦乐", "温暖", "弦乐", "warm", "soft", "gentle", "string",
                              "strings", "string ensemble"}),
                     set_of({"strings"}), STRINGS_TERMS,
                     set_of({"warm strings", "soft strings", "gentle strings"}),
                     unite(WARM_STRINGS.support, set_of({"温暖", "弦乐", "string"})),
                     WARM_STRINGS.negative, true});

    // The English query reaches no intent and no row.
    for (const auto& [name, query] :
         std::vector<std::pair<const char*, QString>>{
             {"warm_strings_spaces", QStringLiteral("  Warm Strings ")},
             {"warm_strings_ideographic_spaces", QStringLiteral("\u3000Warm Strings\u3000\u3000")},
             {"warm_strings_mixed_spaces", QStringLiteral("\t\u3000 Warm Strings \u3000\n")}}) {
        cases.push_back({name, query, "warm strings", list_of({"warm strings", "warm", "strings"}),
                         set_of({"strings"}), STRINGS_TERMS, {}, set_of({"warm"}), {}, false});
    }
    // An inner ideographic space stays in the query but is dropped as a word.
    cases.push_back({"warm_strings_inner_ideographic_space", QStringLiteral("Warm\u3000Strings"),
                     QStringLiteral("warm\u3000strings"),
                     QStringList{QStringLiteral("warm\u3000strings"), "warm", "strings"},
                     set_of({"strings"}), STRINGS_TERMS, {}, set_of({"warm"}), {}, false});

    // The Latin "strings" satisfies the warm-strings trigger.
    cases.push_back({"warm_latin_strings", "温暖 strings", "温暖 strings",
                     list_of({"温暖 strings", "温暖", "strings", "warm", "soft", "gentle"}),
                     set_of({"strings"}), STRINGS_TERMS, WARM_STRINGS.exact,
                     unite(WARM_STRINGS.support, set_of({"温暖"})), WARM_STRINGS.negative, true});

    // The first intent wins: "voice" was detected, the categories become {"strings"}. The
    // support terms were filtered against both detected categories.
    cases.push_back(
        {"warm_strings_before_female_voice", "温暖的弦乐女声", "温暖弦乐女声",
         concat(list_of({"温暖弦乐女声", "温暖", "弦乐", "女声", "warm", "soft", "gentle",
                         "string", "strings", "string ensemble"}),
                FEMALE_ROW),
         set_of({"strings"}), STRINGS_TERMS, WARM_STRINGS.exact,
         unite(WARM_STRINGS.support,
               set_of({"温暖", "弦乐", "女声", "string", "female choir", "claire", "freyja",
                       "voices of passion"})),
         WARM_STRINGS.negative, true});

    // 男生 is an alias source, 女生 is not.
    cases.push_back({"male_colloquial", "男生", "男声", concat(list_of({"男声"}), MALE_ROW),
                     set_of({"voice"}), VOICE_TERMS, MALE_ROW_SET,
                     unite(MALE_VOICE.support, set_of({"male choir", "wotan", "liberis"})),
                     MALE_VOICE.negative, true});
    cases.push_back({"female_colloquial", "女生", "女生",
                     list_of({"女生", "female vocal", "solo female", "soprano", "alto"}),
                     set_of({"voice"}), VOICE_TERMS,
                     set_of({"female vocal", "solo female", "soprano", "alto"}),
                     set_of({"soprano", "alto"}), {}, false});

    // War-drum triggers. The segmenter cuts 战争/史诗/预告片 + 鼓; the rows of those first words
    // are the dictionary's choice. "drum" and "drums" (row 鼓) are terms of the detected
    // "drumkit" and so never support terms, although "drumkit" is dropped by the intent.
    cases.push_back({"war_drum_trigger_war", "战争鼓", "战争鼓",
                     list_of({"战争鼓", "战争", "鼓", "drum", "drums"}), set_of({"war_drums"}),
                     WAR_DRUMS_TERMS,
                     unite(WAR_DRUMS.exact, set_of({"war drum", "battle drum", "taiko",
                                                    "epic percussion", "trailer percussion"})),
                     unite(WAR_DRUMS.support, set_of({"战争", "鼓"})), WAR_DRUMS.negative, true, 3,
                     false, set_of({"drum", "drums"})});
    cases.push_back({"war_drum_trigger_epic", "史诗鼓", "史诗鼓",
                     list_of({"史诗鼓", "史诗", "鼓", "drum", "drums"}), set_of({"war_drums"}),
                     WAR_DRUMS_TERMS, WAR_DRUMS.exact,
                     unite(WAR_DRUMS.support, set_of({"史诗", "鼓"})), WAR_DRUMS.negative, true, 3,
                     false, set_of({"drum", "drums"})});
    cases.push_back({"war_drum_trigger_trailer", "预告片鼓", "预告片鼓",
                     list_of({"预告片鼓", "预告片", "鼓", "drum", "drums"}), set_of({"war_drums"}),
                     WAR_DRUMS_TERMS, WAR_DRUMS.exact,
                     unite(WAR_DRUMS.support, set_of({"预告片", "鼓"})), WAR_DRUMS.negative, true,
                     3, false, set_of({"drum", "drums"})});

    // Drum-kit triggers.
    cases.push_back({"drum_kit_trigger_kit", "鼓组", "鼓组", list_of({"鼓组", "drum kit"}),
                     set_of({"drumkit"}), DRUMKIT_TERMS, DRUM_KIT.exact, DRUM_KIT.support,
                     DRUM_KIT.negative, true});
    cases.push_back({"drum_kit_trigger_pop", "流行鼓", "流行鼓",
                     list_of({"流行鼓", "流行", "鼓", "drum", "drums"}), set_of({"drumkit"}),
                     DRUMKIT_TERMS,
                     unite(DRUM_KIT.exact, set_of({"pop drums", "studio drums", "drum kit",
                                                   "drumkit", "studio drummer", "mixwave"})),
                     unite(DRUM_KIT.support, set_of({"流行", "鼓"})), DRUM_KIT.negative, true});
    // The row 摇滚鼓 ends in library names the dictionary chooses, and the row 摇滚 is free.
    cases.push_back({"drum_kit_trigger_rock", "摇滚鼓", "摇滚鼓",
                     list_of({"摇滚鼓", "摇滚", "鼓", "drum", "drums"}), set_of({"drumkit"}),
                     DRUMKIT_TERMS,
                     unite(DRUM_KIT.exact,
                           set_of({"rock drums", "acoustic drums", "drum kit", "mixwave"})),
                     unite(DRUM_KIT.support, set_of({"摇滚", "鼓"})), DRUM_KIT.negative, true, 3,
                     true});
    cases.push_back({"drum_kit_trigger_bare", "鼓", "鼓", list_of({"鼓", "drum", "drums"}),
                     set_of({"drumkit"}), DRUMKIT_TERMS,
                     unite(DRUM_KIT.exact, set_of({"drum", "drums"})), DRUM_KIT.support,
                     DRUM_KIT.negative, true});

    // The one intent without negative terms.
    cases.push_back({"guzheng", "古筝", "古筝",
                     list_of({"古筝", "guzheng", "chinese zither", "traditional chinese", "ethnic"}),
                     set_of({"ethnic"}), ETHNIC_TERMS,
                     set_of({"guzheng", "chinese zither", "traditional chinese", "ethnic"}),
                     unite(GUZHENG.support, set_of({"chinese zither", "traditional chinese"})), {},
                     true});

    cases.push_back({"distorted_guitar", "失真吉他", "失真吉他",
                     list_of({"失真吉他", "失真", "吉他", "distorted", "dist", "dirty", "crunch",
                              "overdrive", "overdriven", "drive", "driven", "gain", "high gain",
                              "hi gain", "amped", "amp", "saturated", "fuzz", "guitar"}),
                     set_of({"guitar"}), GUITAR_TERMS,
                     set_of({"distorted guitar", "dirty guitar", "rock guitar", "metal guitar",
                             "electric sunburst"}),
                     unite(DISTORTED_GUITAR.support,
                           set_of({"失真", "吉他", "distorted", "dist", "dirty", "crunch",
                                   "overdrive", "overdriven", "drive", "driven", "gain",
                                   "high gain", "hi gain", "amped", "amp", "saturated", "fuzz"})),
                     DISTORTED_GUITAR.negative, true});

    // 温暖 without 弦乐 or strings: no intent; the normalised text is no key.
    cases.push_back({"warm_piano", "温暖的钢琴", "温暖钢琴",
                     list_of({"温暖钢琴", "温暖", "钢琴", "warm", "soft", "gentle", "piano"}),
                     set_of({"piano"}), PIANO_TERMS, {},
                     set_of({"温暖", "钢琴", "warm", "soft", "gentle"}), {}, false});

    // Latin trigger words match inside longer words; terms must equal a keyword as a whole.
    cases.push_back({"keypad", "keypad", "keypad", list_of({"keypad"}), set_of({"synth"}),
                     SYNTH_TERMS, {}, {}, {}, false});
    cases.push_back(
        {"cellos", "cellos", "cellos", list_of({"cellos"}), {}, {}, {}, {}, {}, false});

    // A key only as a whole query; its words reach no row.
    cases.push_back({"hip_hop", "hip hop", "hip hop", list_of({"hip hop", "hip", "hop"}), {}, {},
                     set_of({"hip hop", "trap", "boom bap"}), set_of({"hip", "hop"}), {}, false});

    // The full-width comma is a word of its own.
    cases.push_back(
        {"female_voice_comma_warm", "女声，温暖", "女声，温暖",
         concat(concat(list_of({"女声，温暖", "女声", "，", "温暖"}), FEMALE_ROW),
                list_of({"warm", "soft", "gentle"})),
         set_of({"voice"}), VOICE_TERMS, FEMALE_VOICE.exact,
         unite(FEMALE_VOICE.support,
               set_of({"女声", "，", "温暖", "female choir", "claire", "freyja", "voices of passion",
                       "warm", "soft", "gentle"})),
         FEMALE_VOICE.negative, true});

    // Alias 2 forms the source of alias 1, which is not applied again; build_keywords
    // normalises once more, so its first keyword differs from the normalised query.
    cases.push_back({"alias_formed_source", "暖的的", "温暖的",
                     list_of({"温暖", "warm", "soft", "gentle"}), {}, {},
                     set_of({"warm", "soft", "gentle"}),
                     set_of({"温暖", "warm", "soft", "gentle"}), {}, false});

    // Categories found through keywords only by a row's terms, and the fx category.
    cases.push_back({"choir", "合唱", "合唱", list_of({"合唱", "choir", "chorus"}),
                     set_of({"choir"}), CHOIR_TERMS, set_of({"choir", "chorus"}), {}, {}, false});
    cases.push_back({"low_impact", "低频冲击", "低频冲击",
                     list_of({"低频冲击", "低频", "冲击", "impact", "hit"}), set_of({"fx"}),
                     FX_TERMS, set_of({"boom", "sub hit", "impact"}),
                     set_of({"低频", "冲击", "hit"}), {}, false});
    // The male-voice intent replaces the detected "choir".
    cases.push_back({"male_choir_colloquial", "男生合唱", "男声合唱",
                     concat(concat(list_of({"男声合唱", "男声", "合唱"}), MALE_ROW),
                            list_of({"choir", "chorus"})),
                     set_of({"voice"}), VOICE_TERMS, MALE_VOICE.exact,
                     unite(MALE_VOICE.support, set_of({"男声", "合唱", "male choir", "wotan",
                                                       "liberis"})),
                     MALE_VOICE.negative, true});

    // Nothing to analyse.
    cases.push_back({"empty", "", "", {}, {}, {}, {}, {}, {}, false});
    cases.push_back({"white_space_only", " \t\u3000\u3000 ", "", {}, {}, {}, {}, {}, {}, false});
    cases.push_back({"null_text", QString(), "", {}, {}, {}, {}, {}, {}, false});
    return cases;
}
// clang-format on

bool is_ordered_subsequence(const QStringList& part, const QStringList& whole) {
    qsizetype at = 0;
    for (const QString& text : part) {
        while (at < whole.size() && whole[at] != text) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

bool includes(const TextSet& whole, const TextSet& part) {
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end(), CodePointLess{});
}

class AnalyzeQuery : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(AnalyzeQuery, GivesTheRecord) {
    const AnalysisCase& c = GetParam();
    const QueryAnalysis a = analyze_query(c.query);

    EXPECT_EQ(a.normalized_query, c.normalized_query);
    if (c.fixed_keywords < 0) {
        EXPECT_EQ(a.keywords, c.keywords);
    } else {
        ASSERT_GE(a.keywords.size(), c.fixed_keywords) << a.keywords.join(u'|').toStdString();
        EXPECT_EQ(a.keywords.mid(0, c.fixed_keywords), c.keywords.mid(0, c.fixed_keywords));
        EXPECT_TRUE(is_ordered_subsequence(c.keywords.mid(c.fixed_keywords),
                                           a.keywords.mid(c.fixed_keywords)))
            << a.keywords.join(u'|').toStdString();
    }
    EXPECT_EQ(a.categories, c.categories);
    EXPECT_EQ(a.category_terms, c.category_terms);
    if (c.open_exact_phrases) {
        EXPECT_TRUE(includes(a.exact_phrases, c.exact_phrases));
    } else {
        EXPECT_EQ(a.exact_phrases, c.exact_phrases);
    }
    if (c.fixed_keywords < 0) {
        EXPECT_EQ(a.support_terms, c.support_terms);
    } else {
        EXPECT_TRUE(includes(a.support_terms, c.support_terms));
        for (const QString& term : c.never_support) {
            EXPECT_EQ(a.support_terms.count(term), 0u) << term.toStdString();
        }
    }
    EXPECT_EQ(a.negative_terms, c.negative_terms);
    EXPECT_EQ(a.strict_mode, c.strict_mode);

    // The record's general form: no empty or repeated keyword, everything lower case.
    QStringList seen;
    for (const QString& keyword : a.keywords) {
        EXPECT_FALSE(keyword.isEmpty());
        EXPECT_FALSE(seen.contains(keyword)) << keyword.toStdString();
        EXPECT_EQ(keyword, keyword.toLower());
        seen.append(keyword);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyzeQuery, ::testing::ValuesIn(analysis_cases()),
                         [](const ::testing::TestParamInfo<AnalysisCase>& info) {
                             return std::string(info.param.name);
                         });

struct NormalizeCase {
    QString text;
    QString expected;
};

TEST(NormalizeQuery, AppliesAliasesInOrderOnce) {
    const std::vector<NormalizeCase> cases = {
        {"女孩子声音", "女声"},
        {"男生合唱", "男声合唱"},
        {"暖的钢琴", "温暖钢琴"},
        // Alias 1 before alias 2, so no 温温暖弦乐.
        {"温暖的弦乐", "温暖弦乐"},
        // Alias 2 forms 温暖的, which alias 1 (already applied) leaves standing.
        {"暖的的", "温暖的"},
        // Alias 1 does not search the text it inserted (温暖 + 的 forms its source again);
        // alias 2 then replaces 暖的 in what alias 1 left.
        {"温暖的的", "温温暖"},
        // Every occurrence, left to right.
        {"男生和男生", "男声和男声"},
        {"女性人声女性声音", "女声女声"},
        {"男性人声", "男声"},
        {"独男人声", "独男声"},
        {"女生", "女生"},
        {"  Warm Strings\u3000", "warm strings"},
        // Unicode lower-casing, not ASCII only; inner white space stays.
        {"\u3000ÄRGER  Lofi ", "ärger  lofi"},
        {"\u3000 \t", ""},
        {"", ""},
        // Full-width letters and digits become ASCII; full-width punctuation stays.
        {"\uFF30\uFF41\uFF44", "pad"},
        {"\uFF34\uFF32\uFF18\uFF10\uFF18\u3000", "tr808"},
        {"女声\uFF0C\uFF37\uFF41\uFF52\uFF4D", "女声\uFF0Cwarm"},
    };
    for (const NormalizeCase& c : cases) {
        EXPECT_EQ(normalize_query(c.text), c.expected) << c.text.toStdString();
    }
    EXPECT_EQ(normalize_query(QString()), QString());
}

TEST(AnalyzeQuery, NineNavigationPresetsSearchStrictly) {
    // Preset -> the category its intent sets; presets not listed reach no intent.
    const std::vector<std::pair<QString, QString>> strict = {
        {"温暖的弦乐", "strings"}, {"失真吉他", "guitar"},  {"鼓组", "drumkit"},
        {"流行鼓", "drumkit"},     {"战争鼓", "war_drums"}, {"太鼓", "war_drums"},
        {"女声", "voice"},         {"男声", "voice"},       {"古筝", "ethnic"}};
    const QStringList others =
        list_of({"明亮的钢琴", "温暖的钢琴", "电影钢琴", "氛围钢琴",   "史诗弦乐", "短弦",
                 "长弦",       "史诗铜管",   "电影铜管", "柔和的木管", "中国笛子", "清音吉他",
                 "原声吉他",   "史诗合唱",   "古琴",     "琵琶",       "二胡",     "合成铺底",
                 "合成主音",   "梦幻合成器", "转场音效", "低频冲击",   "科幻音效"});
    for (const auto& [preset, category] : strict) {
        const QueryAnalysis a = analyze_query(preset);
        EXPECT_TRUE(a.strict_mode) << preset.toStdString();
        EXPECT_EQ(a.categories, TextSet{category}) << preset.toStdString();
    }
    for (const QString& preset : others) {
        const QueryAnalysis a = analyze_query(preset);
        EXPECT_FALSE(a.strict_mode) << preset.toStdString();
        EXPECT_TRUE(a.negative_terms.empty()) << preset.toStdString();
    }
}

TEST(BuildKeywords, NormalisesItsArgumentAndListsRowsPerWord) {
    // Raw text: normalised first; the words 温暖 and 弦乐 each bring their row, in word order.
    EXPECT_EQ(build_keywords(QStringLiteral(" 温暖的弦乐 ")),
              list_of({"温暖弦乐", "温暖", "弦乐", "warm", "soft", "gentle", "string", "strings",
                       "string ensemble"}));
    // A repeated word is looked up each time but listed once; the white space item is dropped.
    EXPECT_EQ(build_keywords(QStringLiteral("Lofi lofi")), list_of({"lofi lofi", "lofi", "lo-fi"}));
    EXPECT_TRUE(build_keywords(QStringLiteral("\u3000")).isEmpty());
}

TEST(CategoryTermMap, HoldsTheTenCategoriesInTableOrder) {
    const std::vector<CategoryTerms>& map = get_category_term_map();
    QStringList names;
    for (const CategoryTerms& c : map) names.append(c.name);
    EXPECT_EQ(names, list_of({"strings", "voice", "choir", "guitar", "piano", "drumkit",
                              "war_drums", "ethnic", "synth", "fx"}));
    const std::vector<TextSet> terms = {STRINGS_TERMS, VOICE_TERMS,   CHOIR_TERMS,     GUITAR_TERMS,
                                        PIANO_TERMS,   DRUMKIT_TERMS, WAR_DRUMS_TERMS, ETHNIC_TERMS,
                                        SYNTH_TERMS,   FX_TERMS};
    ASSERT_EQ(map.size(), terms.size());
    for (size_t i = 0; i < map.size(); ++i) EXPECT_EQ(map[i].terms, terms[i]) << i;
    EXPECT_EQ(&get_category_term_map(), &map);
}

struct DetectCase {
    QString normalized_query;
    QStringList keywords;
    TextSet expected;
};

TEST(DetectCategories, TermsAsWholeKeywordsTriggersAsSubstrings) {
    const std::vector<DetectCase> cases = {
        // A keyword must equal a term; containing one is not enough.
        {"x", list_of({"cellos", "pianos", "drumkits"}), {}},
        {"x", list_of({"cello"}), set_of({"strings"})},
        {"x", list_of({"studio drummer", "chorus"}), set_of({"drumkit", "choir"})},
        // Trigger words are tested in the query only, never in the keywords.
        {"x", list_of({"弦乐"}), {}},
        {"sfx riser", {}, set_of({"fx"})},
        {"sunrisers", {}, set_of({"fx"})},
        {"leadership", {}, set_of({"synth"})},
        {"plucked", {}, set_of({"synth"})},
        {"一把电吉他", {}, set_of({"guitar"})},
        {"管风琴和合唱", {}, set_of({"piano", "choir"})},
        {"中国风战鼓", {}, set_of({"ethnic", "war_drums", "drumkit"})},
        {"男人声", {}, set_of({"voice"})},
        {"", {}, {}},
    };
    for (const DetectCase& c : cases) {
        EXPECT_EQ(detect_categories(c.normalized_query, c.keywords), c.expected)
            << c.normalized_query.toStdString() << " / " << c.keywords.join(u'|').toStdString();
    }
}

}  // namespace
}  // namespace tembrio
