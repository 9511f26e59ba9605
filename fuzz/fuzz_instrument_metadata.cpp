// The metadata reader over arbitrary bytes: as an instrument and as a library file, once as
// the bytes are and once as a file that was larger when its size was taken (it shrank before
// the read). Nothing may crash, no read may go past the bounds, and an answer is either
// metadata from a known source or no metadata with its reason.
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "index/instrument_metadata.h"

using namespace tembrio;

namespace {

void check(const MetadataReading& r, std::size_t largest, std::size_t bound) {
    TEMBRIO_FUZZ_CHECK(largest <= bound, QString::number(largest));
    if (r.status == ReadStatus::read) {
        TEMBRIO_FUZZ_CHECK(r.source != MetadataSource::none, QString());
        TEMBRIO_FUZZ_CHECK(r.reason == NoMetadataReason::none, QString());
    } else {
        TEMBRIO_FUZZ_CHECK(r.source == MetadataSource::none, QString());
        TEMBRIO_FUZZ_CHECK(r.reason != NoMetadataReason::none, QString());
        TEMBRIO_FUZZ_CHECK(r.instrument == InstrumentMetadata{}, QString());
        TEMBRIO_FUZZ_CHECK(r.product == ProductHints{}, QString());
    }
}

void run(const QByteArray& bytes, std::int64_t claimed_size) {
    std::size_t largest = 0;
    ByteSource source;
    source.size = claimed_size;
    source.read_prefix = [&](std::size_t length, QByteArray& out) {
        largest = std::max(largest, length);
        out = bytes.left(qsizetype(std::min<std::size_t>(length, std::size_t(bytes.size()))));
        return true;
    };
    check(read_instrument_metadata(source), largest, METADATA_MAX_READ);
    largest = 0;
    check(read_product_hints(source), largest, PRODUCT_HINTS_OFFSET + PRODUCT_HINTS_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::init_once();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    run(bytes, std::int64_t(size));
    run(bytes, std::int64_t(size) * 3 + 1000);
    return 0;
}
