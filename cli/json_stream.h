#pragma once

// The search's JSON written hit by hit: `search --json` prints one document, indented as
// before, and `search -` answers one query per line of standard input with one line of JSON.
// Both write the bytes the index holds straight into the output, without building a document
// tree or a QString per hit.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cli/cli.h"
#include "index/metadata_store.h"
#include "search/memory_index.h"
#include "search/ranked_union.h"
#include "search/search_flow.h"

namespace tembrio::cli {

// Appends `text` as a JSON string, quoted and escaped as nlohmann::json writes it (quote,
// backslash and control characters escaped, everything else as it is). Invalid UTF-8 is first
// decoded as text_from_utf8 decodes it (U+FFFD for invalid bytes).
void append_json_string(std::string& out, std::string_view text);

// The stored metadata of the index's instruments, for the hits' JSON: each hit's row read
// when it is written (one look-up by the table's key), never the whole table.
class HitMetadata {
public:
    HitMetadata() = default;  // none
    explicit HitMetadata(std::unique_ptr<MetadataLookup> lookup);
    // Whether the index holds none.
    bool empty() const { return !lookup_ || lookup_->empty(); }
    // The row of the instrument with this stored path (UTF-8), or null; valid until the next
    // call. Throws DatabaseError.
    const StoredMetadata* find(std::string_view path) const;

private:
    std::unique_ptr<MetadataLookup> lookup_;
    mutable std::optional<StoredMetadata> found_;
};
// Opens it on the index at `db_path`. Throws DatabaseError.
HitMetadata read_hit_metadata(const QString& db_path);

// Writes {"status", "precise", "broad"} for `ranked` (or empty lists when it is null) to
// standard output: indented by two spaces per level and followed by a line break when
// `indented`, else on one line. Each list holds the hits `ranked` hands out.
// `related`, when given, is the JSON text of the "related" array (written after "broad", laid
// out as the rest of the document: re-indented one level when `indented`).
// A hit whose path `metadata` holds gets two more members after "matched_negative":
// "matched_metadata" (the terms found in its metadata text) and "metadata" (its own name,
// author, vendor, bank chain, tags and the library's product and company).
void write_search_json(Console& io, const QString& status, const RankedSearch* ranked,
                       bool indented, const std::string* related = nullptr,
                       const HitMetadata* metadata = nullptr);

// The ranked list of `search --ranked`: its first `limit` hits; `explain` adds each hit's
// features and reasons.
struct RankedJson {
    std::shared_ptr<const RelevanceRanking> ranking;
    std::size_t limit = SIZE_MAX;
    bool explain = false;
};

// The same for a ranked run of the search flow: the two lists, then "related", the third list
// (at most `limit` hits, each as the other lists write theirs, "extended_terms" last), written
// hit by hit as well; with `by_relevance`, then "ranked" (every hit of the three lists once, in
// relevance order, with "list" and "relevance") and "ranked_count".
void write_search_json(Console& io, const QString& status, const RankedRun& run, std::size_t limit,
                       bool indented, const HitMetadata* metadata = nullptr,
                       const RankedJson* by_relevance = nullptr);

// Takes "--limit N" or "--limit=N" out of `words`; false (reported on `io`) when N is not a
// number. `limit` keeps its value when the option is not there.
bool take_limit_option(QStringList& words, std::size_t& limit, Console& io);

// `search -`: loads the index once, then answers each line of standard input, trimmed, with one
// line of JSON holding the status and the first `limit` hits of each list. Each status is the
// search report's (hints and the user's terms file's note included); a failure ends the
// answers with its reason on standard error.
// With `ranked` each line also holds "ranked" and "ranked_count" (`explain`: with features).
int answer_query_lines(Console& io, std::size_t limit, bool ranked = false, bool explain = false);

}  // namespace tembrio::cli
