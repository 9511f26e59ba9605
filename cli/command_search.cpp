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
#include "messages/relevance_texts.h"
#include "search/custom_dictionary.h"
#include "search/memory_index.h"
#include "search/query_analysis.h"
#include "search/ranked_union.h"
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

const QString USAGE = QStringLiteral(
    "search [--json] [--ranked [--explain]] [--limit N] [--] QUERY | "
    "search [--ranked [--explain]] [--limit N] -");

// The ranked view's list as text: one line a hit, "[mark] name · library (relevance)".
void print_ranked(const RelevanceRanking& ranking, std::size_t limit, bool explain, Console& io) {
    io.out(QStringLiteral("按相关度排列（%1）").arg(ranking.hits.size()));
    const std::size_t count = std::min(limit, ranking.hits.size());
    for (std::size_t i = 0; i < count; ++i) {
        const RankedHit& ranked = ranking.hits[i];
        QString line = QStringLiteral("  [") + result_list_mark(ranked.list) +
                       QStringLiteral("] ") + terminal_text(ranked.hit->name) +
                       QStringLiteral(" · ") + terminal_text(ranked.hit->library) +
                       QStringLiteral(" (") + QString::number(ranked.relevance, 'f', 2) +
                       QStringLiteral(")");
        io.out(line);
        if (explain) {
            io.out(
                QStringLiteral("    ") +
                relevance_line(ranked.relevance,
                               ranking.query->reasons({ranked.hit, ranked.list}, ranked.features)));
        }
    }
}

int run_search(const QStringList& given_words, Console& io) {
    QStringList words = given_words;
    std::size_t limit = SIZE_MAX;
    if (!take_limit_option(words, limit, io)) return usage_error(io, USAGE);
    Arguments args;
    const QString json_option = QStringLiteral("--json");
    const QString ranked_option = QStringLiteral("--ranked");
    const QString explain_option = QStringLiteral("--explain");
    if (!parse_arguments(words, {json_option, ranked_option, explain_option}, args, io)) {
        return STATUS_FAILURE;
    }
    if (args.operands.size() > 1) return usage_error(io, USAGE);
    const bool json = args.has(json_option);
    const bool by_relevance = args.has(ranked_option);
    const bool explain = args.has(explain_option);
    if (explain && !by_relevance) return usage_error(io, USAGE);
    if (!prepare_data_folder(io, IndexUse::needed)) return STATUS_FAILURE;
    if (args.operands == QStringList{QStringLiteral("-")} && !words.contains("--")) {
        return answer_query_lines(io, limit, by_relevance, explain);
    }

    const QString query = trim_text(args.operands.isEmpty() ? QString() : args.operands.front());
    if (query.isEmpty()) return stop_with(MSG_ENTER_QUERY, json, io);

    const SearchDictionary dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
    MemoryIndexStore store(DB);
    // The first screen is put in order by the search; the rest as it is written.
    RankedRun run = rank_search(query, store, dictionary, nullptr,
                                by_relevance ? SIZE_MAX : std::min(limit, FIRST_SCREEN_HITS));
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
    // The ranking reads the whole lists: made before the limit cuts them.
    std::shared_ptr<const RelevanceRanking> ranking;
    if (by_relevance) ranking = rank_run(run);
    run.ordinary->set_limit(limit);
    const QString status = ranked_run_status(run, true);
    if (json) {
        HitMetadata metadata;
        try {
            metadata = read_hit_metadata(DB);
        } catch (const DatabaseError& e) {
            io.err(READ_INDEX_FAILED_PREFIX + terminal_text(QString::fromUtf8(e.what())));
            return STATUS_FAILURE;
        }
        const RankedJson ranked{ranking, limit, explain};
        write_search_json(io, status, run, limit, true, &metadata, ranking ? &ranked : nullptr);
    } else {
        const RankedHits hits = collect_hits(*run.ordinary);
        io.out(terminal_text(status));
        print_bucket(precise_header_text(qsizetype(hits.precise_count)), hits.precise, io);
        print_bucket(broad_header_text(qsizetype(hits.broad_count)), hits.broad, io);
        const std::size_t related = std::min(limit, run.related_count());
        if (related > 0) {
            print_bucket(related_header_text(qsizetype(run.related_count())),
                         related_hits(related_entries(run, 0, related)), io);
        }
        if (ranking) print_ranked(*ranking, limit, explain, io);
    }
    return STATUS_OK;
}

}  // namespace

Command search_command() {
    return {
        QStringLiteral("search"), USAGE,
        QStringLiteral("Searches the index as the window does and prints the status line and "
                       "the result tree (bucket, library, hit with its score), or JSON with "
                       "--json. With - it answers each line of standard input with one "
                       "line of JSON; --limit N keeps the first N hits of each list. --ranked adds "
                       "every hit of the three lists once in relevance order (\"ranked\"), "
                       "--explain each one's features and reasons."),
        run_search};
}

}  // namespace tembrio::cli
