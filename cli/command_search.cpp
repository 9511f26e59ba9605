// `tembrio-cli search QUERY`: what the window shows after a search, as text or JSON; and
// `search -`, one query a line.
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/json_stream.h"
#include "cli/search_related_output.h"
#include "cli/terminal_text.h"
#include "common/text_rules.h"
#include "index/index_database.h"
#include "messages/messages.h"
#include "search/custom_dictionary.h"
#include "search/memory_index.h"
#include "search/query_analysis.h"
#include "search/related_results.h"
#include "messages/related_texts.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "search/traditional_chinese.h"
#include "segmenter/segmenter.h"
#include "settings/settings.h"

namespace tembrio::cli {

namespace {

// One bucket as the result tree shows it: the header, each library, each hit with its score,
// two spaces of indentation per level.
void print_bucket(const QString& header, const std::vector<ScoredResult>& hits, Console& io) {
    io.out(header);
    for (const LibraryGroup& group : group_results(hits)) {
        io.out(QStringLiteral("  ") + terminal_text(group.library));
        for (const ScoredResult* hit : group.hits) {
            io.out(QStringLiteral("    ") + terminal_text(hit->name) + QStringLiteral(" (") +
                   QString::number(hit->score) + QStringLiteral(")"));
        }
    }
}

// A status that ends the search before any result: printed, and the user must act.
int stop_with(const QString& status, bool json, Console& io) {
    if (json) {
        write_search_json(io, status, nullptr, true);
    } else {
        io.out(terminal_text(status));
    }
    return STATUS_USER;
}

// The related list of a search over `index`: the hits that the ranking by the extended
// analysis finds and neither list of `analysis` holds. `ranked` gave those lists (complete
// when no limit cut them).
std::vector<RelatedResult> related_over(const MemoryIndex& index, const QString& simplified,
                                        const TermDictionary& dictionary,
                                        const QueryAnalysis& analysis,
                                        const RankedSearch& ranked) {
    const SearchOutcome extended = index.search_all(extended_analysis_for(simplified, dictionary));
    if (extended.precise.empty() && extended.broad.empty()) return {};
    SearchOutcome ordinary;
    if (ranked.limit() >= ranked.precise_count() && ranked.limit() >= ranked.broad_count()) {
        RankedHits hits = collect_hits(ranked);
        ordinary.precise = std::move(hits.precise);
        ordinary.broad = std::move(hits.broad);
    } else {
        ordinary = index.search_all(analysis);
    }
    return related_results(analysis, ordinary, extended);
}

const QString USAGE =
    QStringLiteral("search [--json] [--limit N] [--] QUERY | search [--limit N] -");

int run_search(const QStringList& given_words, Console& io) {
    QStringList words = given_words;
    std::size_t limit = SIZE_MAX;
    if (!take_limit_option(words, limit, io)) return usage_error(io, USAGE);
    Arguments args;
    const QString json_option = QStringLiteral("--json");
    if (!parse_arguments(words, {json_option}, args, io)) return STATUS_FAILURE;
    if (args.operands.size() > 1) return usage_error(io, USAGE);
    const bool json = args.has(json_option);
    if (!prepare_data_folder(io, IndexUse::needed)) return STATUS_FAILURE;
    if (args.operands == QStringList{QStringLiteral("-")} && !words.contains("--")) {
        return answer_query_lines(io, limit);
    }

    const QString query = trim_text(args.operands.isEmpty() ? QString() : args.operands.front());
    if (query.isEmpty()) return stop_with(MSG_ENTER_QUERY, json, io);

    const SearchDictionary dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
    const QString simplified = to_simplified(query);
    QueryAnalysis analysis;
    try {
        analysis = analyze_query(simplified, *dictionary.dictionary);
    } catch (const SegmenterError& e) {
        io.err(ANALYSIS_FAILED_PREFIX + terminal_text(QString::fromUtf8(e.what())));
        return STATUS_FAILURE;
    }

    std::shared_ptr<const MemoryIndex> index;
    std::unique_ptr<RankedSearch> ranked;
    HitMetadata metadata;
    try {
        index = MemoryIndex::load(DB);
        ranked = index->rank(analysis, limit);
        if (json) metadata = read_hit_metadata(DB);
    } catch (const DatabaseError& e) {
        if (e.damaged()) {
            io.err(terminal_text(QString::fromUtf8(e.what())));
            return stop_with(MSG_INDEX_DAMAGED, json, io);
        }
        io.err(READ_INDEX_FAILED_PREFIX + terminal_text(QString::fromUtf8(e.what())));
        return STATUS_FAILURE;
    }
    if (ranked->index_empty()) {
        return stop_with(MSG_NO_INDEX, json, io);
    }

    std::vector<RelatedResult> related =
        related_over(*index, simplified, *dictionary.dictionary, analysis, *ranked);
    if (related.size() > limit) related.resize(limit);
    const QString status = search_status_text(qsizetype(ranked->precise_count()),
                                              qsizetype(ranked->broad_count())) +
                           related_status_text(qsizetype(related.size())) +
                           dictionary.problem_text;
    if (json) {
        const std::string related_text =
            related_json(related).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        write_search_json(io, status, ranked.get(), true, &related_text, &metadata);
    } else {
        const RankedHits hits = collect_hits(*ranked);
        io.out(terminal_text(status));
        print_bucket(precise_header_text(qsizetype(hits.precise_count)), hits.precise, io);
        print_bucket(broad_header_text(qsizetype(hits.broad_count)), hits.broad, io);
        if (!related.empty()) {
            print_bucket(related_header_text(qsizetype(related.size())), related_hits(related), io);
        }
    }
    return STATUS_OK;
}

}  // namespace

Command search_command() {
    return {QStringLiteral("search"), USAGE,
            QStringLiteral("Searches the index as the window does and prints the status line and "
                           "the result tree (bucket, library, hit with its score), or JSON with "
                           "--json. With - it answers each line of standard input with one "
                           "line of JSON; --limit N keeps the first N hits of each list."),
            run_search};
}

}  // namespace tembrio::cli
