/*
 * Links words in a search query to measured properties of a preview. sound_words_in picks the
 * known words out of the query, fit_sound_words turns the descriptors into yes-or-no traits with
 * sound_character and sorts the words into fitting and contradicting, and sound_fit_text writes
 * the fitting ones as a line. The functions keep no state besides a constant word table.
 */
#include "listening/sound_words.h"

#include <algorithm>

namespace tembrio {

SoundCharacter sound_character(const SoundDescriptors& d, const SoundThresholds& t) {
    SoundCharacter c;
    c.percussive = d.decay_db_per_s <= t.percussive_decay_db_per_s;
    c.low = d.low_peak_hz < t.low_register_hz;
    c.bright = d.centroid_hz >= t.bright_centroid_hz;
    // Bright wins should the two thresholds ever overlap, so a sound is never both. With the
    // defaults, a centroid of 1800 Hz is neither, 2500 is bright and 1000 is dark.
    c.dark = !c.bright && d.centroid_hz <= t.dark_centroid_hz;
    c.noisy = d.flatness_db >= t.noisy_flatness_db;
    return c;
}

std::vector<SoundWord> sound_words_in(const QString& query) {
    static const struct {
        const char16_t* text;
        SoundWordKind kind;
    } WORDS[] = {
        {u"短促", SoundWordKind::percussive}, {u"打击", SoundWordKind::percussive},
        {u"拨奏", SoundWordKind::percussive}, {u"长音", SoundWordKind::sustained},
        {u"持续", SoundWordKind::sustained},  {u"铺底", SoundWordKind::sustained},
        {u"低音", SoundWordKind::low},        {u"低沉", SoundWordKind::low},
        {u"高音", SoundWordKind::high},       {u"高亢", SoundWordKind::high},
        {u"明亮", SoundWordKind::bright},     {u"清脆", SoundWordKind::bright},
        {u"温暖", SoundWordKind::dark},       {u"柔和", SoundWordKind::dark},
        {u"暗", SoundWordKind::dark},
    };
    struct Found {
        qsizetype at;
        SoundWord word;
    };
    std::vector<Found> found;
    for (const auto& w : WORDS) {
        const QString text = QString::fromUtf16(w.text);
        // A plain substring search without word boundaries, so a word also counts inside a longer
        // one. Only the first occurrence is taken, which keeps each word single.
        const qsizetype at = query.indexOf(text);
        if (at < 0) continue;
        found.push_back({at, {text, w.kind}});
    }
    // Puts table order into query order: "温暖的长音" finds 长音 at 3 first and 温暖 at 0 second, and
    // returns 温暖, 长音.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.at < b.at; });
    std::vector<SoundWord> out;
    for (Found& f : found) out.push_back(std::move(f.word));
    return out;
}

// Percussive or sustained and low or high are strict opposites, so such a word always lands in one
// of the lists. Bright and dark leave a middle: at 1800 Hz "明亮" neither fits nor contradicts.
SoundWordFit fit_sound_words(const std::vector<SoundWord>& words,
                             const std::optional<SoundDescriptors>& descriptors,
                             const SoundThresholds& thresholds) {
    SoundWordFit fit;
    if (!descriptors) return fit;
    const SoundCharacter c = sound_character(*descriptors, thresholds);
    for (const SoundWord& w : words) {
        bool fits = false, contradicts = false;
        switch (w.kind) {
            case SoundWordKind::percussive:
                fits = c.percussive;
                contradicts = !c.percussive;
                break;
            case SoundWordKind::sustained:
                fits = !c.percussive;
                contradicts = c.percussive;
                break;
            case SoundWordKind::low:
                fits = c.low;
                contradicts = !c.low;
                break;
            case SoundWordKind::high:
                fits = !c.low;
                contradicts = c.low;
                break;
            case SoundWordKind::bright:
                fits = c.bright;
                contradicts = c.dark;
                break;
            case SoundWordKind::dark:
                fits = c.dark;
                contradicts = c.bright;
                break;
        }
        if (fits) fit.fitting.append(w.text);
        if (contradicts) fit.contradicting.append(w.text);
    }
    return fit;
}

QString sound_fit_text(const SoundWordFit& fit) {
    // Contradicting words are not shown, even when they are all there is.
    if (fit.fitting.isEmpty()) return {};
    return QStringLiteral("听感：") + fit.fitting.join(QStringLiteral("、"));
}

}  // namespace tembrio
