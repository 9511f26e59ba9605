#pragma once

#include <QMetaType>
#include <cstddef>

#include "search/result_grouping.h"

namespace tembrio {

// What a search shows first, before its whole lists are made: the first hits of each of the
// three lists with the whole lists' counts, made on the worker for either view. `grouped`
// holds the hits of each list's first libraries (the start of the grouped tree), `ranked` the
// first hits of each list (the start of the ranked tree).
struct SearchFirstScreen {
    GroupedOutcome grouped;
    GroupedOutcome ranked;
    std::size_t precise_count = 0;
    std::size_t broad_count = 0;
    std::size_t related_count = 0;
};

}  // namespace tembrio

Q_DECLARE_METATYPE(tembrio::SearchFirstScreen)
