// Suggestions and the Traditional-to-Simplified conversion over fuzzed text: both end, give the
// same answer twice, and suggest keeps its promises (at most ten, no text twice, every text a
// preset or a key).
#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "search/dictionary.h"
#include "search/presets.h"
#include "search/suggestions.h"
#include "search/traditional_chinese.h"

namespace {
bool is_candidate(const QString& text) {
    if (tembrio::mapping().contains(text)) return true;
    for (const tembrio::PresetGroup& group : tembrio::get_navigation_structure()) {
        if (group.presets.contains(text)) return true;
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tembrio::fuzz::init_once();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString simplified = tembrio::to_simplified(text);
    TEMBRIO_FUZZ_CHECK(tembrio::to_simplified(text) == simplified, text);

    const std::vector<tembrio::Suggestion> found =
        tembrio::suggest(text, tembrio::builtin_dictionary());
    TEMBRIO_FUZZ_CHECK(found.size() <= std::size_t(tembrio::MAX_SUGGESTIONS), text);
    QSet<QString> seen;
    for (const tembrio::Suggestion& s : found) {
        TEMBRIO_FUZZ_CHECK(!seen.contains(s.text), s.text);
        TEMBRIO_FUZZ_CHECK(is_candidate(s.text), s.text);
        seen.insert(s.text);
    }
    TEMBRIO_FUZZ_CHECK(tembrio::suggest(text, tembrio::builtin_dictionary()) == found, text);
    return 0;
}
