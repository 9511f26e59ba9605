#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "search/scoring.h"

namespace tembrio {

// The user's two lists shown in the result tree.
enum class PersonalList { favorites, recent };

// The hits of a personal list, in the list's order, each with its name and library: those of
// the index row with that path when there is one, else the file name without ".nki" and the
// parent folder's name. `missing` tells which files are gone.
struct PersonalHits {
    PersonalList list = PersonalList::favorites;
    std::vector<ScoredResult> hits;
    std::vector<bool> missing;
};

// Never throws: an index that cannot be read names nothing.
PersonalHits personal_hits(PersonalList list, const QStringList& paths, const QString& db_path);

}  // namespace tembrio
