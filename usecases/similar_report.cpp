/*
 * Turns a nearest-sound lookup into rows and text for display, with a status on every return path
 * and found set only once the lookup succeeds.
 */
#include "usecases/similar_report.h"

#include <exception>

#include "listening/similar_sounds.h"
#include "messages/failure_texts.h"
#include "messages/listening_messages.h"
#include "messages/messages.h"

namespace tembrio {

SimilarListReport similar_list_report(const QString& db_path, const QString& path,
                                      const QString& name, std::size_t limit) {
    SimilarListReport report;
    SimilarSounds found;
    try {
        found = find_similar_sounds(db_path, path, limit);
    } catch (const std::exception& e) {
        report.status = READ_INDEX_FAILED_PREFIX + failure_text(e);
        report.exit_class = ExitClass::failure;
        return report;
    }
    // As after a read failure, found stays false and hits empty; exit_class tells the two apart.
    if (found.kind == SimilarSounds::Kind::not_analysed) {
        report.status = not_analysed_message(path);
        report.exit_class = ExitClass::user;
        return report;
    }
    report.found = true;
    // One pass fills both lists, so tooltips[i] belongs to hits[i]; skipping an entry in just one
    // would shift the rest.
    for (const SimilarSound& s : found.similar) {
        ScoredResult hit;
        hit.name = s.entry.name;
        hit.path = s.entry.path;
        hit.library = s.entry.library.isEmpty() ? QStringLiteral("Library") : s.entry.library;
        report.hits.push_back(std::move(hit));
        report.tooltips.append(similar_distance_text(s.distance));
    }
    // Needs the filled hits for its count; with no neighbours it is 0 while found stays true.
    report.header = similar_list_title(name, qsizetype(report.hits.size()));
    report.status = report.header;
    return report;
}

}  // namespace tembrio
