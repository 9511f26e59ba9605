/*
 * Suggests presets and dictionary keys for text as it is being typed, by the characters themselves
 * or by pinyin. suggest() normalises the input, walks the presets, the mapping's keys and the
 * user's new keys in that order, and asks fit_of for the best kind of fit of each distinct text.
 * For input made of plain letters fit_of also runs PinyinMatcher, a memoised search over the
 * readings of the characters. The fitting texts are sorted by fit, length and order of the walk,
 * then cut to the maximum.
 */
#include "search/suggestions.h"

#include <QHash>
#include <algorithm>
#include <optional>

#include "common/text_rules.h"
#include "search/pinyin.h"
#include "search/presets.h"
#include "search/traditional_chinese.h"

namespace tembrio {

QString suggestion_source_name(SuggestionSource source) {
    switch (source) {
        case SuggestionSource::preset: return QStringLiteral("preset");
        case SuggestionSource::dictionary: return QStringLiteral("dictionary");
        case SuggestionSource::user: return QStringLiteral("user");
    }
    return {};
}

namespace {

// Kinds of fit, best first.
enum Fit : int {
    // The numbers are compared directly, by fit_of and by the sort, so a better fit must keep a
    // lower value.
    FIT_EXACT = 0,         // equal, or its whole pinyin in full
    FIT_WHOLE = 1,         // a prefix of the text, or its whole pinyin with cut syllables
    FIT_PINYIN_START = 2,  // pinyin of its first characters
    FIT_INSIDE = 3,        // occurs inside it
};

struct PinyinOutcome {
    bool whole = false;  // the typed letters end with the candidate's last character
    bool full = false;   // every syllable read in full
    // Reaching the last character outweighs full syllables; fullness decides between two outcomes
    // that agree on that.
    bool better_than(const PinyinOutcome& o) const {
        return whole != o.whole ? whole : (full && !o.full);
    }
};

// Matches typed letters against a candidate's characters, each character taking a non-empty
// start of one of its readings (a Latin letter or digit reads as itself).
class PinyinMatcher {
public:
    PinyinMatcher(const QString& letters, const QList<uint>& chars) : letters_(letters) {
        // Each character gets an entry, empty when nothing reads it, so positions in readings_
        // stay those of the characters.
        for (uint c : chars) {
            if (c < 0x80) {
                const QChar ch{char16_t(c)};
                if (ch.isLetterOrNumber()) readings_.push_back({QString(ch)});
                else readings_.push_back({});  // space, hyphen: read by nothing
            } else {
                readings_.push_back(pinyin_readings(char32_t(c)));
            }
        }
    }

    std::optional<PinyinOutcome> match() {
        // from() indexes readings_ without a check and expects letters still to be read, so both
        // empty cases end here.
        if (letters_.isEmpty() || readings_.empty()) return std::nullopt;
        return from(0, 0);
    }

private:
    // Gives the best way to read the letters from position p on with the characters from k on, or
    // nullopt when there is none. For readings yu and sheng, "yusheng" is whole and full, "yus" is
    // whole but cut, and "yu" is full but not whole.
    std::optional<PinyinOutcome> from(qsizetype k, qsizetype p) {
        // p stays below the letter count, so each pair has its own key: with 4 letters, k 2 and p
        // 3 give 2 * 5 + 3 = 13.
        const qsizetype key = k * (letters_.size() + 1) + p;
        // Failures are stored as well; otherwise characters with several readings would have the
        // same dead ends searched again and again.
        if (const auto found = memo_.constFind(key); found != memo_.cend()) return *found;
        std::optional<PinyinOutcome> best;
        auto offer = [&](PinyinOutcome o) {
            if (!best || o.better_than(*best)) best = o;
        };
        const qsizetype last = qsizetype(readings_.size()) - 1;
        if (readings_[std::size_t(k)].isEmpty() && k < last) {
            // A character without reading (a space between Latin words) is passed over.
            if (auto rest = from(k + 1, p)) offer(*rest);
        }
        for (const QString& reading : readings_[std::size_t(k)]) {
            // Tries longer and longer starts of the reading, since a short one may leave letters
            // the next character cannot take: for "yus", taking just "y" fails at "u", while "yu"
            // leaves "s" for sheng.
            for (qsizetype l = 1; l <= reading.size() && p + l <= letters_.size(); ++l) {
                if (letters_[p + l - 1] != reading[l - 1]) break;
                const bool full = l == reading.size();
                // The letters may run out before the characters do; that is still a match, whole
                // only at the last character.
                if (p + l == letters_.size()) {
                    offer({k == last, full});
                } else if (k < last) {
                    // One cut syllable anywhere makes the entire reading not full.
                    if (auto rest = from(k + 1, p + l)) offer({rest->whole, rest->full && full});
                }
            }
        }
        memo_.insert(key, best);
        return best;
    }

    QString letters_;
    std::vector<QStringList> readings_;
    QHash<qsizetype, std::optional<PinyinOutcome>> memo_;
};

bool is_pinyin_letters(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z')) return false;
    }
    return true;
}

std::optional<int> fit_of(const QString& typed, const QString& letters, bool pinyin,
                          const QString& candidate) {
    if (candidate == typed) return FIT_EXACT;
    std::optional<int> fit;
    if (candidate.startsWith(typed)) fit = FIT_WHOLE;
    else if (candidate.contains(typed)) fit = FIT_INSIDE;
    if (pinyin) {
        // Tried even when the text already fits, because pinyin may give a better kind; it
        // replaces the first fit only when its number is lower.
        if (const auto o = PinyinMatcher(letters, candidate.toUcs4()).match()) {
            const int by_pinyin = o->whole ? (o->full ? FIT_EXACT : FIT_WHOLE) : FIT_PINYIN_START;
            if (!fit || by_pinyin < *fit) fit = by_pinyin;
        }
    }
    return fit;
}

struct Candidate {
    Suggestion suggestion;
    int fit = 0;
    qsizetype length = 0;
    qsizetype order = 0;
};

}  // namespace

std::vector<Suggestion> suggest(const QString& typed_text, const TermDictionary& dictionary) {
    const QString typed = to_simplified(lower_text(narrow_alphanumerics(trim_text(typed_text))));
    if (typed.isEmpty()) return {};
    QString letters = typed;
    // Separators are dropped for pinyin alone, so "yu sheng" and "yu'sheng" both read as
    // "yusheng"; `typed` keeps them for the comparison of the texts.
    letters.remove(QLatin1Char('\'')).remove(QLatin1Char(' '));
    const bool pinyin = is_pinyin_letters(letters);

    std::vector<Candidate> fitting;
    QHash<QString, bool> seen;
    qsizetype order = 0;
    auto consider = [&](const QString& text, SuggestionSource source) {
        ++order;
        // The first source to bring a text keeps it, so the order of the three walks below decides
        // which source is shown for a text found in several.
        if (text.isEmpty() || seen.contains(text)) return;
        seen.insert(text, true);
        if (const auto fit = fit_of(typed, letters, pinyin, text)) {
            fitting.push_back({{text, source}, *fit, qsizetype(text.toUcs4().size()), order});
        }
    };
    for (const PresetGroup& group : get_navigation_structure()) {
        for (const QString& preset : group.presets) consider(preset, SuggestionSource::preset);
    }
    for (const MappingRow& row : mapping().rows()) consider(row.key, SuggestionSource::dictionary);
    for (const QString& key : dictionary.new_keys()) consider(key, SuggestionSource::user);

    // For "雨", the text "雨" itself comes first, then "雨声" as a prefix fit, then "大雨", which merely
    // contains it.
    std::stable_sort(fitting.begin(), fitting.end(), [](const Candidate& a, const Candidate& b) {
        if (a.fit != b.fit) return a.fit < b.fit;
        if (a.length != b.length) return a.length < b.length;
        return a.order < b.order;
    });
    std::vector<Suggestion> out;
    for (const Candidate& c : fitting) {
        // The cut comes after the sort, so a good fit found late in the walk still gets its place.
        if (int(out.size()) == MAX_SUGGESTIONS) break;
        out.push_back(c.suggestion);
    }
    return out;
}

}  // namespace tembrio
