// `tembrio-cli search QUERY`: what the window shows after a search, as text or JSON.
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/search_related_output.h"
#include "cli/terminal_text.h"
#include "common/path_style.h"
#include "common/text_rules.h"
#include "messages/messages.h"
#include "search/custom_dictionary.h"
#include "search/related_results.h"
#include "search/related_texts.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "search/search_flow.h"
#include "settings/settings.h"

namespace tembrio::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) { return text.toStdString(); }

Json text_array(const QStringList& texts) {
    Json out = Json::array();
    for (const QString& text : texts) out.push_back(utf8(text));
    return out;
}

Json hit_json(const ScoredResult& r) {
    Json out = Json::object();
    out["name"] = utf8(r.name);
    out["path"] = utf8(native_path(r.path));  // as Windows writes it; the row keeps its form
    out["library"] = utf8(r.library);
    out["score"] = r.score;
    out["bucket"] = utf8(bucket_name(r.bucket));
    out["matched_category"] = text_array(r.matched_category);
    out["matched_support"] = text_array(r.matched_support);
    out["matched_phrases"] = text_array(r.matched_phrases);
    out["matched_negative"] = text_array(r.matched_negative);
    return out;
}

Json hits_json(const std::vector<ScoredResult>& hits) {
    Json out = Json::array();
    for (const ScoredResult& r : hits) out.push_back(hit_json(r));
    return out;
}

void print_json(const QString& status, const std::vector<ScoredResult>& precise,
                const std::vector<ScoredResult>& broad, Console& io, const Json& related = Json()) {
    Json out = Json::object();
    out["status"] = utf8(status);
    out["precise"] = hits_json(precise);
    out["broad"] = hits_json(broad);
    if (!related.is_null()) out["related"] = related;
    io.out(QString::fromStdString(out.dump(2, ' ', false, Json::error_handler_t::replace)));
}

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
        print_json(status, {}, {}, io);
    } else {
        io.out(terminal_text(status));
    }
    return STATUS_USER;
}

const QString USAGE = QStringLiteral("search [--json] [--] QUERY");

int run_search(const QStringList& words, Console& io) {
    Arguments args;
    const QString json_option = QStringLiteral("--json");
    if (!parse_arguments(words, {json_option}, args, io)) return STATUS_FAILURE;
    if (args.operands.size() > 1) return usage_error(io, USAGE);
    const bool json = args.has(json_option);
    if (!prepare_data_folder(io, IndexUse::needed)) return STATUS_FAILURE;

    const QString query = trim_text(args.operands.isEmpty() ? QString() : args.operands.front());
    if (query.isEmpty()) return stop_with(MSG_ENTER_QUERY, json, io);

    const SearchRun run = perform_search(query, DB, load_search_dictionary(CUSTOM_TERMS_FILE));
    switch (run.kind) {
        case SearchRun::Kind::analysis_failed:
            io.err(ANALYSIS_FAILED_PREFIX + terminal_text(run.error));
            return STATUS_FAILURE;
        case SearchRun::Kind::read_failed:
            io.err(READ_INDEX_FAILED_PREFIX + terminal_text(run.error));
            return STATUS_FAILURE;
        case SearchRun::Kind::index_damaged:
            io.err(terminal_text(run.error));
            return stop_with(MSG_INDEX_DAMAGED, json, io);
        case SearchRun::Kind::index_empty:
            return stop_with(MSG_NO_INDEX, json, io);
        case SearchRun::Kind::cancelled:  // not without a cancel flag
            return STATUS_FAILURE;
        case SearchRun::Kind::results:
            break;
    }

    const SearchOutcome& outcome = *run.outcome;
    const QString status = search_run_status(run);
    static const std::vector<RelatedResult> none;
    const std::vector<RelatedResult>& related = run.related ? *run.related : none;
    if (json) {
        print_json(status, outcome.precise, outcome.broad, io, related_json(related));
    } else {
        io.out(terminal_text(status));
        print_bucket(precise_header_text(qsizetype(outcome.precise.size())), outcome.precise, io);
        print_bucket(broad_header_text(qsizetype(outcome.broad.size())), outcome.broad, io);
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
                           "--json."),
            run_search};
}

}  // namespace tembrio::cli
