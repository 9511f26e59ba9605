// One search over one row with fuzzed fields, through both search paths: the streaming ranker
// over the row's stored bytes and rank_entries over the SoundEntry read from them must give the
// same hits. The query is either one of the presets (so terms really occur) or fuzzed text.
#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "fuzz/fuzz_support.h"
#include "index/index_database.h"
#include "search/index_search.h"
#include "search/presets.h"
#include "search/query_analysis.h"
#include "search/scoring.h"

using namespace tembrio;

namespace {

const std::vector<QString>& preset_queries() {
    static const std::vector<QString> all = [] {
        std::vector<QString> out;
        for (const PresetGroup& group : get_navigation_structure()) {
            for (const QString& preset : group.presets) out.push_back(preset);
        }
        return out;
    }();
    return all;
}

// As the index reads its rows back.
QString from_stored(const std::string& bytes) { return text_from_utf8(bytes); }

QString describe(const ScoredResult& r) {
    return QStringLiteral("%1|%2|%3|%4|%5|P[%6]C[%7]S[%8]N[%9]")
        .arg(r.name, r.path, r.library)
        .arg(r.score)
        .arg(bucket_name(r.bucket), r.matched_phrases.join(u','),
             r.matched_category.join(u','), r.matched_support.join(u','),
             r.matched_negative.join(u','));
}

QString describe(const std::vector<ScoredResult>& hits) {
    QString out;
    for (const ScoredResult& r : hits) out += describe(r) + u'\n';
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::init_once();
    FuzzedDataProvider input(data, size);
    const std::vector<QString>& presets = preset_queries();
    const std::uint8_t choice = input.ConsumeIntegral<std::uint8_t>();
    const std::string name = input.ConsumeRandomLengthString(256);
    const std::string path = input.ConsumeRandomLengthString(512);
    const bool library_null = input.ConsumeBool();
    const std::string library = input.ConsumeRandomLengthString(128);
    QString query;
    if (choice < presets.size() * 4) {
        query = presets[choice % presets.size()];
    } else {
        query = QString::fromStdString(input.ConsumeRemainingBytesAsString());
    }
    const QueryAnalysis analysis = analyze_query(query);

    RowRanker ranker(analysis);
    SoundRowView row;
    row.name = name;
    row.path = path;
    row.library_is_null = library_null;
    row.library = library_null ? std::string_view() : std::string_view(library);
    ranker.add_row(row);
    const SearchOutcome fast = ranker.finish();

    const SoundEntry entry{from_stored(name), from_stored(path),
                           library_null ? QString() : from_stored(library)};
    const SearchOutcome plain = rank_entries(analysis, {entry});

    const QString fast_text = describe(fast.precise) + u"--\n" + describe(fast.broad);
    const QString plain_text = describe(plain.precise) + u"--\n" + describe(plain.broad);
    TEMBRIO_FUZZ_CHECK(fast.index_empty == plain.index_empty, query);
    TEMBRIO_FUZZ_CHECK(fast_text == plain_text,
                       QStringLiteral("query %1\nfast:\n%2plain:\n%3")
                           .arg(query, fast_text, plain_text));
    return 0;
}
