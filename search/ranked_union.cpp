/*
 * Turns a search's three lists into one ranking. Each way in ends in rank_held_lists, which needs
 * the lists stored in the ranking first, because the hits it makes are plain pointers into them.
 * The ranking shares ownership of the lists, so its hits stay valid as long as it does. The
 * related list is held as results and as bare hits in one order, so that a hit's place in one
 * finds its entry in the other.
 */
#include "search/ranked_union.h"

#include "search/traditional_chinese.h"
#include "segmenter/segmenter.h"

namespace tembrio {

const QStringList* RelevanceRanking::extended_terms(const RankedHit& hit) const {
    if (hit.list != ResultList::related || !related || related_hits->empty()) return nullptr;
    // The distance from the start of the array is the hit's place: a hit at data() + 2 takes its
    // terms from (*related)[2]. The hit must be one of this ranking's, since pointers into
    // different arrays cannot be subtracted.
    const std::size_t index = std::size_t(hit.hit - related_hits->data());
    return index < related->size() ? &(*related)[index].extended_terms : nullptr;
}

namespace {

// Ranks the lists `ranking` holds (its outcome, its related results and their hits).
std::shared_ptr<const RelevanceRanking> rank_held_lists(std::shared_ptr<RelevanceRanking> ranking,
                                                        const QueryAnalysis& analysis,
                                                        const QueryAnalysis& extended_analysis,
                                                        const TermDictionary& extended_dictionary,
                                                        std::vector<ExtraFeature> extra,
                                                        const std::atomic<bool>* cancel) {
    // The query copies what it needs from the analyses and the dictionary, so these may go after
    // the call. The model it keeps by pointer, which works because relevance_model() holds it in a
    // static.
    ranking->query = std::make_unique<RelevanceQuery>(
        analysis, extended_analysis, extended_dictionary, relevance_model(), std::move(extra));
    ranking->hits = rank_by_relevance(*ranking->query, ranking->outcome->precise,
                                      ranking->outcome->broad, *ranking->related_hits, cancel);
    // A stopped rank_by_relevance gives an empty vector, just as three empty lists do, so the flag
    // is read again to tell them apart.
    if (cancel != nullptr && cancel->load()) return nullptr;
    return ranking;
}

}  // namespace

std::shared_ptr<const RelevanceRanking> rank_lists(
    std::shared_ptr<const SearchOutcome> outcome,
    std::shared_ptr<const std::vector<RelatedResult>> related, const QueryAnalysis& analysis,
    const QueryAnalysis& extended_analysis, const TermDictionary& extended_dictionary,
    std::vector<ExtraFeature> extra, const std::atomic<bool>* cancel) {
    auto ranking = std::make_shared<RelevanceRanking>();
    // Null lists become empty ones, since rank_held_lists dereferences them unchecked.
    if (!outcome) outcome = std::make_shared<const SearchOutcome>();
    if (!related) related = std::make_shared<const std::vector<RelatedResult>>();
    ranking->outcome = outcome;
    ranking->related = related;
    ranking->related_hits =
        std::make_shared<const std::vector<ScoredResult>>(related_hits(*related));
    return rank_held_lists(std::move(ranking), analysis, extended_analysis, extended_dictionary,
                           std::move(extra), cancel);
}

std::shared_ptr<const RelevanceRanking> rank_lists(std::shared_ptr<const SearchOutcome> outcome,
                                                   std::shared_ptr<const RelatedList> related,
                                                   const QueryAnalysis& analysis,
                                                   const QueryAnalysis& extended_analysis,
                                                   const TermDictionary& extended_dictionary,
                                                   std::vector<ExtraFeature> extra,
                                                   const std::atomic<bool>* cancel) {
    auto ranking = std::make_shared<RelevanceRanking>();
    ranking->outcome = outcome ? std::move(outcome) : std::make_shared<const SearchOutcome>();
    if (related) {
        // extended_terms finds a hit's result by its position, so the list's `results` and `hits`
        // have to run in the same order.
        ranking->related = related->results;
        // The list's own hits, kept alive with the list.
        ranking->related_hits =
            std::shared_ptr<const std::vector<ScoredResult>>(related, &related->hits);
    } else {
        ranking->related = std::make_shared<const std::vector<RelatedResult>>();
        ranking->related_hits = std::make_shared<const std::vector<ScoredResult>>();
    }
    return rank_held_lists(std::move(ranking), analysis, extended_analysis, extended_dictionary,
                           std::move(extra), cancel);
}

std::shared_ptr<const RelevanceRanking> rank_run(const RankedRun& run,
                                                 std::vector<ExtraFeature> extra) {
    const SearchRun whole = collect_run(run);
    // No cancel flag is passed, so this never gives null.
    return rank_lists(whole.outcome, whole.related, run.analysis, run.extended_analysis,
                      run.extended_dictionary ? *run.extended_dictionary
                                              : *extended_dictionary_for(builtin_dictionary()),
                      std::move(extra));
}

std::shared_ptr<const RelevanceRanking> rank_search_lists(
    std::shared_ptr<const SearchOutcome> outcome,
    std::shared_ptr<const std::vector<RelatedResult>> related, const QString& query,
    const TermDictionary& dictionary, const std::atomic<bool>* cancel,
    std::vector<ExtraFeature> extra) {
    const QString simplified = to_simplified(query);
    try {
        // Held here because an extension made for a dictionary with the user's terms has no other
        // owner, and both the analysis and the ranking read it.
        const std::shared_ptr<const TermDictionary> extended = extended_dictionary_for(dictionary);
        return rank_lists(std::move(outcome), std::move(related),
                          analyze_query(simplified, dictionary),
                          related_analysis(simplified, *extended, related_vocabulary()), *extended,
                          std::move(extra), cancel);
    } catch (const SegmenterError&) {
        // Null also stands for a cancelled ranking: the caller has to look at its flag to know
        // which it was.
        return nullptr;
    }
}

}  // namespace tembrio
