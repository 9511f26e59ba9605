/*
 * Finds a hit's texts by its address: a reference into one of the outcome's two vectors gives the
 * list and the position, and any other hit falls back to its own fields. The texts are fetched and
 * compared with the hits before the hits are emptied. The shared outcome keeps the vectors alive,
 * and they must not be reallocated or reordered afterwards.
 */
#include "search/outcome_texts.h"

#include <vector>

namespace tembrio {

// Null, with index left unset, for a hit outside both lists; the address of broad[2] yields broad_
// and 2.
const HitTexts* OutcomeTexts::text_of(const ScoredResult& hit, std::size_t* index) const {
    for (const auto& [list, texts] :
         {std::pair{&outcome_->precise, &precise_}, std::pair{&outcome_->broad, &broad_}}) {
        if (list->empty() || &hit < list->data() || &hit >= list->data() + list->size()) continue;
        if (index != nullptr) *index = std::size_t(&hit - list->data());
        return texts;
    }
    return nullptr;
}

QString OutcomeTexts::name(const ScoredResult& hit) const {
    std::size_t index = 0;
    const HitTexts* texts = text_of(hit, &index);
    return texts != nullptr ? texts->name(index) : hit.name;
}

QString OutcomeTexts::path(const ScoredResult& hit) const {
    std::size_t index = 0;
    const HitTexts* texts = text_of(hit, &index);
    return texts != nullptr ? texts->path(index) : hit.path;
}

ScoredResult OutcomeTexts::whole(const ScoredResult& hit) const {
    ScoredResult copy = hit;
    std::size_t index = 0;
    // Asked of the original, since the copy's address lies in neither list.
    if (const HitTexts* texts = text_of(hit, &index)) {
        copy.name = texts->name(index);
        copy.path = texts->path(index);
    }
    return copy;
}

namespace {

// Whether `texts` name the hits of `list` (their count, and the first and last hit's texts).
bool same_hits(const HitTexts& texts, const std::vector<ScoredResult>& list) {
    if (texts.size() != list.size()) return false;
    // Returns before size() - 1 could wrap around to a huge index.
    if (list.empty()) return true;
    for (const std::size_t i : {std::size_t(0), list.size() - 1}) {
        if (texts.name(i) != list[i].name || texts.path(i) != list[i].path) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<const OutcomeTexts> take_texts_into_index(
    const RankedSearch& ranked, const std::shared_ptr<const SearchOutcome>& outcome) {
    if (!outcome || ranked.index_empty() || ranked.cancelled()) return nullptr;
    auto texts = std::make_shared<OutcomeTexts>();
    texts->precise_ = ranked.texts(Bucket::precise, outcome->precise.size());
    texts->broad_ = ranked.texts(Bucket::broad, outcome->broad.size());
    // Must come before the clearing, as it reads the hits' own texts; a mismatch leaves the
    // outcome untouched.
    if (!same_hits(texts->precise_, outcome->precise) ||
        !same_hits(texts->broad_, outcome->broad)) {
        return nullptr;
    }
    texts->outcome_ = outcome;
    // The outcome is the caller's own (see above): its hits let go of their texts.
    auto& lists = const_cast<SearchOutcome&>(*outcome);
    for (std::vector<ScoredResult>* list : {&lists.precise, &lists.broad}) {
        for (ScoredResult& hit : *list) {
            hit.name = QString();
            hit.path = QString();
        }
    }
    return texts;
}

}  // namespace tembrio
