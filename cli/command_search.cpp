// `tembrio-cli search QUERY`: what the window shows after a search, as text or JSON.
#include <string>

#include "cli/commands.h"
#include "cli/json_stream.h"
#include "cli/terminal_text.h"
#include "common/text_rules.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "search/custom_dictionary.h"
#include "search/query_analysis.h"
#include "search/result_grouping.h"
#include "search/memory_index.h"
#include "search/scoring.h"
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
        io.out(status);
    }
    return STATUS_USER;
}

const QString USAGE = QStringLiteral("search [--json] [--limit N] [--] QUERY | search [--limit N] -");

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
    QueryAnalysis analysis;
    try {
        analysis = analyze_query(query, *dictionary.dictionary);
    } catch (const SegmenterError& e) {
        io.err(ANALYSIS_FAILED_PREFIX + QString::fromUtf8(e.what()));
        return STATUS_FAILURE;
    }

    std::unique_ptr<RankedSearch> ranked;
    try {
        ranked = MemoryIndex::load(DB)->rank(analysis, limit);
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

    const QString status = search_status_text(qsizetype(ranked->precise_count()),
                                              qsizetype(ranked->broad_count())) +
                           dictionary.problem_text;
    if (json) {
        write_search_json(io, status, ranked.get(), true);
    } else {
        const RankedHits hits = collect_hits(*ranked);
        io.out(terminal_text(status));
        print_bucket(precise_header_text(qsizetype(hits.precise_count)), hits.precise, io);
        print_bucket(broad_header_text(qsizetype(hits.broad_count)), hits.broad, io);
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
