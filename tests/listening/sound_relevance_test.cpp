// The sound words of a query as the ranked view's evidence: a hit whose preview fits them rises,
// one that contradicts them falls, one without a preview stays where the names put it.
#include "listening/sound_relevance.h"

#include <gtest/gtest.h>

#include <map>

#include "messages/relevance_texts.h"
#include "search/related_results.h"

namespace tembrio {
namespace {

SoundDescriptors sound(float decay, float low_peak, float centroid) {
    SoundDescriptors d;
    d.decay_db_per_s = decay;
    d.low_peak_hz = low_peak;
    d.centroid_hz = centroid;
    d.flatness_db = -40;
    return d;
}
const SoundDescriptors LOW_PAD = sound(-1, 110, 700);       // sustained, low, dark
const SoundDescriptors HIGH_PLUCK = sound(-30, 880, 3500);  // percussive, high, bright

ScoredResult hit(const char* name) {
    ScoredResult h;
    h.name = QString::fromUtf8(name);
    h.library = QStringLiteral("Synth Pads");
    h.path = QStringLiteral("D:\\Libraries\\Synth Pads\\Instruments\\") + h.name +
             QStringLiteral(".nki");
    h.score = 50;
    return h;
}

struct Ranked {
    std::unique_ptr<RelevanceQuery> query;
    QueryAnalysis ordinary, extended;
    std::vector<RankedHit> hits;
    QStringList names() const {
        QStringList out;
        for (const RankedHit& h : hits) out.append(h.hit->name);
        return out;
    }
};

// The ranking of `hits` (one list, equal scores) for `text`, with the previews of `previews`.
Ranked rank(const char* text, const std::vector<ScoredResult>& hits,
            const std::map<QString, SoundDescriptors>& previews) {
    Ranked r;
    const QString query = QString::fromUtf8(text);
    const auto dictionary = extended_dictionary_for(builtin_dictionary());
    r.ordinary = analyze_query(query);
    r.extended = related_analysis(query, *dictionary, related_vocabulary());
    std::vector<ExtraFeature> extra;
    if (auto f = sound_word_feature(query, [previews](const QString& path) {
            const auto it = previews.find(path);
            return it == previews.end() ? std::nullopt
                                        : std::optional<SoundDescriptors>(it->second);
        })) {
        extra.push_back(std::move(*f));
    }
    r.query = std::make_unique<RelevanceQuery>(r.ordinary, r.extended, *dictionary,
                                               relevance_model(), std::move(extra));
    r.hits = rank_by_relevance(*r.query, hits, {}, {});
    return r;
}

TEST(SoundRelevance, AFittingPreviewRisesAContradictingOneFalls) {
    const std::vector<ScoredResult> hits = {hit("Pad A"), hit("Pad B"), hit("Pad C")};
    // Without previews the three equal hits keep the list's order.
    EXPECT_EQ(rank("低沉长音 pad", hits, {}).names(), (QStringList{"Pad A", "Pad B", "Pad C"}));
    // B fits both words, A contradicts both, C has no preview: B, C, A.
    const std::map<QString, SoundDescriptors> previews = {{hits[0].path, HIGH_PLUCK},
                                                          {hits[1].path, LOW_PAD}};
    const Ranked r = rank("低沉长音 pad", hits, previews);
    EXPECT_EQ(r.names(), (QStringList{"Pad B", "Pad C", "Pad A"}));
    // The one without a preview has the relevance it has with no previews at all.
    EXPECT_DOUBLE_EQ(r.hits[1].relevance, rank("低沉长音 pad", hits, {}).hits[2].relevance);
    EXPECT_EQ(r.hits[1].features(*r.query).values.back(), 0.0);
    // The opposite words turn the order round.
    EXPECT_EQ(rank("短促高音 pad", hits, previews).names(),
              (QStringList{"Pad A", "Pad C", "Pad B"}));
}

TEST(SoundRelevance, AQueryWithoutSoundWordsHasNoFeature) {
    EXPECT_FALSE(sound_word_feature(QStringLiteral("pad"), [](const QString&) {
                     return std::optional<SoundDescriptors>(LOW_PAD);
                 }).has_value());
    EXPECT_TRUE(
        sound_relevance_features(QStringLiteral("pad"), QStringLiteral("/nonexistent")).empty());
}

TEST(SoundRelevance, TheTooltipSaysWhatFits) {
    const std::vector<ScoredResult> hits = {hit("Pad A"), hit("Pad B")};
    const std::map<QString, SoundDescriptors> previews = {{hits[0].path, HIGH_PLUCK},
                                                          {hits[1].path, LOW_PAD}};
    const Ranked r = rank("持续低音 pad", hits, previews);
    ASSERT_EQ(r.names(), (QStringList{"Pad B", "Pad A"}));
    auto texts = [&](const RankedHit& h) {
        QStringList out;
        for (const RelevanceReason& reason : h.reasons(*r.query)) {
            out.append(relevance_reason_text(reason));
        }
        return out;
    };
    EXPECT_TRUE(texts(r.hits[0]).contains(QStringLiteral("听感：持续、低音")))
        << texts(r.hits[0]).join('|').toStdString();
    EXPECT_TRUE(texts(r.hits[1]).contains(QStringLiteral("听感不符：持续、低音")))
        << texts(r.hits[1]).join('|').toStdString();
    EXPECT_TRUE(relevance_line(r.hits[0].relevance, r.hits[0].reasons(*r.query))
                    .contains(QStringLiteral("听感：持续、低音")));
}

}  // namespace
}  // namespace tembrio
