#pragma once

// The score table and the bucket rule, shared by the plain scoring of one entry and the
// streaming search over the database rows, so both add up a hit the same way.

#include <vector>

#include "search/scoring.h"

namespace tembrio {

// Where a matched term earns its placement points: the first of name, library, path that holds
// it, or none when it lies across a separating space of the search text.
enum class Placement { name, library, path, across };

struct ScoreTally {
    int phrase_count = 0;    // distinct matched phrases, the normalised query counted once
    int category_count = 0;  // matched category terms
    int support_count = 0;   // matched support terms
    int negative_count = 0;  // matched negative terms
    int placement_points = 0;
    bool mixwave_bonus = false;
    bool drum_kit_bonus = false;
    bool kontakt_bonus = false;

    void add_phrase_placement(Placement p) {
        placement_points += p == Placement::name      ? 14
                            : p == Placement::library ? 10
                            : p == Placement::path    ? 8
                                                      : 0;
    }
    void add_support_placement(Placement p) {
        placement_points += p == Placement::name      ? 7
                            : p == Placement::library ? 5
                            : p == Placement::path    ? 4
                                                      : 0;
    }

    int score() const {
        int total = 24 * phrase_count + 8 * category_count + 6 * support_count -
                    10 * negative_count + placement_points;
        if (mixwave_bonus) total += 30;
        if (drum_kit_bonus) total += 18;
        if (kontakt_bonus) total += 2;
        return total;
    }

    Bucket bucket() const {
        const bool precise = phrase_count >= 1 ||
                             (category_count >= 1 && support_count >= 1 && negative_count == 0) ||
                             (category_count >= 2 && negative_count == 0);
        return precise ? Bucket::precise : Bucket::broad;
    }
};

// True when `text` holds a surrogate code unit that is not part of a pair. Such a text is no
// sequence of characters, so it occurs in no text: scoring matches characters, not the UTF-16
// code units of a character above U+FFFF.
inline bool holds_lone_surrogate(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                ++i;
            } else {
                return true;
            }
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// Splits sorted results into the precise and the broad list, each keeping the sorted order.
SearchOutcome split_results(std::vector<ScoredResult> results);

}  // namespace tembrio
