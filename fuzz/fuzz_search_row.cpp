// One search over one row with fuzzed fields, through the three search paths: the streaming
// ranker over the row's stored bytes and rank_entries over the SoundEntry read from them must
// give the same hits, and so must the in-memory index over the row and a second row that shares
// its folder and library (its texts then stored once). The query is either one of the presets
// (so terms really occur) or fuzzed text.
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
#include "search/memory_index.h"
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

    // The row, and a row in its folder whose file part is its name and ".nki".
    SoundRowView twin = row;
    const std::size_t cut = path.find_last_of("\\/");
    const std::string twin_path =
        (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + name + ".nki";
    twin.path = twin_path;
    const SearchOutcome memory = MemoryIndex::from_rows({row, twin})->search_all(analysis);
    const SoundEntry twin_entry{entry.name, from_stored(twin_path), entry.library};
    const SearchOutcome plain_two = rank_entries(analysis, {entry, twin_entry});
    const QString memory_text = describe(memory.precise) + u"--\n" + describe(memory.broad);
    const QString plain_two_text = describe(plain_two.precise) + u"--\n" + describe(plain_two.broad);
    TEMBRIO_FUZZ_CHECK(memory_text == plain_two_text,
                       QStringLiteral("query %1\nmemory:\n%2plain:\n%3")
                           .arg(query, memory_text, plain_two_text));
    TEMBRIO_FUZZ_CHECK(fast_text == plain_text,
                       QStringLiteral("query %1\nfast:\n%2plain:\n%3")
                           .arg(query, fast_text, plain_text));
    return 0;
}
