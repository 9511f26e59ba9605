#include "cli/json_stream.h"

#include <QByteArray>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/report_output.h"
#include "cli/terminal_text.h"
#include "common/path_style.h"
#include "common/text_rules.h"
#include "common/utf8.h"
#include "index/index_database.h"
#include "index/library_scan.h"
#include "messages/failure_texts.h"
#include "messages/cli_texts.h"
#include "messages/messages.h"
#include "messages/related_texts.h"
#include "messages/relevance_texts.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "search/query_analysis.h"
#include "search/result_grouping.h"
#include "search/score_rules.h"
#include "search/traditional_chinese.h"
#include "segmenter/segmenter.h"
#include "settings/settings.h"
#include "usecases/search_report.h"

namespace tembrio::cli {

namespace {

// Output gathered and written in pieces of about this size.
constexpr std::size_t FLUSH_BYTES = 1 << 16;

class Output {
public:
    explicit Output(Console& io) : io_(io) { text_.reserve(FLUSH_BYTES + 4096); }
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string& text() { return text_; }
    void maybe_flush() {
        if (text_.size() >= FLUSH_BYTES) flush();
    }
    void flush() {
        if (text_.empty()) return;
        io_.out_raw(text_);
        text_.clear();
    }

private:
    Console& io_;
    std::string text_;
};

// The layout of one document: line breaks and indentation, or none.
struct Layout {
    bool indented;
    void line(std::string& out, int depth) const {
        if (!indented) return;
        // A line break and the indentation, appended at once for the depths a document has.
        static constexpr std::string_view BREAK = "\n                                ";
        const std::size_t size = 1 + std::size_t(depth) * 2;
        if (size <= BREAK.size()) {
            out.append(BREAK.substr(0, size));
        } else {
            out.push_back('\n');
            out.append(std::size_t(depth) * 2, ' ');
        }
    }
    // The end of a key: its closing quote and the colon.
    std::string_view key_end() const { return indented ? "\": " : "\":"; }
};

// `key` is written as it is (the callers' keys need no escapes).
void append_key(std::string& out, const Layout& layout, int depth, std::string_view key,
                bool first) {
    if (!first) out.push_back(',');
    layout.line(out, depth);
    out.push_back('"');
    out.append(key);
    out.append(layout.key_end());
}

void append_list(std::string& out, const Layout& layout, int depth,
                 const std::vector<std::uint32_t>& ids, const std::vector<std::string>& texts) {
    if (ids.empty()) {
        out.append("[]");
        return;
    }
    out.push_back('[');
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out.push_back(',');
        layout.line(out, depth + 1);
        out.append(texts[ids[i]]);
    }
    layout.line(out, depth);
    out.push_back(']');
}

void append_texts(std::string& out, const Layout& layout, int depth, const QStringList& texts) {
    if (texts.isEmpty()) {
        out.append("[]");
        return;
    }
    out.push_back('[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) out.push_back(',');
        layout.line(out, depth + 1);
        append_json_string(out, texts[i].toStdString());
    }
    layout.line(out, depth);
    out.push_back(']');
}

void append_metadata(std::string& out, const Layout& layout, int depth, const StoredMetadata& m) {
    out.push_back('{');
    const std::pair<const char*, const QString*> texts[] = {
        {"name", &m.name}, {"author", &m.author}, {"vendor", &m.vendor}};
    bool first = true;
    for (const auto& [key, text] : texts) {
        append_key(out, layout, depth + 1, key, first);
        first = false;
        append_json_string(out, text->toStdString());
    }
    append_key(out, layout, depth + 1, "bank_chain", false);
    append_texts(out, layout, depth + 1, m.bank_chain);
    append_key(out, layout, depth + 1, "tags", false);
    append_texts(out, layout, depth + 1, m.attributes);
    append_key(out, layout, depth + 1, "product", false);
    append_json_string(out, m.product.toStdString());
    append_key(out, layout, depth + 1, "company", false);
    append_json_string(out, m.company.toStdString());
    layout.line(out, depth);
    out.push_back('}');
}

// The keys of a hit's members as they are written at `depth`, each with the comma, line
// break and indentation before it and the colon after it: made once a list, appended at once.
struct HitKeys {
    HitKeys(const Layout& layout, int depth) {
        const auto key = [&](std::string_view name, bool first) {
            std::string text;
            append_key(text, layout, depth + 1, name, first);
            return text;
        };
        name = key("name", true);
        path = key("path", false);
        library = key("library", false);
        score = key("score", false);
        bucket = key("bucket", false);
        category = key("matched_category", false);
        support = key("matched_support", false);
        phrases = key("matched_phrases", false);
        negative = key("matched_negative", false);
        matched_metadata = key("matched_metadata", false);
        metadata = key("metadata", false);
    }
    std::string name, path, library, score, bucket, category, support, phrases, negative,
        matched_metadata, metadata;
};

// `path` is the caller's scratch space, reused from hit to hit.
void append_hit(std::string& out, const Layout& layout, int depth, const HitKeys& keys,
                const HitView& hit, const std::vector<std::string>& texts,
                const std::string& bucket, const HitMetadata* metadata, std::string& path) {
    out.push_back('{');
    out.append(keys.name);
    append_json_string(out, hit.name);
    out.append(keys.path);
    path.assign(hit.path_head);
    path.append(hit.path_tail);
    const StoredMetadata* own = nullptr;
    if (metadata != nullptr) own = metadata->find(path);
    // Shown in the system's form; the separators are ASCII, so the bytes can be replaced.
    if (host_path_style() == PathStyle::windows) std::replace(path.begin(), path.end(), '/', '\\');
    append_json_string(out, path);
    out.append(keys.library);
    append_json_string(out, shown_library(hit.library));
    out.append(keys.score);
    char number[16];
    const auto written = std::to_chars(number, number + sizeof number, hit.score);
    out.append(number, std::size_t(written.ptr - number));
    out.append(keys.bucket);
    out.append(bucket);
    out.append(keys.category);
    append_list(out, layout, depth + 1, *hit.category, texts);
    out.append(keys.support);
    append_list(out, layout, depth + 1, *hit.support, texts);
    out.append(keys.phrases);
    append_list(out, layout, depth + 1, *hit.phrases, texts);
    out.append(keys.negative);
    append_list(out, layout, depth + 1, *hit.negative, texts);
    if (own != nullptr) {
        out.append(keys.matched_metadata);
        append_list(out, layout, depth + 1, *hit.metadata, texts);
        out.append(keys.metadata);
        append_metadata(out, layout, depth + 1, *own);
    }
    layout.line(out, depth);
    out.push_back('}');
}

void append_hits(Output& output, const Layout& layout, const RankedSearch* ranked, Bucket bucket,
                 const std::vector<std::string>& texts, const HitMetadata* metadata) {
    std::string& out = output.text();
    const std::size_t count =
        ranked == nullptr
            ? 0
            : std::min(ranked->limit(),
                       bucket == Bucket::precise ? ranked->precise_count() : ranked->broad_count());
    if (count == 0) {
        out.append("[]");
        return;
    }
    std::string bucket_text;
    append_json_string(bucket_text, bucket_name(bucket).toStdString());
    out.push_back('[');
    bool first = true;
    std::string path;
    const HitKeys keys(layout, 2);
    ranked->for_each_hit(bucket, [&](const HitView& hit) {
        if (!first) out.push_back(',');
        first = false;
        layout.line(out, 2);
        append_hit(out, layout, 2, keys, hit, texts, bucket_text, metadata, path);
        output.maybe_flush();
    });
    layout.line(out, 1);
    out.push_back(']');
}

}  // namespace

namespace {

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

std::uint64_t word_at(const char* bytes) {
    std::uint64_t w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

// The high bit of each byte of `w` that is zero, and maybe of bytes above one that is.
std::uint64_t zero_bytes(std::uint64_t w) { return (w - EVERY_BYTE) & ~w & HIGH_BITS; }

// The high bits of the bytes of `w` that are escaped in a JSON string (a byte below 0x20, '"'
// or '\\'), and maybe of bytes above one that is: the lowest bit set is always the first such
// byte (a borrow runs only from a byte that is one upwards).
std::uint64_t escape_bytes(std::uint64_t w) {
    const std::uint64_t below_space = (w - EVERY_BYTE * 0x20) & ~w & HIGH_BITS;
    return below_space | zero_bytes(w ^ (EVERY_BYTE * '"')) | zero_bytes(w ^ (EVERY_BYTE * '\\'));
}

bool word_needs_escape(std::uint64_t w) { return escape_bytes(w) != 0; }

bool byte_needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void append_escape(std::string& out, unsigned char c) {
    static constexpr char HEX[] = "0123456789abcdef";
    char escape = 0;
    switch (c) {
        case '"':
            escape = '"';
            break;
        case '\\':
            escape = '\\';
            break;
        case '\b':
            escape = 'b';
            break;
        case '\f':
            escape = 'f';
            break;
        case '\n':
            escape = 'n';
            break;
        case '\r':
            escape = 'r';
            break;
        case '\t':
            escape = 't';
            break;
        default:
            break;
    }
    if (escape != 0) {
        const char two[2] = {'\\', escape};
        out.append(two, 2);
    } else {
        const char six[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
        out.append(six, 6);
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    // One pass a word at a time: whether the text is all ASCII (so valid UTF-8) and whether
    // any byte of it is escaped.
    std::uint64_t high = 0;
    bool escapes = false;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint64_t w = word_at(bytes + i);
        high |= w;
        escapes = escapes || word_needs_escape(w);
    }
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        high |= c;
        escapes = escapes || byte_needs_escape(c);
    }
    if ((high & HIGH_BITS) != 0 && !is_valid_utf8(text)) {
        const QByteArray decoded = text_from_utf8(text).toUtf8();
        append_json_string(out, std::string_view(decoded.constData(), std::size_t(decoded.size())));
        return;
    }
    out.push_back('"');
    if (!escapes) {
        out.append(text);
        out.push_back('"');
        return;
    }
    std::size_t plain = 0;  // start of the run not yet copied
    i = 0;
    const auto escape_at = [&](std::size_t at) {
        out.append(text.substr(plain, at - plain));
        append_escape(out, static_cast<unsigned char>(bytes[at]));
        plain = at + 1;
    };
    for (; i + 8 <= size; i += 8) {
        const std::uint64_t w = word_at(bytes + i);
        if (!word_needs_escape(w)) continue;
        if constexpr (std::endian::native == std::endian::little) {
            // The escaped bytes of the word one after the other, each the lowest bit set; the
            // bytes up to one escaped read as plain letters after it, so that no borrow from
            // them marks a byte above.
            for (std::uint64_t rest = w;;) {
                const std::uint64_t found = escape_bytes(rest);
                if (found == 0) break;
                const int byte = std::countr_zero(found) / 8;
                escape_at(i + std::size_t(byte));
                const std::uint64_t done =
                    byte == 7 ? ~std::uint64_t(0) : (std::uint64_t(1) << ((byte + 1) * 8)) - 1;
                rest = (rest & ~done) | (EVERY_BYTE * 'a' & done);
            }
        } else {
            for (std::size_t at = i; at < i + 8; ++at) {
                if (byte_needs_escape(static_cast<unsigned char>(bytes[at]))) escape_at(at);
            }
        }
    }
    for (; i < size; ++i) {
        if (byte_needs_escape(static_cast<unsigned char>(bytes[i]))) escape_at(i);
    }
    out.append(text.substr(plain));
    out.push_back('"');
}

HitMetadata::HitMetadata(std::unique_ptr<MetadataLookup> lookup) : lookup_(std::move(lookup)) {}

const StoredMetadata* HitMetadata::find(std::string_view path) const {
    if (empty()) return nullptr;
    found_ = lookup_->find(path);
    return found_ ? &*found_ : nullptr;
}

HitMetadata read_hit_metadata(const QString& db_path) {
    return HitMetadata(std::make_unique<MetadataLookup>(db_path));
}

namespace {

// The members of a hit made as a ScoredResult, as the other lists write theirs (its metadata
// where stored), without the braces.
void append_scored_members(std::string& out, const Layout& layout, int depth,
                           const ScoredResult& hit, const HitMetadata* metadata) {
    append_key(out, layout, depth + 1, "name", true);
    append_json_string(out, hit.name.toStdString());
    append_key(out, layout, depth + 1, "path", false);
    const std::string stored = hit.path.toStdString();
    append_json_string(out, native_path(hit.path).toStdString());
    append_key(out, layout, depth + 1, "library", false);
    append_json_string(out, hit.library.toStdString());
    append_key(out, layout, depth + 1, "score", false);
    out.append(std::to_string(hit.score));
    append_key(out, layout, depth + 1, "bucket", false);
    append_json_string(out, bucket_name(hit.bucket).toStdString());
    append_key(out, layout, depth + 1, "matched_category", false);
    append_texts(out, layout, depth + 1, hit.matched_category);
    append_key(out, layout, depth + 1, "matched_support", false);
    append_texts(out, layout, depth + 1, hit.matched_support);
    append_key(out, layout, depth + 1, "matched_phrases", false);
    append_texts(out, layout, depth + 1, hit.matched_phrases);
    append_key(out, layout, depth + 1, "matched_negative", false);
    append_texts(out, layout, depth + 1, hit.matched_negative);
    if (metadata != nullptr) {
        if (const StoredMetadata* found = metadata->find(stored)) {
            append_key(out, layout, depth + 1, "matched_metadata", false);
            append_texts(out, layout, depth + 1, hit.matched_metadata);
            append_key(out, layout, depth + 1, "metadata", false);
            append_metadata(out, layout, depth + 1, *found);
        }
    }
}

// One hit of the third list: as the other lists write theirs, with "extended_terms" last.
void append_related_hit(std::string& out, const Layout& layout, int depth, const RelatedResult& r,
                        const HitMetadata* metadata) {
    out.push_back('{');
    append_scored_members(out, layout, depth, r.hit, metadata);
    append_key(out, layout, depth + 1, "extended_terms", false);
    append_texts(out, layout, depth + 1, r.extended_terms);
    layout.line(out, depth);
    out.push_back('}');
}

// One hit of the ranked list: its usual members ("extended_terms" for a related hit), then
// "list" and "relevance"; with `explain` also "features" (name: value) and "reasons" (texts).
void append_ranked_hit(std::string& out, const Layout& layout, int depth,
                       const RelevanceRanking& ranking, const RankedHit& ranked, bool explain,
                       const HitMetadata* metadata) {
    out.push_back('{');
    append_scored_members(out, layout, depth, *ranked.hit, metadata);
    if (const QStringList* terms = ranking.extended_terms(ranked)) {
        append_key(out, layout, depth + 1, "extended_terms", false);
        append_texts(out, layout, depth + 1, *terms);
    }
    append_key(out, layout, depth + 1, "list", false);
    append_json_string(out, result_list_name(ranked.list).toStdString());
    append_key(out, layout, depth + 1, "relevance", false);
    out.append(QString::number(ranked.relevance, 'g', 6).toStdString());
    if (explain) {
        const QStringList& names = ranking.query->feature_names();
        const RelevanceFeatures features = ranked.features(*ranking.query);
        append_key(out, layout, depth + 1, "features", false);
        out.push_back('{');
        for (qsizetype i = 0; i < names.size(); ++i) {
            append_key(out, layout, depth + 2, names[i].toStdString().c_str(), i == 0);
            out.append(
                QString::number(features.values[std::size_t(i)], 'g', 6).toStdString());
        }
        layout.line(out, depth + 1);
        out.push_back('}');
        QStringList texts;
        for (const RelevanceReason& reason :
             ranking.query->reasons({ranked.hit, ranked.list}, features)) {
            texts.append(relevance_reason_text(reason));
        }
        append_key(out, layout, depth + 1, "reasons", false);
        append_texts(out, layout, depth + 1, texts);
    }
    layout.line(out, depth);
    out.push_back('}');
}

// "ranked": the first `limit` hits of the ranking, then "ranked_count": all of them.
void append_ranked(Output& output, const Layout& layout, const RankedJson& ranked,
                   const HitMetadata* metadata) {
    std::string& out = output.text();
    const std::size_t count = std::min(ranked.limit, ranked.ranking->hits.size());
    append_key(out, layout, 1, "ranked", false);
    if (count == 0) {
        out.append("[]");
    } else {
        out.push_back('[');
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out.push_back(',');
            layout.line(out, 2);
            append_ranked_hit(out, layout, 2, *ranked.ranking, ranked.ranking->hits[i],
                              ranked.explain, metadata);
            output.maybe_flush();
        }
        layout.line(out, 1);
        out.push_back(']');
    }
    append_key(out, layout, 1, "ranked_count", false);
    out.append(std::to_string(ranked.ranking->hits.size()));
}

// Related hits made at a time: the list is never made whole.
constexpr std::size_t RELATED_CHUNK = 1024;

void append_related(Output& output, const Layout& layout, const RankedRun& run, std::size_t limit,
                    const HitMetadata* metadata) {
    const std::size_t count = std::min(limit, run.related_count());
    std::string& out = output.text();
    if (count == 0) {
        out.append("[]");
        return;
    }
    out.push_back('[');
    for (std::size_t from = 0; from < count; from += RELATED_CHUNK) {
        for (const RelatedResult& r :
             related_entries(run, from, std::min(RELATED_CHUNK, count - from))) {
            if (out.back() != '[') out.push_back(',');
            layout.line(out, 2);
            append_related_hit(out, layout, 2, r, metadata);
            output.maybe_flush();
        }
    }
    layout.line(out, 1);
    out.push_back(']');
}

// The document: status, the two lists, and the third list when `write_related` is given.
void write_document(Console& io, const QString& status, const RankedSearch* ranked, bool indented,
                    const std::function<void(Output&, const Layout&)>& write_related,
                    const HitMetadata* metadata, const RankedJson* by_relevance = nullptr) {
    const Layout layout{indented};
    std::vector<std::string> texts;
    if (ranked != nullptr && !ranked->index_empty() && !ranked->cancelled()) {
        for (const QString& text : ranked->terms().texts()) {
            std::string quoted;
            append_json_string(quoted, text.toStdString());
            texts.push_back(std::move(quoted));
        }
    } else {
        ranked = nullptr;
    }
    Output output(io);
    std::string& out = output.text();
    out.push_back('{');
    append_key(out, layout, 1, "status", true);
    append_json_string(out, status.toStdString());
    append_key(out, layout, 1, "precise", false);
    append_hits(output, layout, ranked, Bucket::precise, texts, metadata);
    append_key(output.text(), layout, 1, "broad", false);
    append_hits(output, layout, ranked, Bucket::broad, texts, metadata);
    if (write_related) {
        append_key(output.text(), layout, 1, "related", false);
        write_related(output, layout);
    }
    if (by_relevance != nullptr) append_ranked(output, layout, *by_relevance, metadata);
    layout.line(output.text(), 0);
    output.text().append("}\n");
}

}  // namespace

void write_search_json(Console& io, const QString& status, const RankedRun& run, std::size_t limit,
                       bool indented, const HitMetadata* metadata, const RankedJson* by_relevance) {
    const RankedSearch* ranked =
        run.kind == SearchRun::Kind::results ? run.ordinary.get() : nullptr;
    write_document(
        io, status, ranked, indented,
        [&](Output& output, const Layout& layout) {
            append_related(output, layout, run, limit, metadata);
        },
        metadata, by_relevance);
}

void write_search_json(Console& io, const QString& status, const RankedSearch* ranked,
                       bool indented, const std::string* related, const HitMetadata* metadata) {
    std::function<void(Output&, const Layout&)> write_related;
    if (related != nullptr) {
        write_related = [&](Output& output, const Layout& layout) {
            for (const char c : *related) {
                output.text().push_back(c);
                if (c == '\n' && layout.indented) output.text().append("  ");
            }
        };
    }
    write_document(io, status, ranked, indented, write_related, metadata);
}

bool take_limit_option(QStringList& words, std::size_t& limit, Console& io) {
    const QString option = QStringLiteral("--limit");
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == QLatin1String("--")) return true;
        QString value;
        qsizetype taken = 0;
        if (words[i] == option) {
            if (i + 1 >= words.size()) {
                io.err(LIMIT_NEEDS_NUMBER);
                return false;
            }
            value = words[i + 1];
            taken = 2;
        } else if (words[i].startsWith(option + QLatin1Char('='))) {
            value = words[i].mid(option.size() + 1);
            taken = 1;
        } else {
            continue;
        }
        bool ok = false;
        const qulonglong n = value.toULongLong(&ok);
        if (!ok) {
            // Digits alone are a number all the same, only one beyond what a count can be.
            const bool digits =
                !value.isEmpty() && std::all_of(value.cbegin(), value.cend(), [](QChar c) {
                    return c >= u'0' && c <= u'9';
                });
            io.err((digits ? LIMIT_TOO_LARGE_PREFIX : LIMIT_NOT_A_NUMBER_PREFIX) + value);
            return false;
        }
        limit = std::size_t(n);
        words.remove(i, taken);
        --i;
    }
    return true;
}

int answer_query_lines(Console& io, std::size_t limit, bool ranked, bool explain) {
    MemoryIndexStore store(DB);
    HitMetadata metadata;
    try {
        store.get();
        metadata = read_hit_metadata(DB);
    } catch (const DatabaseError& e) {
        const QString reason = failure_text(e);
        return e.damaged()
                   ? print_status(io, MSG_INDEX_DAMAGED, ExitClass::failure, reason)
                   : print_status(io, READ_INDEX_FAILED_PREFIX + reason,
                                  e.failure() == DatabaseFailure::busy ? ExitClass::locked
                                                                       : ExitClass::failure);
    }
    SearchDictionaryCache dictionaries;
    std::string line;
    qsizetype line_number = 0;
    while (io.read_line(line)) {
        ++line_number;
        // Bytes that are not UTF-8 would be searched as U+FFFD, which the same text as an
        // argument is refused for: the line is answered with an error object, the next one read.
        if (!is_valid_utf8(line)) {
            nlohmann::ordered_json error = nlohmann::ordered_json::object();
            error["error"] = line_not_utf8_text(line_number).toStdString();
            error["line"] = line_number;
            io.out(QString::fromStdString(error.dump()));
            io.flush_out();
            continue;
        }
        const QString query = text_from_utf8(line);
        // The dictionary is looked at only for a query to search.
        RankedSearchAnswer answer =
            trim_text(query).isEmpty()
                ? RankedSearchAnswer{empty_query_report(), {}, nullptr}
                : ranked_search(query, store, dictionaries.get(CUSTOM_TERMS_FILE), limit, SIZE_MAX,
                                nullptr, ranked);
        const SearchReport& report = answer.report;
        // A failure ends the answers; any other stop is answered as a document.
        if (is_failure(report.exit_class)) {
            return print_stopped_search(io, report, true, false);
        }
        if (report.kind == SearchReport::Kind::results) {
            const RankedJson by_relevance{answer.ranking, limit, explain};
            write_search_json(io, report.status, answer.run, limit, false, &metadata,
                              answer.ranking ? &by_relevance : nullptr);
        } else {
            print_stopped_search(io, report, true, false);
        }
        io.flush_out();
    }
    return STATUS_OK;
}

}  // namespace tembrio::cli
