// `tembrio-cli search QUERY`: what the window shows after a search, as text or JSON; and
// `search -`, one query a line.
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/json_stream.h"
#include "cli/report_output.h"
#include "cli/terminal_text.h"
#include "common/text_rules.h"
#include "index/index_database.h"
#include "messages/cli_texts.h"
#include "messages/failure_texts.h"
#include "messages/messages.h"
#include "messages/related_texts.h"
#include "messages/relevance_texts.h"
#include "search/custom_dictionary.h"
#include "search/dictionary.h"
#include "search/memory_index.h"
#include "search/query_analysis.h"
#include "search/related_results.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "search/search_flow.h"
#include "search/traditional_chinese.h"
#include "segmenter/segmenter.h"
#include "settings/settings.h"
#include "usecases/search_dictionary.h"
#include "usecases/search_report.h"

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

// Runs `load` on a thread of its own, from construction to destruction, so that what it loads
// is there when the search asks for it. A load that fails is left for the search to repeat and
// report.
class Prefetch {
public:
    explicit Prefetch(std::function<void()> load)
        : thread_([load = std::move(load)] {
              try {
                  load();
              } catch (...) {
              }
          }) {}
    ~Prefetch() { thread_.join(); }
    Prefetch(const Prefetch&) = delete;
    Prefetch& operator=(const Prefetch&) = delete;

private:
    std::thread thread_;
};

const QString USAGE = QStringLiteral(
    "search [--json] [--ranked [--explain]] [--limit N] [--] QUERY | "
    "search [--ranked [--explain]] [--limit N] -");

// The ranked view's list as text: one line a hit, "[mark] name · library (relevance)", with
// --explain the tooltip's line under it.
void print_ranked(const RelevanceRanking& ranking, std::size_t limit, bool explain, Console& io) {
    io.out(ranked_header_text(qsizetype(ranking.hits.size())));
    const std::size_t count = std::min(limit, ranking.hits.size());
    for (std::size_t i = 0; i < count; ++i) {
        const RankedHit& ranked = ranking.hits[i];
        io.out(
            QStringLiteral("  [") + result_list_mark(ranked.list) + QStringLiteral("] ") +
            ranked_item_text(terminal_text(ranked.hit->name), terminal_text(ranked.hit->library)) +
            QStringLiteral(" (") + QString::number(ranked.relevance, 'f', 2) + QStringLiteral(")"));
        if (explain) {
            io.out(
                QStringLiteral("    ") +
                relevance_line(ranked.relevance,
                               ranked.reasons(*ranking.query)));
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
    const bool one_query =
        args.operands != QStringList{QStringLiteral("-")} || words.contains("--");
    const QString query = args.operands.isEmpty() ? QString() : args.operands.front();
    // The segmenter's data, the built-in tables and the index are loaded while the data folder
    // is prepared and the query analysed; the search then finds them loaded.
    std::optional<Prefetch> segmenter;
    std::optional<Prefetch> tables;
    const bool searched = one_query && !trim_text(query).isEmpty();
    if (searched) {
        segmenter.emplace([] { Segmenter::shared(); });
        tables.emplace([] { extended_dictionary_for(builtin_dictionary()); });
    }
    if (!prepare_data_folder(io, IndexUse::needed)) return STATUS_FAILURE;
    if (!one_query) return answer_query_lines(io, limit, by_relevance, explain);

    MemoryIndexStore store(DB);
    std::optional<Prefetch> index;
    if (searched) index.emplace([&store] { store.get(); });
    const SearchDictionary dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
    // The first screen is put in order by the search; the rest as it is written.
    RankedSearchAnswer answer = ranked_search(query, store, dictionary, limit, FIRST_SCREEN_HITS,
                                              nullptr, by_relevance);
    index.reset();
    const SearchReport& report = answer.report;
    if (report.kind != SearchReport::Kind::results) {
        return print_stopped_search(io, report, json, true);
    }
    const RankedRun& run = answer.run;
    const QString& status = report.status;
    if (json) {
        HitMetadata metadata;
        try {
            metadata = read_hit_metadata(DB);
        } catch (const DatabaseError& e) {
            return print_status(io, READ_INDEX_FAILED_PREFIX + failure_text(e),
                                ExitClass::failure);
        }
        const RankedJson ranked{answer.ranking, limit, explain};
        write_search_json(io, status, run, limit, true, &metadata,
                          answer.ranking ? &ranked : nullptr);
    } else {
        const RankedHits hits = collect_hits(*run.ordinary);
        io.out(terminal_text(status));
        print_bucket(precise_header_text(qsizetype(hits.precise_count)), hits.precise, io);
        print_bucket(broad_header_text(qsizetype(hits.broad_count)), hits.broad, io);
        // The header counts the whole list, as the other two do; --limit cuts its hits.
        const std::size_t related = std::min(limit, report.related_count);
        if (report.related_count > 0) {
            print_bucket(related_header_text(qsizetype(report.related_count)),
                         related_hits(related_entries(run, 0, related)), io);
        }
        if (answer.ranking) print_ranked(*answer.ranking, limit, explain, io);
    }
    return exit_status(report.exit_class);
}

}  // namespace

Command search_command() { return {QStringLiteral("search"), USAGE, SEARCH_SUMMARY, run_search}; }

}  // namespace tembrio::cli
