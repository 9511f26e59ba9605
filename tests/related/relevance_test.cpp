#include "search/relevance.h"

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <random>

#include "messages/relevance_texts.h"
#include "related_fixture.h"
#include "search/ranked_union.h"
#include "search/related_results.h"
#include "tests/support/printers.h"

namespace tembrio {
namespace {

// The analyses a search of `query` ranks by, and the model's reading of them.
struct Query {
    QueryAnalysis ordinary;
    QueryAnalysis extended;
    std::unique_ptr<RelevanceQuery> relevance;
};

Query query_for(const char* text, const RelevanceModel& model = relevance_model(),
                std::vector<ExtraFeature> extra = {}) {
    Query q;
    const QString query = QString::fromUtf8(text);
    q.ordinary = analyze_query(query);
    q.extended = extended_analysis_for(query, builtin_dictionary());
    q.relevance = std::make_unique<RelevanceQuery>(q.ordinary, q.extended,
                                                   *extended_dictionary_for(builtin_dictionary()),
                                                   model, std::move(extra));
    return q;
}

ScoredResult hit(const char* name, const char* library, const char* folder = "Instruments",
                 int score = 50) {
    ScoredResult h;
    h.name = QString::fromUtf8(name);
    h.library = QString::fromUtf8(library);
    h.path = QStringLiteral("D:\\Libraries\\") + h.library + QLatin1Char('\\') +
             QString::fromUtf8(folder) + QLatin1Char('\\') + h.name + QStringLiteral(".nki");
    h.score = score;
    return h;
}

std::string shown(const QStringList& texts) {
    return texts.join(QStringLiteral(" | ")).toStdString();
}

double value(const RelevanceFeatures& f, Feature feature) { return f.values[std::size_t(feature)]; }

// What the features say of hits that the users met: each row a hit for a query, with
// the features that must be on (1) or off (0).
TEST(RelevanceFeatures, TellWhereTheQuerysTermsStand) {
    using F = Feature;
    const struct {
        const char* query;
        const char* name;
        const char* library;
        const char* folder;
        std::vector<std::pair<F, double>> expected;
    } cases[] = {
        // The library names the instrument; the patch is another one.
        {"古筝",
         "Guqin Soft",
         "Ethnic Guzheng",
         "Instruments",
         {{F::phrase_in_name, 0}, {F::terms_in_library, 1}, {F::name_conflict, 0}}},
        {"古筝",
         "Guzheng Soft",
         "Ethnic Guzheng",
         "Instruments",
         {{F::phrase_in_name, 1}, {F::only_library_or_folder, 0}}},
        // Only the library and a folder hold the query's term.
        {"古筝",
         "Soft Plucks",
         "Ethnic Guzheng",
         "Guzheng",
         {{F::only_library_or_folder, 1},
          {F::terms_in_folder, 1},
          {F::terms_in_library, 1},
          {F::phrase_in_name, 0}}},
        // A folder that is the library's own is no evidence of its own.
        {"古筝",
         "Soft Plucks",
         "Ethnic Guzheng",
         "Patches",
         {{F::terms_in_folder, 0}, {F::terms_in_library, 1}}},
        // Woodwinds named by a voice register, and a bass for a guitar query.
        {"女声",
         "Claire Alto Flute Virtuoso",
         "Claire Woodwinds",
         "Instruments",
         {{F::name_conflict, 1}, {F::phrase_in_name, 1}}},
        {"女声",
         "Requiem Women Sustains",
         "Requiem Pro",
         "Instruments",
         {{F::name_conflict, 0}, {F::extended_in_name, 1}, {F::family_in_name, 1}}},
        {"失真吉他",
         "Electric Bass Finger",
         "Guitar Sessions",
         "Instruments",
         {{F::name_conflict, 1}}},
        {"失真吉他",
         "Strat Distorted Sustain",
         "Guitar Sessions",
         "Instruments",
         {{F::name_conflict, 0}, {F::phrase_in_name, 0}}},
        {"弦乐", "12 String Guitar", "Guitar Sessions", "Instruments", {{F::name_conflict, 1}}},
        // A longer word of the query's own family covers the other family's word.
        {"男声", "Choir Basses Oo", "Requiem Pro", "Instruments", {{F::name_conflict, 0}}},
        // Two words: both in the name, or one.
        {"温暖的大提琴",
         "Cello Legato Warm",
         "Solo Cello",
         "Instruments",
         {{F::coverage, 1}, {F::name_coverage, 1}, {F::name_covers_all, 1}}},
        {"温暖的大提琴",
         "Cello Spiccato",
         "Solo Cello",
         "Instruments",
         {{F::coverage, 0.5}, {F::name_covers_all, 0}}},
        // The table read backwards reaches a Chinese name.
        {"erhu", "二胡 长音", "中国民乐", "二胡", {{F::category_in_name, 1}, {F::coverage, 1}}},
        // A drum kit's word inside a war drum's longer word is the war drum's: no evidence for
        // the kit, and a word of another family.
        {"鼓组",
         "Cinematic Toms Ensemble",
         "Cinematic Percussion",
         "Instruments",
         {{F::name_conflict, 1}, {F::phrase_in_name, 0}, {F::category_in_name, 0}}},
        {"鼓组",
         "Haake Kit - Toms",
         "Mixwave Tomas Haake",
         "Instruments",
         {{F::name_conflict, 0}, {F::phrase_in_name, 1}}},
        // "drum" and "drums" are any drum's words: a war-drum query does not make the kit's.
        {"战争鼓",
         "Drum Kit Rock",
         "Trailer Drums Ensemble",
         "Instruments",
         {{F::name_conflict, 1}}},
        {"流行鼓",
         "Big Drums Ensemble",
         "True Strike",
         "Instruments",
         {{F::name_conflict, 1}, {F::category_in_name, 0}}},
        // The word that says how it sounds, beside the instrument's word, in the name.
        {"钢琴 柔和",
         "Upright Soft Felt",
         "Upright Piano Vintage",
         "Instruments",
         {{F::modifier_in_name, 1}}},
        {"钢琴 柔和",
         "Grand Piano Bright",
         "Felt Piano Collection",
         "Instruments",
         {{F::modifier_in_name, 0}, {F::name_coverage, 0.5}}},
        {"epic drums",
         "Epic Drums Ensemble Low",
         "Epic Drums Ensemble",
         "Instruments",
         {{F::modifier_in_name, 1}}},
        // One word only: nothing there is a modifier.
        {"古筝", "Guzheng Soft", "Ethnic Guzheng", "Instruments", {{F::modifier_in_name, 0}}},
        // The words in the other order, or the English term of a key, ask for that key: its
        // row's terms are phrases ("柔和的钢琴": una corda; "明亮的钢琴": fazioli).
        {"钢琴 柔和",
         "Una Corda - Felt",
         "Una Corda",
         "Instruments",
         {{F::phrase_in_name, 1}, {F::name_coverage, 1}}},
        {"bright piano",
         "Fazioli F278",
         "Concert Grand Collection",
         "Instruments",
         {{F::phrase_in_name, 1}}},
        {"钢琴 明亮", "Una Corda - Felt", "Una Corda", "Instruments", {{F::phrase_in_name, 0}}},
        // Another instrument of the family the query names one member of.
        {"大提琴 温暖",
         "Adagio Violins - Legato Warm",
         "Adagio Violins",
         "Instruments",
         {{F::name_sibling, 1}, {F::modifier_in_name, 1}, {F::name_conflict, 0}}},
        {"大提琴 温暖",
         "Cello Legato Warm",
         "Solo Cello",
         "Instruments",
         {{F::name_sibling, 0}, {F::modifier_in_name, 1}}},
        {"古筝", "Guqin Soft", "Ethnic Guzheng", "Instruments", {{F::name_sibling, 1}}},
        {"guzheng", "Guqin Soft", "Ethnic Guzheng", "Instruments", {{F::name_sibling, 1}}},
        // A word two members share names neither; the family's own key names no member.
        {"古筝", "Chinese Zither Plucks", "Silk Road", "Instruments", {{F::name_sibling, 0}}},
        {"弦乐", "Violins Legato", "Session Strings", "Instruments", {{F::name_sibling, 0}}},
        // The table's row of 长弦 asks for long notes ("legato strings"): "legato" alone is that
        // evidence and matches the query; a short articulation is the other kind.
        {"长弦",
         "TSS Violins 1 Legato",
         "Tokyo Scoring Strings",
         "Instruments",
         {{F::articulation_asked, 1}, {F::articulation_contrary, 0}, {F::coverage, 1}}},
        {"长弦",
         "Violins 1 - Spiccato",
         "Spitfire Chamber Strings",
         "Ensemble",
         {{F::articulation_asked, 0}, {F::articulation_contrary, 1}, {F::short_in_name, 0}}},
        {"短弦",
         "Violas Pizzicato",
         "Berlin Strings",
         "Instruments",
         {{F::articulation_asked, 1}, {F::articulation_contrary, 0}}},
        // A sound asked for without notes ("柔和" beside 木管): the name's notes are told apart.
        {"木管 柔和",
         "Claire Oboe - Staccato",
         "Claire Oboe",
         "Instruments",
         {{F::short_in_name, 1}, {F::long_in_name, 0}, {F::articulation_contrary, 0}}},
        {"柔和的木管",
         "Bassoons a3 Long",
         "Spitfire Symphonic Woodwinds",
         "Ensemble",
         {{F::long_in_name, 1}, {F::short_in_name, 0}, {F::section_in_name, 1}}},
        // No sound asked for ("木管" alone), or an instrument whose notes the model does not
        // read (a guitar's "Sustain", an erhu's "Legato"): no articulation feature.
        {"木管",
         "Claire Oboe - Staccato",
         "Claire Oboe",
         "Instruments",
         {{F::short_in_name, 0}, {F::articulation_contrary, 0}}},
        {"原声吉他",
         "Strat Distorted Sustain",
         "Guitar Sessions",
         "Instruments",
         {{F::long_in_name, 0}, {F::articulation_asked, 0}}},
        {"二胡", "Erhu Legato", "Ethno World 6", "Asia", {{F::long_in_name, 0}}},
        // A note word counts only where a word starts: "Prolonged" holds no "long".
        {"长弦", "Cellos Prolonged", "Strings", "Instruments", {{F::articulation_asked, 0}}},
        // An English word stands for the other terms of the key it is a term of ("warm" of
        // 温暖: "mellow"), as that key would.
        {"warm pad",
         "Mellow Pad Slow",
         "Synth Collection",
         "Instruments",
         {{F::modifier_in_name, 1}, {F::name_covers_all, 1}}},
        {"warm pad", "Dark Pad", "Synth Collection", "Instruments", {{F::modifier_in_name, 0}}},
        // One player or a section.
        {"女声", "Requiem Solo Soprano", "Requiem Pro", "Instruments", {{F::section_in_name, 0}}},
        {"史诗铜管",
         "Horns a4 Marcato",
         "Spitfire Symphonic Brass",
         "Horns",
         {{F::section_in_name, 1}, {F::articulation_asked, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.name);
        const Query q = query_for(c.query);
        const ScoredResult h = hit(c.name, c.library, c.folder);
        const RelevanceFeatures f = q.relevance->features({&h, ResultList::precise}, 50);
        for (const auto& [feature, expected] : c.expected) {
            EXPECT_DOUBLE_EQ(value(f, feature), expected) << feature_name(feature).toStdString();
        }
    }
}

TEST(RelevanceFeatures, ListAndScoreAreTheHitsOwn) {
    const Query q = query_for("古筝");
    const ScoredResult h = hit("Guzheng Soft", "Ethnic Guzheng", "Instruments", 30);
    const RelevanceFeatures related = q.relevance->features({&h, ResultList::related}, 120);
    EXPECT_EQ(value(related, Feature::list_related), 1);
    EXPECT_EQ(value(related, Feature::list_broad), 0);
    EXPECT_DOUBLE_EQ(value(related, Feature::score_share), 0.25);
    const RelevanceFeatures broad = q.relevance->features({&h, ResultList::broad}, 30);
    EXPECT_EQ(value(broad, Feature::list_broad), 1);
    EXPECT_DOUBLE_EQ(value(broad, Feature::score_share), 1.0);
}

TEST(RelevanceFeatures, MetadataTermsCountAsTheFilesOwn) {
    const Query q = query_for("古筝");
    ScoredResult h = hit("Soft Plucks", "Ethnic Guzheng");
    h.matched_metadata = {QStringLiteral("guzheng")};
    const RelevanceFeatures f = q.relevance->features({&h, ResultList::precise}, 50);
    EXPECT_EQ(value(f, Feature::metadata_match), 1);
    EXPECT_EQ(value(f, Feature::only_library_or_folder), 0);
}

// The reasons a tooltip shows, in the user's words, strongest first.
TEST(RelevanceReasons, NameWhatCountsMostInUserWords) {
    const struct {
        const char* query;
        const char* name;
        const char* library;
        const char* folder;
        QStringList must_hold;
    } cases[] = {
        {"古筝", "Guzheng Soft", "Ethnic Guzheng", "Instruments", {"名称含 guzheng"}},
        {"古筝", "Soft Plucks", "Ethnic Guzheng", "Instruments", {"只有库名匹配"}},
        {"古筝", "Soft Plucks", "Plucked", "Guzheng", {"只有文件夹匹配"}},
        {"女声",
         "Claire Alto Flute Virtuoso",
         "Claire Woodwinds",
         "Instruments",
         {"名称含其他乐器：alto flute", "名称含 claire"}},
        {"失真吉他",
         "Electric Bass Finger",
         "Rock Guitar Sessions",
         "Instruments",
         {"名称含其他乐器：electric bass"}},
        {"钢琴 柔和",
         "Upright Soft Felt",
         "Upright Vintage",
         "Instruments",
         {"名称含 soft（柔和）"}},
        {"大提琴 温暖",
         "Adagio Violins - Legato Warm",
         "Adagio Violins",
         "Instruments",
         {"名称含其他乐器：violins"}},
        {"鼓组",
         "Cinematic Toms Ensemble",
         "Cinematic Percussion",
         "Instruments",
         {"名称含其他乐器：toms ensemble"}},
        {"长弦",
         "Violins 1 - Spiccato",
         "Spitfire Chamber Strings",
         "Ensemble",
         {"名称含短音奏法：spiccato"}},
        {"木管 柔和",
         "Flutes a3 Long",
         "Spitfire Symphonic Woodwinds",
         "Ensemble",
         {"名称含长音奏法：long"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.name);
        const Query q = query_for(c.query);
        const ScoredResult h = hit(c.name, c.library, c.folder);
        const RelevanceCandidate candidate{&h, ResultList::precise};
        const RelevanceFeatures f = q.relevance->features(candidate, 50);
        const std::vector<RelevanceReason> reasons = q.relevance->reasons(candidate, f);
        ASSERT_LE(reasons.size(), 3u);
        QStringList texts;
        for (const RelevanceReason& r : reasons) texts.append(relevance_reason_text(r));
        for (const QString& text : c.must_hold) EXPECT_TRUE(texts.contains(text)) << shown(texts);
        for (std::size_t i = 1; i < reasons.size(); ++i) {
            EXPECT_GE(std::abs(reasons[i - 1].contribution), std::abs(reasons[i].contribution));
        }
    }
}

// A word that is the query category's and another member's is told as the other instrument only.
TEST(RelevanceReasons, AnotherMembersWordIsNotTheQuerysTerm) {
    const Query q = query_for("古筝");
    const ScoredResult h = hit("Guqin Soft", "Ethnic Guzheng");
    const RelevanceCandidate candidate{&h, ResultList::precise};
    QStringList texts;
    for (const RelevanceReason& r :
         q.relevance->reasons(candidate, q.relevance->features(candidate, 50)))
        texts.append(relevance_reason_text(r));
    EXPECT_TRUE(texts.contains(QStringLiteral("名称含其他乐器：guqin"))) << shown(texts);
    EXPECT_FALSE(texts.contains(QStringLiteral("名称含 guqin"))) << shown(texts);
}

TEST(RelevanceReasons, TextsOfEveryKind) {
    using K = RelevanceReason::Kind;
    const struct {
        RelevanceReason reason;
        const char* text;
    } cases[] = {
        {{K::term_in_name, QStringLiteral("guzheng")}, "名称含 guzheng"},
        {{K::other_instrument, QStringLiteral("flute")}, "名称含其他乐器：flute"},
        {{K::only_library, {}}, "只有库名匹配"},
        {{K::only_folder, {}}, "只有文件夹匹配"},
        {{K::only_library_folder, {}}, "只有库名和文件夹匹配"},
        {{K::term_in_library, QStringLiteral("chinese")}, "库名含 chinese"},
        {{K::term_in_folder, QStringLiteral("古筝")}, "文件夹含 古筝"},
        {{K::words_covered, {}, 2, 2}, "查询的 2 个词都命中"},
        {{K::words_covered, {}, 1, 3}, "只命中查询的 1/3 个词"},
        {{K::negative_in_name, QStringLiteral("clean")}, "名称含排除词 clean"},
        {{K::metadata, QStringLiteral("erhu")}, "音色信息含 erhu"},
        {{K::modifier_in_name, QStringLiteral("soft"), 0, 0, 0, QStringLiteral("柔和")},
         "名称含 soft（柔和）"},
        {{K::modifier_in_name, QStringLiteral("soft"), 0, 0, 0, QStringLiteral("soft")},
         "名称含 soft"},
        {{K::short_notes, QStringLiteral("staccato")}, "名称含短音奏法：staccato"},
        {{K::long_notes, QStringLiteral("legato")}, "名称含长音奏法：legato"},
        {{K::section, QStringLiteral("a4")}, "名称含声部：a4"},
        {{K::from_broad, {}}, "来自其他结果"},
        {{K::from_related, {}}, "来自更多相关结果"},
        {{K::score, {}, 42}, "得分 42"},
        {{K::extra, QStringLiteral("percussive")}, "percussive"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relevance_reason_text(c.reason), QString::fromUtf8(c.text));
    RelevanceReason name{K::term_in_name, QStringLiteral("guzheng")};
    RelevanceReason library{K::only_library, {}};
    EXPECT_EQ(relevance_line(0.8666, {name, library}),
              QStringLiteral("相关度：0.87（名称含 guzheng，只有库名匹配）"));
    EXPECT_EQ(relevance_line(0.5, {}), QStringLiteral("相关度：0.50"));
    EXPECT_EQ(result_list_mark(ResultList::precise), QStringLiteral("精准"));
    EXPECT_EQ(result_list_mark(ResultList::broad), QStringLiteral("其他"));
    EXPECT_EQ(result_list_mark(ResultList::related), QStringLiteral("相关"));
}

// The cases, ranked by the built-in model over the lists as the search makes them.
TEST(RankByRelevance, PutsWhatTheUserMeantFirst) {
    std::vector<SoundEntry> entries;
    auto add = [&](const char* name, const char* library) {
        const ScoredResult h = hit(name, library);
        entries.push_back({h.name, h.path, h.library});
    };
    add("Guqin Soft", "Ethnic Guzheng");
    add("Guzheng Soft", "Ethnic Guzheng");
    add("Claire Alto Flute Virtuoso", "Claire Woodwinds");
    add("Requiem Women Sustains", "Requiem Pro");
    add("Electric Bass Finger", "Rock Guitar Sessions");
    add("Strat Distorted Sustain", "Rock Guitar Sessions");
    add("Modern Kit", "Abbey Road Modern Drummer");
    add("Cinematic Toms Ensemble", "Cinematic Percussion");
    add("Upright Soft Felt", "Upright Piano Vintage");
    add("Grand Piano Bright", "Felt Piano Collection");
    add("Cello Legato Warm", "Solo Cello");
    add("Adagio Violins - Legato Warm", "Adagio Violins");
    add("Violins 1 Legato", "Tokyo Scoring Strings");
    add("Violins 1 Spiccato", "Tokyo Scoring Strings");
    add("Oboe 1 Legato", "Berlin Woodwinds");
    add("Oboe 1 Staccato", "Berlin Woodwinds");
    const struct {
        const char* query;
        const char* before;
        const char* after;
    } cases[] = {
        {"古筝", "Guzheng Soft", "Guqin Soft"},
        {"女声", "Requiem Women Sustains", "Claire Alto Flute Virtuoso"},
        {"失真吉他", "Strat Distorted Sustain", "Electric Bass Finger"},
        {"鼓组", "Modern Kit", "Cinematic Toms Ensemble"},
        {"钢琴 柔和", "Upright Soft Felt", "Grand Piano Bright"},
        {"大提琴 温暖", "Cello Legato Warm", "Adagio Violins - Legato Warm"},
        {"长弦", "Violins 1 Legato", "Violins 1 Spiccato"},
        {"木管 柔和", "Oboe 1 Legato", "Oboe 1 Staccato"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Query q = query_for(c.query);
        const auto outcome = std::make_shared<SearchOutcome>(rank_entries(q.ordinary, entries));
        const SearchOutcome extended = rank_entries(q.extended, entries);
        const auto related = std::make_shared<std::vector<RelatedResult>>(
            related_results(q.ordinary, *outcome, extended));
        const auto ranking = rank_lists(outcome, related, q.ordinary, q.extended,
                                        *extended_dictionary_for(builtin_dictionary()));
        QStringList names;
        for (const RankedHit& r : ranking->hits) names.append(r.hit->name);
        ASSERT_TRUE(names.contains(QString::fromUtf8(c.before))) << shown(names);
        ASSERT_TRUE(names.contains(QString::fromUtf8(c.after))) << shown(names);
        EXPECT_LT(names.indexOf(QString::fromUtf8(c.before)),
                  names.indexOf(QString::fromUtf8(c.after)))
            << shown(names);
    }
}

// Ranking lists already grouped gives the ranking of the lists themselves, its related rows
// pointing at the grouped third list's own hits (not a copy of them) with their extended
// terms; without a third list, none.
TEST(RankByRelevance, GroupedListsRankAsTheListsAndShareTheThirdListsHits) {
    std::vector<SoundEntry> entries;
    for (const char* name : {"Guzheng Soft", "Guqin Soft", "Pipa Lead", "Chinese Zither",
                             "Zheng Rolls", "Erhu Solo", "Yangqin Hammered"}) {
        const ScoredResult h = hit(name, "Silk Road");
        entries.push_back({h.name, h.path, h.library});
    }
    std::size_t related_seen = 0;
    for (const char* text : {"古筝", "二胡", "民族弹拨"}) {
        SCOPED_TRACE(text);
        const Query q = query_for(text);
        const auto outcome = std::make_shared<SearchOutcome>(rank_entries(q.ordinary, entries));
        const auto related = std::make_shared<std::vector<RelatedResult>>(
            related_results(q.ordinary, *outcome, rank_entries(q.extended, entries)));
        const TermDictionary& extended = *extended_dictionary_for(builtin_dictionary());
        const auto copied = rank_lists(outcome, related, q.ordinary, q.extended, extended);
        const GroupedOutcome grouped = group_outcome(outcome, related);
        const auto shared = rank_lists(outcome, grouped.related, q.ordinary, q.extended, extended);
        ASSERT_EQ(shared->hits.size(), copied->hits.size());
        std::size_t related_rows = 0;
        for (std::size_t i = 0; i < shared->hits.size(); ++i) {
            const RankedHit& a = shared->hits[i];
            const RankedHit& b = copied->hits[i];
            EXPECT_EQ(a.hit->path, b.hit->path);
            EXPECT_EQ(a.list, b.list);
            EXPECT_EQ(a.relevance, b.relevance);
            const QStringList* terms = shared->extended_terms(a);
            ASSERT_EQ(terms != nullptr, copied->extended_terms(b) != nullptr);
            if (a.list != ResultList::related) continue;
            ++related_rows;
            EXPECT_EQ(*terms, *copied->extended_terms(b));
            const std::vector<ScoredResult>& own = grouped.related->hits;
            ASSERT_TRUE(a.hit >= own.data() && a.hit < own.data() + own.size());
            EXPECT_EQ(*terms, grouped.related->extended_terms_of(a.hit));
        }
        EXPECT_EQ(related_rows, related->size());
        related_seen += related_rows;
        const auto without = rank_lists(outcome, std::shared_ptr<const RelatedList>(), q.ordinary,
                                        q.extended, extended);
        EXPECT_EQ(without->hits.size(), outcome->precise.size() + outcome->broad.size());
    }
    EXPECT_GT(related_seen, 0u);  // the shared hits were compared, not only empty lists
}

// Whatever the lists hold, the ranked list holds each hit of their union exactly once, in
// relevance order, each relevance in [0, 1], with the list it came from first.
TEST(RankByRelevance, HoldsExactlyTheUnionOfTheThreeLists) {
    const Query q = query_for("古筝");
    const char* names[] = {"Guzheng Soft", "Guqin Soft", "Pipa Lead", "Zheng Rolls",
                           "Soft Plucks",  "古筝 长音",  "Erhu Solo", "Chinese Zither"};
    const char* libraries[] = {"Ethnic Guzheng", "Silk Road", "中国民乐"};
    std::mt19937 random(28);
    for (int round = 0; round < 200; ++round) {
        std::vector<ScoredResult> lists[3];
        QSet<QString> union_of;
        QHash<QString, ResultList> first_list;
        for (int l = 0; l < 3; ++l) {
            const int count = int(random() % 6);
            for (int i = 0; i < count; ++i) {
                ScoredResult h = hit(names[random() % std::size(names)],
                                     libraries[random() % std::size(libraries)], "Instruments",
                                     int(random() % 120) + 1);
                const QString identity = h.path + QChar(0) + h.name;
                union_of.insert(identity);
                if (!first_list.contains(identity)) first_list.insert(identity, ResultList(l));
                lists[l].push_back(h);
            }
        }
        const std::vector<RankedHit> ranked =
            rank_by_relevance(*q.relevance, lists[0], lists[1], lists[2]);
        QSet<QString> seen;
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            const QString identity = ranked[i].hit->path + QChar(0) + ranked[i].hit->name;
            EXPECT_FALSE(seen.contains(identity)) << "twice: " << ranked[i].hit->name.toStdString();
            seen.insert(identity);
            EXPECT_EQ(ranked[i].list, first_list.value(identity));
            EXPECT_GE(ranked[i].relevance, 0.0);
            EXPECT_LE(ranked[i].relevance, 1.0);
            if (i > 0) {
                EXPECT_GE(ranked[i - 1].relevance, ranked[i].relevance);
            }
        }
        EXPECT_EQ(seen, union_of);
    }
}

TEST(RelevanceModelText, ReadsFamiliesAndWeights) {
    const RelevanceModel model = parse_relevance_model(
        QStringLiteral("# comment\nfamily voice: category voice, key 女高音, humming\nbias: -1.5\n"
                       "weight name_conflict: -2\nweight sound_percussive: 0.5\n"));
    ASSERT_EQ(model.families.size(), 1u);
    const RelevanceModel::Family& voice = model.families[0];
    EXPECT_EQ(voice.categories, TextSet{QStringLiteral("voice")});
    for (const char* term : {"vocal", "mezzo", "sopranos", "solo soprano", "humming"}) {
        EXPECT_TRUE(voice.terms.count(QString::fromUtf8(term))) << term;
    }
    EXPECT_DOUBLE_EQ(model.bias, -1.5);
    EXPECT_DOUBLE_EQ(model.weight(QStringLiteral("name_conflict")), -2);
    EXPECT_DOUBLE_EQ(model.weight(QStringLiteral("coverage")), 0);
}

TEST(RelevanceModelText, ReadsMembersAsKeysThatNameOneInstrument) {
    const RelevanceModel model = parse_relevance_model(
        QStringLiteral("family strings: key 弦乐, member 大提琴, member 小提琴\n"));
    ASSERT_EQ(model.families.size(), 1u);
    const RelevanceModel::Family& strings = model.families[0];
    EXPECT_EQ(strings.members.size(), 2u);
    EXPECT_TRUE(strings.members.at(QStringLiteral("大提琴")).count(QStringLiteral("cello")));
    EXPECT_TRUE(strings.members.at(QStringLiteral("小提琴")).count(QStringLiteral("violins")));
    EXPECT_FALSE(strings.members.count(QStringLiteral("弦乐")));
    for (const char* term : {"strings", "cello", "violins"}) {
        EXPECT_TRUE(strings.terms.count(QString::fromUtf8(term))) << term;
    }
    EXPECT_THROW(parse_relevance_model(QStringLiteral("family x: member 没有这个键")),
                 RelevanceModelError);
    // "not TERM" takes a word out of what the other parts bring, wherever it stands.
    const RelevanceModel kit =
        parse_relevance_model(QStringLiteral("family kit: not drums, category drumkit, not drum"));
    EXPECT_FALSE(kit.families[0].terms.count(QStringLiteral("drums")));
    EXPECT_FALSE(kit.families[0].terms.count(QStringLiteral("drum")));
    EXPECT_TRUE(kit.families[0].terms.count(QStringLiteral("drum kit")));
    EXPECT_THROW(parse_relevance_model(QStringLiteral("family x: a, not ")), RelevanceModelError);
}

TEST(RelevanceModelText, ReadsArticulationsAndPlayers) {
    const RelevanceModel model = parse_relevance_model(
        QStringLiteral("family woodwind: key 木管\nfamily guitar: category guitar\n"
                       "articulation families: woodwind\narticulation short: staccato, Spiccato\n"
                       "articulation long: legato, key 长弦\nplayers section: ensemble, a4\n"));
    EXPECT_EQ(model.articulated, TextSet{QStringLiteral("woodwind")});
    EXPECT_EQ(model.short_notes, (TextSet{QStringLiteral("staccato"), QStringLiteral("spiccato")}));
    EXPECT_TRUE(model.long_notes.count(QStringLiteral("legato")));
    EXPECT_TRUE(model.long_notes.count(QStringLiteral("legato strings")));  // the row of 长弦
    EXPECT_EQ(model.section_words, (TextSet{QStringLiteral("ensemble"), QStringLiteral("a4")}));
    // The articulation words are no family's: the families stay two.
    EXPECT_EQ(model.families.size(), 2u);
    // A guitar query reads no notes; a woodwind one does.
    const ScoredResult g = hit("Guitar Staccato", "Guitars");
    const ScoredResult s = hit("Oboe Staccato", "Woodwinds");
    const Query on_guitar = query_for("吉他 柔和", model);
    const Query on_strings = query_for("木管 柔和", model);
    EXPECT_EQ(
        value(on_guitar.relevance->features({&g, ResultList::precise}, 50), Feature::short_in_name),
        0);
    EXPECT_EQ(value(on_strings.relevance->features({&s, ResultList::precise}, 50),
                    Feature::short_in_name),
              1);
}

TEST(RelevanceModelText, RefusesMalformedLinesNamingThem) {
    for (const char* text :
         {"articulation medium: a", "articulation short: a\narticulation short: b",
          "players solo: a", "articulation families: nothing",
          "family x: a\narticulation families: x\narticulation families: x",
          "family x: key 没有这个键", "family x: category nothing", "weight a: many",
          "weight a: 1\nweight a: 2", "bias: 1\nbias: 2", "family x: a\nfamily x: b", "colour x: 1",
          "weight: 1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_relevance_model(QString::fromUtf8(text)), RelevanceModelError);
    }
    try {
        parse_relevance_model(QStringLiteral("\nweight a: 1\nweight a: 2\n"));
        FAIL();
    } catch (const RelevanceModelError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

// The built-in file weighs only features the model has or the program adds (the sound words'
// feature, listening/sound_relevance.h): a misspelt name would weigh nothing.
TEST(RelevanceModelText, BuiltInWeightsNameTheModelsFeatures) {
    const RelevanceModel& model = relevance_model();
    EXPECT_FALSE(model.families.empty());
    EXPECT_FALSE(model.weights.empty());
    const QStringList added = {QStringLiteral("sound_words")};
    for (const auto& [name, weight] : model.weights) {
        EXPECT_TRUE(base_feature_names().contains(name) || added.contains(name))
            << name.toStdString();
    }
}

// A caller's extra feature is weighed by name and named in the reasons.
TEST(RelevanceModelText, ExtraFeaturesAreWeighedByName) {
    RelevanceModel model = relevance_model();
    model.weights[QStringLiteral("sound_percussive")] = 9;
    const Query q = query_for(
        "古筝", model, {{QStringLiteral("sound_percussive"), [](const ScoredResult& h, ResultList) {
                             return h.name.contains(QStringLiteral("Plucks")) ? 1.0 : 0.0;
                         }}});
    EXPECT_EQ(q.relevance->feature_names().back(), QStringLiteral("sound_percussive"));
    const ScoredResult plucks = hit("Soft Plucks", "Ethnic Guzheng");
    const ScoredResult other = hit("Soft Bowed", "Ethnic Guzheng");
    const RelevanceFeatures a = q.relevance->features({&plucks, ResultList::precise}, 50);
    const RelevanceFeatures b = q.relevance->features({&other, ResultList::precise}, 50);
    EXPECT_EQ(a.values.back(), 1.0);
    EXPECT_GT(q.relevance->relevance(a), q.relevance->relevance(b));
    const auto reasons = q.relevance->reasons({&plucks, ResultList::precise}, a);
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(relevance_reason_text(reasons.front()), QStringLiteral("sound_percussive"));
}

// An English word the user types reaches the Chinese key whose term it is, in its own role.
TEST(RelatedAnalysis, EnglishWordsAddTheirChineseKeys) {
    const struct {
        const char* query;
        const char* key;
    } cases[] = {{"erhu", "二胡"}, {"guzheng", "古筝"}, {"pipa", "琵琶"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const QueryAnalysis a =
            extended_analysis_for(QString::fromUtf8(c.query), builtin_dictionary());
        EXPECT_TRUE(a.category_terms.count(QString::fromUtf8(c.key)));
        // The ordinary analysis stays as it is.
        EXPECT_FALSE(analyze_query(QString::fromUtf8(c.query))
                         .category_terms.count(QString::fromUtf8(c.key)));
    }
    // Only words the user typed: a Chinese query's own English terms add no other keys.
    const QueryAnalysis chinese =
        extended_analysis_for(QStringLiteral("古筝"), builtin_dictionary());
    EXPECT_FALSE(chinese.exact_phrases.count(QStringLiteral("民族")));
    EXPECT_FALSE(chinese.support_terms.count(QStringLiteral("民族")));
}

TEST(RelatedAnalysis, EnglishWordsFindChineseNamesAsRelatedHits) {
    std::vector<SoundEntry> entries = {
        {QStringLiteral("二胡 长音"), QStringLiteral("D:\\民乐\\二胡 长音.nki"),
         QStringLiteral("民乐")},
        {QStringLiteral("Erhu Solo"), QStringLiteral("D:\\World\\Erhu Solo.nki"),
         QStringLiteral("World")},
        {QStringLiteral("古筝 刮奏"), QStringLiteral("D:\\民乐\\古筝 刮奏.nki"),
         QStringLiteral("民乐")},
    };
    for (const auto& [query, name] : {std::pair{"erhu", "二胡 长音"}, {"guzheng", "古筝 刮奏"}}) {
        SCOPED_TRACE(query);
        const QueryAnalysis analysis = analyze_query(QString::fromUtf8(query));
        const SearchOutcome outcome = rank_entries(analysis, entries);
        const SearchOutcome extended = rank_entries(
            extended_analysis_for(QString::fromUtf8(query), builtin_dictionary()), entries);
        QStringList related;
        for (const RelatedResult& r : related_results(analysis, outcome, extended)) {
            related.append(r.hit.name);
        }
        EXPECT_TRUE(related.contains(QString::fromUtf8(name))) << shown(related);
    }
}

}  // namespace
}  // namespace tembrio
