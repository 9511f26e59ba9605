#pragma once

#include <QString>
#include <memory>

#include "search/memory_index.h"
#include "search/scoring.h"

namespace tembrio {

// The names and paths of a search outcome's hits, kept in the index they came from instead of
// in the hits: the outcome's ScoredResults then hold an empty name and path, which this gives
// (made when asked for). A program that shows a long list so holds each hit's texts once, in
// the index.
class OutcomeTexts {
public:
    // The hit's name and path: those the index holds for a hit of `outcome` (the outcome the
    // texts were taken from), else the hit's own.
    QString name(const ScoredResult& hit) const;
    QString path(const ScoredResult& hit) const;
    // The hit with its name and path (a copy, when they are kept here).
    ScoredResult whole(const ScoredResult& hit) const;
    // Whether the texts of `hit` are kept here (it holds none of its own).
    bool keeps(const ScoredResult& hit) const { return text_of(hit) != nullptr; }

private:
    friend std::shared_ptr<const OutcomeTexts> take_texts_into_index(
        const RankedSearch&, const std::shared_ptr<const SearchOutcome>&);
    const HitTexts* text_of(const ScoredResult& hit, std::size_t* index = nullptr) const;
    std::shared_ptr<const SearchOutcome> outcome_;
    HitTexts precise_;
    HitTexts broad_;
};

// Takes the names and paths out of the hits of `outcome`, whose two lists are the first hits
// of `ranked`'s lists, and keeps them in the index as OutcomeTexts. `outcome` must have been
// made for this caller alone and not be read by another thread meanwhile: its hits are
// changed in place (their addresses stay, so pointers to them stay valid). Nothing is taken
// (null) when the lists are not those of `ranked`.
std::shared_ptr<const OutcomeTexts> take_texts_into_index(
    const RankedSearch& ranked, const std::shared_ptr<const SearchOutcome>& outcome);

}  // namespace tembrio
