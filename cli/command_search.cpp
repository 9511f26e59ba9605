// `tembrio-cli search QUERY`: what the window shows after a search, as text or JSON; and
// `search -`, one query a line.
#include <string>

#include "cli/commands.h"
#include "cli/json_stream.h"
#include "cli/terminal_text.h"
#include "common/text_rules.h"
#include "index/index_database.h"
#include "messages/messages.h"
#include "messages/related_texts.h"
#include "search/custom_dictionary.h"
#include "search/memory_index.h"
#include "search/query_analysis.h"
#include "search/related_results.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "search/search_flow.h"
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
    MemoryIndexStore store(DB);
    // The first screen is put in order by the search; the rest as it is written.
    RankedRun run =
        rank_search(query, store, dictionary, nullptr, std::min(limit, FIRST_SCREEN_HITS));
    switch (run.kind) {
        case SearchRun::Kind::analysis_failed:
            io.err(ANALYSIS_FAILED_PREFIX + terminal_text(run.error));
            return STATUS_FAILURE;
        case SearchRun::Kind::index_damaged:
            io.err(terminal_text(run.error));
            return stop_with(MSG_INDEX_DAMAGED, json, io);
        case SearchRun::Kind::read_failed:
            io.err(READ_INDEX_FAILED_PREFIX + terminal_text(run.error));
            return STATUS_FAILURE;
        case SearchRun::Kind::index_empty:
            return stop_with(MSG_NO_INDEX, json, io);
        case SearchRun::Kind::cancelled:  // nothing cancels it here
        case SearchRun::Kind::results:
            break;
    }
    run.ordinary->set_limit(limit);
    const QString status = ranked_run_status(run, limit, false);
    if (json) {
        HitMetadata metadata;
        try {
            metadata = read_hit_metadata(DB);
        } catch (const DatabaseError& e) {
            io.err(READ_INDEX_FAILED_PREFIX + terminal_text(QString::fromUtf8(e.what())));
            return STATUS_FAILURE;
        }
        write_search_json(io, status, run, limit, true, &metadata);
    } else {
        const RankedHits hits = collect_hits(*run.ordinary);
        io.out(terminal_text(status));
        print_bucket(precise_header_text(qsizetype(hits.precise_count)), hits.precise, io);
        print_bucket(broad_header_text(qsizetype(hits.broad_count)), hits.broad, io);
        const std::size_t related = std::min(limit, run.related_count());
        if (related > 0) {
            print_bucket(related_header_text(qsizetype(related)),
                         related_hits(related_entries(run, 0, related)), io);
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
