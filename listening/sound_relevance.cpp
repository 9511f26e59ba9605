/*
 * Turns the sound words of a query into at most one extra feature, valued per hit from the
 * descriptors found for its path. sound_relevance_features obtains a lookup from held_sound_lookup
 * and hands it to sound_word_feature, whose two callbacks share the parsed words and that lookup.
 */
#include "listening/sound_relevance.h"

#include "index/index_database.h"
#include "listening/sound_space_store.h"
#include "listening/sound_words.h"

namespace tembrio {

std::optional<ExtraFeature> sound_word_feature(const QString& query, SoundLookup lookup) {
    auto words = std::make_shared<const std::vector<SoundWord>>(sound_words_in(query));
    // Also keeps the value callback from dividing by zero.
    if (words->empty()) return std::nullopt;
    auto shared_lookup = std::make_shared<const SoundLookup>(std::move(lookup));
    ExtraFeature feature;
    feature.name = SOUND_WORDS_FEATURE;
    feature.value = [words, shared_lookup](const ScoredResult& hit, ResultList) {
        const SoundWordFit fit = fit_sound_words(*words, (*shared_lookup)(hit.path));
        // With three words, two fitting and one contradicted, this is (2 - 1) / 3, about 0.33.
        return double(fit.fitting.size() - fit.contradicting.size()) / double(words->size());
    };
    feature.lowest = -1;  // every word contradicted
    feature.highest = 1;  // every word fits
    feature.text = [words, shared_lookup](const ScoredResult& hit, ResultList) -> QString {
        const SoundWordFit fit = fit_sound_words(*words, (*shared_lookup)(hit.path));
        if (!fit.fitting.isEmpty()) return sound_fit_text(fit);
        return QStringLiteral("听感不符：") + fit.contradicting.join(QStringLiteral("、"));
    };
    return feature;
}

SoundLookup held_sound_lookup(const QString& db_path) {
    std::shared_ptr<const SoundPathIndex> paths = shared_sound_space_store(db_path).current_paths();
    // The closure co-owns the index, which therefore lives as long as the lookup.
    return [paths](const QString& path) -> std::optional<SoundDescriptors> {
        const std::size_t index = paths->find(path);
        // An index equal to the size means the path was not found.
        if (index == paths->space().size()) return std::nullopt;
        return paths->space().descriptors(index);
    };
}

std::vector<ExtraFeature> sound_relevance_features(const QString& query, const QString& db_path) {
    std::vector<ExtraFeature> out;
    // Checked first so that a query without sound words never reaches the store.
    if (sound_words_in(query).empty() || db_path.isEmpty()) return out;
    SoundLookup lookup;
    try {
        // A DatabaseError here costs only this feature; other exceptions reach the caller.
        lookup = held_sound_lookup(db_path);
    } catch (const DatabaseError&) {
        return out;
    }
    if (auto feature = sound_word_feature(query, std::move(lookup))) {
        out.push_back(std::move(*feature));
    }
    return out;
}

}  // namespace tembrio
