/*
 * Builds the scoring tests' inputs from plain UTF-8 literals and makes their results comparable
 * and printable. A test writes a GivenAnalysis in braces, make_analysis turns it into the
 * QueryAnalysis that scoring takes, and make_entry does the same for a row; the worked example is
 * put together from these two. Comparison and printing of ScoredResult stand in tembrio rather
 * than tembrio::test, so that GoogleTest reaches them through the type of their argument.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "search/query_analysis.h"
#include "search/scoring.h"

namespace tembrio::test {

// The order of the items does not show in results: phrases given as pad, dark come back as dark,
// pad.
inline TextSet texts(std::initializer_list<const char*> items) {
    TextSet out;
    for (const char* item : items) out.insert(QString::fromUtf8(item));
    return out;
}

// Keeps order and repeats, which expected lists need: a query equal to a phrase appears twice in
// matched_phrases.
inline QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) out.append(QString::fromUtf8(item));
    return out;
}

// An analysis given field by field, as scoring sees it.
struct GivenAnalysis {
    // Designated initialisers have to follow the order of these fields; a case may leave out the
    // ones it does not need.
    const char* query = "";
    // An initializer_list only refers to the array behind its braces, and a copy of the struct
    // shares that array, so no copy may be read after the object written with the braces is gone.
    std::initializer_list<const char*> categories = {};
    std::initializer_list<const char*> category_terms = {};
    std::initializer_list<const char*> exact_phrases = {};
    std::initializer_list<const char*> support_terms = {};
    std::initializer_list<const char*> negative_terms = {};
    bool strict_mode = false;
};

// Terms go in as written, with no lower-casing, so they must be given in lower case to match.
inline QueryAnalysis make_analysis(const GivenAnalysis& given) {
    QueryAnalysis a;
    a.normalized_query = QString::fromUtf8(given.query);
    a.categories = texts(given.categories);
    a.category_terms = texts(given.category_terms);
    a.exact_phrases = texts(given.exact_phrases);
    a.support_terms = texts(given.support_terms);
    a.negative_terms = texts(given.negative_terms);
    a.strict_mode = given.strict_mode;
    return a;
}

// library == nullptr gives a NULL library.
inline SoundEntry make_entry(const char* name, const char* path, const char* library) {
    SoundEntry e;
    e.name = QString::fromUtf8(name);
    e.path = QString::fromUtf8(path);
    // QString() is null while fromUtf8("") is empty but not null; == treats them as equal, so only
    // isNull() tells them apart.
    e.library = library ? QString::fromUtf8(library) : QString();
    return e;
}

// The worked example of the score table: its analysis as it stands and its four entries.
inline QueryAnalysis worked_example_analysis(bool strict = false) {
    return make_analysis({.query = "epic strings",
                          .categories = {"strings"},
                          .category_terms = {"legato strings", "string ensemble", "cello", "viola",
                                             "violin", "strings", "contrabass"},
                          .exact_phrases = {"epic strings", "cinematic strings"},
                          .support_terms = {"epic", "cinematic", "lush"},
                          .negative_terms = {"fx", "synth"},
                          .strict_mode = strict});
}

// Tests pick these entries by index, so their order must stay.
inline std::vector<SoundEntry> worked_example_entries() {
    return {
        make_entry("Epic Strings Legato",
                   R"(D:\Sounds\Example Orchestra\Cinematic\Epic Strings Legato.nki)",
                   "Example Orchestra"),
        make_entry("Cello Sustain", R"(D:\Kontakt 8 Library\Lush Ensemble\Cello Sustain.nki)",
                   "Lush Ensemble"),
        make_entry("Violin Strings FX", R"(D:\Sounds\Example Orchestra\FX\Violin Strings FX.nki)",
                   "Example Orchestra"),
        make_entry("Epic Synth Pad", R"(D:\Sounds\Example Synths\Epic Synth Pad.nki)",
                   "Example Synths"),
    };
}

}  // namespace tembrio::test

namespace tembrio {

// Prints the same fields that operator== compares, so a failed comparison shows where the two
// results differ.
inline void PrintTo(const ScoredResult& r, std::ostream* os) {
    *os << "{" << r.name.toStdString() << " | " << r.path.toStdString() << " | "
        << r.library.toStdString() << " | " << r.score << " " << bucket_name(r.bucket).toStdString()
        << " | P[" << r.matched_phrases.join(",").toStdString() << "] C["
        << r.matched_category.join(",").toStdString() << "] S["
        << r.matched_support.join(",").toStdString() << "] N["
        << r.matched_negative.join(",").toStdString() << "] M["
        << r.matched_metadata.join(",").toStdString() << "]}";
}

// The lists compare element by element, so order and repeats count.
inline bool operator==(const ScoredResult& a, const ScoredResult& b) {
    return a.name == b.name && a.path == b.path && a.library == b.library && a.score == b.score &&
           a.bucket == b.bucket && a.matched_category == b.matched_category &&
           a.matched_support == b.matched_support && a.matched_phrases == b.matched_phrases &&
           a.matched_negative == b.matched_negative && a.matched_metadata == b.matched_metadata;
}

}  // namespace tembrio
