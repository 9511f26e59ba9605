// The segmenter's cut over fuzzed text, with and without user words: the items concatenate to
// the input, none is empty, the same text gives the same items, and text that holds none of the
// user words is cut exactly as without them.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "segmenter/segmenter.h"

namespace {

void check_cut(const tembrio::Segmenter& segmenter, const QString& text,
               const tembrio::UserWords* user_words) {
    const QStringList items = user_words ? segmenter.cut(text, *user_words) : segmenter.cut(text);
    TEMBRIO_FUZZ_CHECK(items.join(QString()) == text, text);
    for (const QString& item : items) TEMBRIO_FUZZ_CHECK(!item.isEmpty(), text);
    const QStringList again = user_words ? segmenter.cut(text, *user_words) : segmenter.cut(text);
    TEMBRIO_FUZZ_CHECK(again == items, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tembrio::fuzz::init_once();
    const tembrio::Segmenter& segmenter = tembrio::Segmenter::shared();
    // The first byte chooses how the rest is read: UTF-8 (invalid bytes become U+FFFD) or raw
    // UTF-16 code units, which reach lone surrogates and every BMP character.
    if (size == 0) return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype rest_size = qsizetype(size - 1);
    const QString input = (data[0] & 1)
                              ? QString::fromUtf8(rest, rest_size)
                              : QString(reinterpret_cast<const QChar*>(rest), rest_size / 2);

    // With bit 2 set, what stands before the first U+0001 is a list of user words (separated
    // by spaces) and the rest is the text; otherwise the whole input is the text.
    const qsizetype mark = input.indexOf(QChar(1));
    if (!(data[0] & 2) || mark < 0) {
        check_cut(segmenter, input, nullptr);
        return 0;
    }
    const QStringList words = input.left(mark).split(QChar(' '), Qt::SkipEmptyParts);
    const QString text = input.mid(mark + 1);
    const tembrio::UserWords user_words = segmenter.user_words(words);
    check_cut(segmenter, text, &user_words);

    bool holds_a_word = false;
    for (const QString& word : words) holds_a_word = holds_a_word || text.contains(word);
    if (!holds_a_word) {
        TEMBRIO_FUZZ_CHECK(segmenter.cut(text, user_words) == segmenter.cut(text), text);
    }
    return 0;
}
