/*
 * Finds texts to offer when a search has no hits. The query is normalised, suggestions for it are
 * taken first, and only if places are left are the presets and dictionary keys compared with it
 * part by part. Those that share a part are sorted by closeness and fill the remaining places. All
 * texts enter through one filter that keeps out repeats, the query itself and anything beyond the
 * maximum.
 */
#include "search/search_hints.h"

#include <QSet>
#include <algorithm>
#include <vector>

#include "common/text_rules.h"
#include "search/presets.h"
#include "search/suggestions.h"
#include "search/traditional_chinese.h"

namespace tembrio {

namespace {

// Takes the same steps as suggest(), so both halves of the hints start from the same form of the
// query.
QString normalised(const QString& text) {
    return to_simplified(lower_text(narrow_alphanumerics(trim_text(text))));
}

// The parts of a query a candidate can share: each character outside ASCII that is a letter
// (a Chinese character), and each Latin word of two letters or more.
QStringList shareable_parts(const QString& query) {
    // "rain雨 a" gives "rain" and "雨": the Chinese character ends the word before it, and the
    // single letter "a" is too short to count. Digits build words too, so "44" is a part.
    QStringList parts;
    QString word;
    const auto end_word = [&] {
        if (word.size() >= 2 && !parts.contains(word)) parts.append(word);
        word.clear();
    };
    for (const uint c : query.toUcs4()) {
        if (c < 0x80) {
            const QChar ch{char16_t(c)};
            if (ch.isLetterOrNumber()) word += ch;
            else end_word();
            continue;
        }
        end_word();
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        if (character.front().isLetter() && !parts.contains(character)) parts.append(character);
    }
    end_word();
    return parts;
}

// `shared` counts query parts, not occurrences; `length` is in code points; `order` is the place
// in the walk over presets and keys and settles ties.
struct Near {
    QString text;
    int shared = 0;
    qsizetype length = 0;
    qsizetype order = 0;
};

}  // namespace

QStringList search_hints(const QString& query, const TermDictionary& dictionary) {
    const QString typed = normalised(query);
    QStringList hints;
    if (typed.isEmpty()) return hints;
    const auto take = [&](const QString& text) {
        if (hints.size() < MAX_SEARCH_HINTS && text != typed && !hints.contains(text)) {
            hints.append(text);
        }
    };
    for (const Suggestion& s : suggest(query, dictionary)) take(s.text);
    if (hints.size() >= MAX_SEARCH_HINTS) return hints;

    const QStringList parts = shareable_parts(typed);
    if (parts.isEmpty()) return hints;
    std::vector<Near> near;
    QSet<QString> seen;
    qsizetype order = 0;
    // A Latin word is also shared by a key whose English terms hold it ("violin" for 小提琴).
    const auto consider = [&](const QString& text, const QStringList& terms) {
        // Counted for skipped texts as well, which does no harm since just the relative order
        // matters.
        ++order;
        // A key that repeats a preset is dropped here, so the preset's earlier place stands.
        if (text.isEmpty() || seen.contains(text)) return;
        seen.insert(text);
        const QString lowered = lower_text(text);
        int shared = 0;
        for (const QString& part : parts) {
            bool found = lowered.contains(part);
            // A part is either all ASCII or one character outside it, so its first character tells
            // which kind it is. Chinese parts are not looked for in the terms.
            if (!found && part.front().unicode() < 0x80) {
                for (const QString& term : terms) {
                    if (lower_text(term).contains(part)) {
                        found = true;
                        break;
                    }
                }
            }
            if (found) ++shared;
        }
        if (shared > 0) near.push_back({text, shared, qsizetype(text.toUcs4().size()), order});
    };
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) consider(preset, {});
    }
    for (const MappingRow& row : dictionary.rows()) consider(row.key, row.terms);
    // For "大雨声" with parts 大, 雨 and 声, the text "雨声" shares two and comes before "雨", which is
    // shorter but shares one.
    std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) {
        if (a.shared != b.shared) return a.shared > b.shared;
        if (a.length != b.length) return a.length < b.length;
        return a.order < b.order;
    });
    for (const Near& n : near) take(n.text);
    return hints;
}

}  // namespace tembrio
