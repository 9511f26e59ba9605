#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

#include "search/scoring.h"
#include "usecases/exit_class.h"

// "相似音色" as a use case: the instruments whose previews sound nearest to one instrument's,
// as the window's tree shows them.
namespace tembrio {

// The list the window shows at most.
inline constexpr std::size_t SIMILAR_LIST_LIMIT = 50;

struct SimilarListReport {
    bool found = false;              // the instrument has an analysed preview
    QString header;                  // "与「NAME」相似（n）"
    std::vector<ScoredResult> hits;  // nearest first, never the instrument itself
    QStringList tooltips;            // one a hit: its tooltip with the distance
    QString status;
    ExitClass exit_class = ExitClass::ok;
};

// The nearest instruments to that at `path` (named `name`) in the index at `db_path`. Never
// throws: an index that cannot be read gives its failure as the status.
SimilarListReport similar_list_report(const QString& db_path, const QString& path,
                                      const QString& name, std::size_t limit = SIMILAR_LIST_LIMIT);

}  // namespace tembrio
