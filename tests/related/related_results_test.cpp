#include "search/related_results.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "related_fixture.h"
#include "search/presets.h"
#include "search/word_starts.h"
#include "tests/support/printers.h"

namespace tembrio {
namespace {

QStringList names_of(const std::vector<ScoredResult>& hits) {
    QStringList out;
    for (const ScoredResult& h : hits) out.append(h.name);
    return out;
}

QStringList names_of(const std::vector<RelatedResult>& related) {
    QStringList out;
    for (const RelatedResult& r : related) out.append(r.hit.name);
    return out;
}

struct Searched {
    QueryAnalysis analysis;
    SearchOutcome outcome;
    SearchOutcome extended;
    std::vector<RelatedResult> related;
};

Searched search(const char* query, const TermDictionary& dictionary = builtin_dictionary()) {
    const std::vector<SoundEntry> entries = test::related_fixture();
    Searched s;
    s.analysis = analyze_query(QString::fromUtf8(query), dictionary);
    s.outcome = rank_entries(s.analysis, entries);
    const auto extended = extend_dictionary(dictionary, related_vocabulary());
    s.extended = rank_entries(
        related_analysis(QString::fromUtf8(query), *extended, related_vocabulary()), entries);
    s.related = related_results(s.analysis, s.outcome, s.extended);
    return s;
}

TEST(RelatedVocabularyText, ReadsKeyAndCategoryLines) {
    const RelatedVocabulary v = parse_related_vocabulary(QStringLiteral(
        "# a comment\n\n key 男声: Tenors , men's choir\ncategory voice: mezzo\nkey 新词: a-b & c\n"));
    ASSERT_EQ(v.key_rows.size(), 2u);
    EXPECT_EQ(v.key_rows[0].key, QStringLiteral("男声"));
    EXPECT_EQ(v.key_rows[0].terms, (QStringList{"tenors", "men's choir"}));
    EXPECT_EQ(v.key_rows[1].terms, (QStringList{"a-b & c"}));
    ASSERT_EQ(v.category_terms.count(QStringLiteral("voice")), 1u);
    EXPECT_EQ(v.category_terms.at(QStringLiteral("voice")), QStringList{"mezzo"});
}

TEST(RelatedVocabularyText, RefusesMalformedLinesNamingThem) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"key 男声 tenors", "line 1"},
        {"# ok\nkey 男声: tenors,, baritones", "line 2"},
        {"key 男声: tenors\nkey 男声: basso", "line 2"},
        {"category brass: horns", "line 1"},
        {"category voice: mezzo\ncategory voice: alto", "line 2"},
        {"word 男声: tenors", "line 1"},
        {"key 男声: 男高音", "line 1"},
        {"key 男声: tenors, tenors", "line 1"},
        {"key : tenors", "line 1"},
        {"key 男声:", "line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_related_vocabulary(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const VocabularyError& e) {
            EXPECT_TRUE(std::string(e.what()).rfind(c.line, 0) == 0) << e.what();
        }
    }
}

// The built-in vocabulary reads, and none of its voice words is found, at a word start, in
// names that are no voice at all.
TEST(RelatedVocabulary, VoiceWordsPullInNoInstrumentOrMenu) {
    const RelatedVocabulary& v = related_vocabulary();
    ASSERT_FALSE(v.key_rows.empty());
    QStringList voice_terms;
    for (const MappingRow& row : v.key_rows) {
        if (QStringList{"女声", "男声", "人声", "合唱", "史诗合唱", "童声", "女高音", "男高音",
                        "男中音", "男低音", "女中音", "女低音"}
                .contains(row.key)) {
            voice_terms += row.terms;
        }
    }
    voice_terms += v.category_terms.at(QStringLiteral("voice"));
    voice_terms += v.category_terms.at(QStringLiteral("choir"));
    ASSERT_GT(voice_terms.size(), 50);
    for (const char* name :
         {"Menu Select", "Mental Glitch", "Tenor Sax", "Alto Sax", "Baritone Sax",
          "Soprano Recorder", "Alto Flute Legato", "Tenor Trombone 1 Staccato", "Basses - Long",
          "Baritone Guitar Drive", "Bassoon 1 Legato", "Mensural Bells", "Menacing Drone",
          "Basses - Staccato", "Contrabasses Legato", "Men-at-Arms Drums",
          "Dizi Soprano Legato", "Soprano Sax Sustain"}) {
        const MarkedText text = lower_marking_starts(QString::fromUtf8(name));
        for (const QString& term : voice_terms) {
            EXPECT_FALSE(occurs_at_word_start(term, text)) << term.toStdString() << " in " << name;
        }
    }
}

TEST(RelatedVocabulary, EveryKeyRowAddsTermsTheTableLacks) {
    for (const MappingRow& row : related_vocabulary().key_rows) {
        const QStringList* builtin = mapping().find(row.key);
        const qsizetype added = std::count_if(row.terms.begin(), row.terms.end(),
                                              [&](const QString& t) {
                                                  return builtin == nullptr || !builtin->contains(t);
                                              });
        EXPECT_GT(added, 0) << row.key.toStdString();
    }
}

// Neither the table nor the analysis of any preset changes by extending a dictionary.
TEST(RelatedVocabulary, TheTableAndTheOrdinaryAnalysisStayAsTheyAre) {
    std::vector<QueryAnalysis> before;
    QStringList presets;
    for (const PresetGroup& g : get_navigation_structure()) presets += g.presets;
    for (const QString& p : presets) before.push_back(analyze_query(p));
    const auto extended = extend_dictionary(builtin_dictionary(), related_vocabulary());
    EXPECT_EQ(mapping().rows().size(), 434u);
    EXPECT_GT(extended->rows().size(), 434u);  // the new keys (女高音, ...)
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const QueryAnalysis again = analyze_query(presets[i]);
        EXPECT_EQ(again.exact_phrases, before[std::size_t(i)].exact_phrases);
        EXPECT_EQ(again.support_terms, before[std::size_t(i)].support_terms);
        EXPECT_EQ(again.category_terms, before[std::size_t(i)].category_terms);
        EXPECT_EQ(again.keywords, before[std::size_t(i)].keywords);
    }
}

TEST(RelatedResults, MaleVoiceFindsSectionsAndSoloistsButNoSaxophone) {
    const Searched s = search("男声");
    EXPECT_EQ(names_of(s.outcome.precise), QStringList{"Male Vocal Chant"});
    const QStringList related = names_of(s.related);
    for (const char* wanted :
         {"Olympus Elements Tenors", "Requiem Men's Choir Sustains", "Baritone Solo Sustain"}) {
        EXPECT_TRUE(related.contains(QString::fromUtf8(wanted))) << wanted;
    }
    for (const char* unwanted : {"Tenor Sax", "Baritone Sax", "Menu Select", "Basses - Long",
                                 "Olympus Elements Sopranos", "Male Vocal Chant"}) {
        EXPECT_FALSE(related.contains(QString::fromUtf8(unwanted))) << unwanted;
    }
    const auto tenors = std::find_if(s.related.begin(), s.related.end(), [](const auto& r) {
        return r.hit.name == QStringLiteral("Olympus Elements Tenors");
    });
    ASSERT_NE(tenors, s.related.end());
    EXPECT_TRUE(tenors->extended_terms.contains(QStringLiteral("tenors")));
}

TEST(RelatedResults, FemaleVoiceDistortedGuitarAndWarDrums) {
    const struct {
        const char* query;
        std::vector<const char*> wanted;
        std::vector<const char*> unwanted;
    } cases[] = {
        {"女声",
         {"Olympus Elements Sopranos", "Mezzo Soprano Solo Legato"},
         {"Alto Recorder", "Olympus Elements Tenors", "Tenor Sax"}},
        {"失真吉他", {"Stratus Palm Mute Chugs"}, {"Nylon Sustain", "Session Kit"}},
        {"战争鼓", {"Taiko Ensemble Hits", "Ensemble Drums"}, {"Session Kit", "Menu Select"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Searched s = search(c.query);
        const QStringList related = names_of(s.related);
        const QStringList listed = names_of(s.outcome.precise) + names_of(s.outcome.broad);
        for (const char* w : c.wanted) {
            EXPECT_TRUE(related.contains(QString::fromUtf8(w)) || listed.contains(QString::fromUtf8(w)))
                << w;
        }
        for (const char* u : c.unwanted) EXPECT_FALSE(related.contains(QString::fromUtf8(u))) << u;
    }
}

// Words of the vocabulary that name one kind of sound, and names of other kinds that look alike
// at a word start: none of the entry's terms occurs in any of them.
TEST(RelatedVocabulary, WordsOfOneKindStayOutOfLookAlikeNames) {
    const RelatedVocabulary& v = related_vocabulary();
    auto key_terms = [&](const char* key) {
        for (const MappingRow& row : v.key_rows) {
            if (row.key == QString::fromUtf8(key)) return row.terms;
        }
        ADD_FAILURE() << "no row " << key;
        return QStringList{};
    };
    const struct {
        const char* entry;
        QStringList terms;
        std::vector<const char*> look_alikes;
    } cases[] = {
        {"key 短弦", key_terms("短弦"),
         {"Trombones Marcato", "Horns a6 Staccato", "Choir Basses Staccato", "Men Marcato",
          "Trumpet Stabs", "Woodwinds Shorts", "Brass Ostinato"}},
        {"key 长弦", key_terms("长弦"),
         {"Choir Basses Sustain", "Horns Legato", "Flute Sustain", "Tenors Legato"}},
        {"key 男声", key_terms("男声"),
         {"Menu Select", "Women Staccato", "Basses - Long", "Contrabasses Staccato",
          "Tenor Sax Legato", "Mentor Lead"}},
        {"key 失真吉他", key_terms("失真吉他"),
         {"Nylon Guitar", "Clean Strat", "7 String Harp", "Guitar Ambience", "Amplified Piano"}},
        {"category war_drums", v.category_terms.at(QStringLiteral("war_drums")),
         {"Evolving Pad", "Storm Choir Men", "Session Kit", "Tom Toms Kit", "Snare Rolls"}},
        {"category piano", v.category_terms.at(QStringLiteral("piano")),
         {"Vintage Drum Kit", "Galaxy Pad", "Upright Bass"}},
        {"category fx", v.category_terms.at(QStringLiteral("fx")),
         {"Uilleann Pipes", "Alto Flute", "Robin Whistle", "Interval Harp", "Zapateado Guitar"}},
        {"key 温暖", key_terms("温暖"),
         {"Cosmic Lead", "Melodica", "Velocity Layers"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_FALSE(c.terms.isEmpty());
        for (const char* name : c.look_alikes) {
            const MarkedText text = lower_marking_starts(QString::fromUtf8(name));
            for (const QString& term : c.terms) {
                EXPECT_FALSE(occurs_at_word_start(term, text)) << term.toStdString() << " in " << name;
            }
        }
    }
}

// Library paths of the kinds the vocabulary names beyond the term table: choir men's sections,
// short string sections, sci-fi effects and felt pianos, with look-alikes of other kinds.
std::vector<SoundEntry> section_fixture() {
    const auto entry = test::related_entry;
    return {
        entry("Storm Choir 1", "Storm Choir Men"),
        entry("Voxos", "Voxos Men Staccato"),
        entry("Voxos", "Voxos Women Legato"),
        entry("Menu Sounds UI", "Menu Confirm"),
        entry("LA Scoring Strings 3", "Celli Marcato"),
        entry("Berlin Strings", "Contrabasses Staccato"),
        entry("Agitato Grandiose Ostinato Strings", "Agitato Violins Ostinato"),
        entry("Berlin Brass", "Trombones Marcato"),
        entry("Sci-Fi Designer", "Laser Zaps"),
        entry("Future Tech Sounds", "Computer Beeps"),
        entry("Ethnic Winds", "Uilleann Pipes"),
        entry("Noire", "Noire - Felt"),
        entry("Percussion Basics", "Felt Mallets Marimba"),
        entry("Taiko Drums", "Taiko Hits"),
    };
}

TEST(RelatedResults, SectionsEffectsAndPianosTheTableDoesNotName) {
    const struct {
        const char* query;
        std::vector<const char*> wanted;
        std::vector<const char*> unwanted;
    } cases[] = {
        {"男声", {"Storm Choir Men", "Voxos Men Staccato"}, {"Voxos Women Legato", "Menu Confirm"}},
        {"短弦",
         {"Celli Marcato", "Contrabasses Staccato", "Agitato Violins Ostinato"},
         {"Trombones Marcato", "Voxos Men Staccato"}},
        {"科幻音效", {"Laser Zaps", "Computer Beeps"}, {"Uilleann Pipes", "Menu Confirm"}},
        {"温暖的钢琴", {"Noire - Felt"}, {"Felt Mallets Marimba"}},
    };
    const std::vector<SoundEntry> entries = section_fixture();
    const auto extended = extend_dictionary(builtin_dictionary(), related_vocabulary());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const QString query = QString::fromUtf8(c.query);
        const QueryAnalysis analysis = analyze_query(query);
        const SearchOutcome outcome = rank_entries(analysis, entries);
        const std::vector<RelatedResult> related = related_results(
            analysis, outcome,
            rank_entries(related_analysis(query, *extended, related_vocabulary()), entries));
        const QStringList names = names_of(related);
        const QStringList listed = names_of(outcome.precise) + names_of(outcome.broad);
        for (const char* w : c.wanted) {
            EXPECT_TRUE(names.contains(QString::fromUtf8(w))) << w;
            EXPECT_FALSE(listed.contains(QString::fromUtf8(w))) << w;
        }
        for (const char* u : c.unwanted) {
            EXPECT_FALSE(names.contains(QString::fromUtf8(u))) << u;
        }
    }
}

// The third list is the extended ranking minus both lists, in its order, and every hit in it
// names at least one extended term that it matched.
TEST(RelatedResults, ExtendedRankingWithoutTheTwoListsInItsOrder) {
    for (const char* query : {"男声", "女声", "失真吉他", "战争鼓", "合唱", "吉他", "taiko"}) {
        SCOPED_TRACE(query);
        const Searched s = search(query);
        const QStringList listed = names_of(s.outcome.precise) + names_of(s.outcome.broad);
        QStringList expected;
        for (const QString& n : names_of(s.extended.precise) + names_of(s.extended.broad)) {
            if (!listed.contains(n)) expected.append(n);
        }
        EXPECT_EQ(names_of(s.related), expected);
        for (const RelatedResult& r : s.related) {
            EXPECT_FALSE(r.extended_terms.isEmpty()) << r.hit.name.toStdString();
            for (const QString& t : r.extended_terms) {
                const bool as_phrase = r.hit.matched_phrases.contains(t) &&
                                       !s.analysis.exact_phrases.count(t);
                const bool as_category = r.hit.matched_category.contains(t) &&
                                         !s.analysis.category_terms.count(t);
                const bool as_support = r.hit.matched_support.contains(t) &&
                                        !s.analysis.support_terms.count(t);
                EXPECT_TRUE(as_phrase || as_category || as_support) << t.toStdString();
            }
        }
    }
}

// The user's own terms keep working: a row the user extended keeps their terms in the extended
// dictionary, and what they find stays in the ordinary lists.
TEST(RelatedResults, TheUsersTermsStayInTheOrdinaryLists) {
    const TermDictionary user({{QStringLiteral("男声"), {QStringLiteral("session kit")}}});
    const auto extended = extend_dictionary(user, related_vocabulary());
    const QStringList* row = extended->find(QStringLiteral("男声"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->contains(QStringLiteral("session kit")));
    EXPECT_TRUE(row->contains(QStringLiteral("tenors")));
    const Searched s = search("男声", user);
    EXPECT_TRUE(names_of(s.outcome.precise).contains(QStringLiteral("Session Kit")));
    EXPECT_FALSE(names_of(s.related).contains(QStringLiteral("Session Kit")));
}

}  // namespace
}  // namespace tembrio
