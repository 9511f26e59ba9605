// `tembrio-cli similar [--json] [--limit N] PATH`: the instruments whose previews sound nearest
// to that of the instrument at PATH, as "相似音色" lists them. Paths are printed in the system's
// form, as every command prints them.
#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/json_stream.h"
#include "cli/terminal_text.h"
#include "common/path_style.h"
#include "index/index_database.h"
#include "listening/similar_sounds.h"
#include "messages/cli_texts.h"
#include "messages/failure_texts.h"
#include "messages/listening_messages.h"
#include "messages/messages.h"
#include "settings/settings.h"

namespace tembrio::cli {

namespace {

using Json = nlohmann::ordered_json;

// Without --limit the list stops at 20 hits, where the search command starts from no cut at all.
constexpr std::size_t DEFAULT_LIMIT = 20;

const QString USAGE = QStringLiteral("similar [--json] [--limit N] [--] PATH");

// Results go to standard output, as text or JSON; a path with no analysed preview and an index
// that cannot be read are told on the error stream, with different exit codes.
int run_similar(const QStringList& given_words, Console& io) {
    QStringList words = given_words;
    std::size_t limit = DEFAULT_LIMIT;
    // Taken out before parse_arguments, which is told of --json alone: "--limit 5 a.nki" leaves
    // just "a.nki" to parse.
    if (!take_limit_option(words, limit, io)) return usage_error(io, USAGE);
    Arguments args;
    const QString json_option = QStringLiteral("--json");
    if (!parse_arguments(words, {json_option}, args, io)) return STATUS_FAILURE;
    // An empty path is refused along with a missing or second one, before the data folder is
    // prepared.
    if (args.operands.size() != 1 || args.operands.front().isEmpty()) {
        return usage_error(io, USAGE);
    }
    if (!prepare_data_folder(io, IndexUse::needed)) return STATUS_FAILURE;
    const QString path = args.operands.front();
    SimilarSounds found;
    try {
        found = find_similar_sounds(DB, path, limit);
    } catch (const DatabaseError& e) {
        io.err(READ_INDEX_FAILED_PREFIX + terminal_text(failure_text(e)));
        return STATUS_FAILURE;
    }
    // An outcome of its own and not a failure to read: a script can tell STATUS_USER here from
    // STATUS_FAILURE above. With --json too, no document is written.
    if (found.kind == SimilarSounds::Kind::not_analysed) {
        io.err(terminal_text(not_analysed_message(path)));
        return STATUS_USER;
    }
    if (args.has(json_option)) {
        Json out = Json::object();
        out["of"] = native_path(found.of).toStdString();
        Json similar = Json::array();
        for (const SimilarSound& s : found.similar) {
            // A null library becomes JSON null, while an empty one that is not null stays "". The
            // distance keeps its full value here; the text form rounds it to one decimal.
            similar.push_back(Json::object(
                {{"path", native_path(s.entry.path).toStdString()},
                 {"name", s.entry.name.toStdString()},
                 {"library",
                  s.entry.library.isNull() ? Json() : Json(s.entry.library.toStdString())},
                 {"distance", double(s.distance)}}));
        }
        out["similar"] = similar;
        // With the replace handler, bytes that are not UTF-8 are substituted; the default handler
        // would throw.
        io.out(QString::fromStdString(out.dump(2, ' ', false, Json::error_handler_t::replace)));
        return STATUS_OK;
    }
    // With no entry for the path, the title falls back on the file name less its last suffix:
    // "Pad.v2.nki" gives "Pad.v2".
    const QString name = found.entry ? found.entry->name : QFileInfo(path).completeBaseName();
    io.out(terminal_text(similar_list_title(name, qsizetype(found.similar.size()))));
    // The distance is filled in first, and the three texts then in a single call, so a name that
    // itself holds "%4" is not taken for a place to fill.
    for (const SimilarSound& s : found.similar) {
        // Each field made safe for the terminal, then joined by tabs of their own.
        io.out(QStringLiteral("%1\t%2\t%3\t%4")
                   .arg(double(s.distance), 0, 'f', 1)
                   .arg(terminal_text(s.entry.name), terminal_text(s.entry.library),
                        terminal_text(native_path(s.entry.path))));
    }
    return STATUS_OK;
}

}  // namespace

Command similar_command() {
    return {QStringLiteral("similar"), USAGE, SIMILAR_SUMMARY, run_similar};
}

}  // namespace tembrio::cli
