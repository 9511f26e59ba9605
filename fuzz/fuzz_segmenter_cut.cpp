// The segmenter's cut over fuzzed text: the items concatenate to the input, none is empty, and
// the same text gives the same items.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "segmenter/segmenter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tembrio::fuzz::init_once();
    const tembrio::Segmenter& segmenter = tembrio::Segmenter::shared();
    // The first byte chooses how the rest is read: UTF-8 (invalid bytes become U+FFFD) or raw
    // UTF-16 code units, which reach lone surrogates and every BMP character.
    if (size == 0) return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype rest_size = qsizetype(size - 1);
    const QString text =
        (data[0] & 1) ? QString::fromUtf8(rest, rest_size)
                      : QString(reinterpret_cast<const QChar*>(rest), rest_size / 2);

    const QStringList items = segmenter.cut(text);
    TEMBRIO_FUZZ_CHECK(items.join(QString()) == text, text);
    for (const QString& item : items) TEMBRIO_FUZZ_CHECK(!item.isEmpty(), text);
    TEMBRIO_FUZZ_CHECK(segmenter.cut(text) == items, text);
    return 0;
}
