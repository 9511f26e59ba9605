/*
 * Keeps the analysed previews as one array of byte codes, compares them by scanning it, and stores
 * that array in a file beside the database. add() collects raw entries, finish() scales them by
 * the means and spreads of the whole space, and the queries then read the codes. write_to() and
 * read_from() carry the finished tables through SectionWriter and SectionReader, which must pass
 * the same sections in the same order. load_sound_space() tries the file first, holding it against
 * the database's state and a sample of rows, and falls back on the rows themselves.
 */
#include "listening/sound_space.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QSaveFile>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <queue>

#include "common/checksum.h"
#include "listening/sound_store.h"
#include "search/memory_index.h"

namespace tembrio {

namespace {

// The L1 distance of two codes, in steps.
int code_distance(const std::int8_t* a, const std::int8_t* b) {
    // At most 64 entries of 254 steps each, 16256 in all, so an int holds the sum with room to
    // spare.
    int sum = 0;
    for (int i = 0; i < SPACE_STRIDE; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

// A value 1.5 spreads above the mean gives 1.5 * 16 = 24; one 10 spreads above would give 160 and
// is held to 127. The range is symmetric, so -128 does not occur. `spread` must not be zero, which
// finish() and read_from() both see to.
std::int8_t code_entry(double value, double mean, double spread) {
    const double z = (value - mean) / spread;
    return std::int8_t(std::clamp(std::lround(z * SPACE_STEPS_PER_SD), -127L, 127L));
}

}  // namespace

// An instrument's index is its place in the order of adding, shared by ends_, raw_ and
// descriptors_. Adding "ab" and then "cde" leaves ends_ at 2 and 5, so path(1) is the three bytes
// from offset 2.
void SoundSpace::add(std::string_view path, const SoundVector& vector,
                     const SoundDescriptors& descriptors) {
    paths_.append(path);
    // Offsets are 32 bits wide, so all paths together must stay within UINT32_MAX bytes, the bound
    // read_from() also sets.
    ends_.push_back(std::uint32_t(paths_.size()));
    raw_.insert(raw_.end(), vector.begin(), vector.end());
    descriptors_.push_back(descriptors);
}

// Works in passes, since each needs the whole result of the one before: means, then spreads around
// them, then codes scaled by both, and last the order by path that find() searches.
void SoundSpace::finish() {
    const std::size_t n = size();
    mean_.assign(FEATURE_COUNT, 0.0);
    spread_.assign(FEATURE_COUNT, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < FEATURE_COUNT; ++d)
            mean_[std::size_t(d)] += raw_[i * FEATURE_COUNT + std::size_t(d)];
    }
    // The lower bound of 1 keeps an empty space from dividing by zero; its means come out as 0 and
    // its spreads as 1.
    for (double& m : mean_) m /= double(std::max<std::size_t>(n, 1));
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < FEATURE_COUNT; ++d) {
            const double v = raw_[i * FEATURE_COUNT + std::size_t(d)] - mean_[std::size_t(d)];
            spread_[std::size_t(d)] += v * v;
        }
    }
    for (double& s : spread_) {
        s = std::sqrt(s / double(std::max<std::size_t>(n, 1)));
        // Written as a negated comparison so that a NaN spread is replaced too. With a spread of 1
        // the tiny deviations of a constant entry round to code 0.
        if (!(s > 1e-9)) s = 1.0;  // an entry alike everywhere counts for nothing
    }
    // Bytes past FEATURE_COUNT stay zero. code_distance() runs over the full stride and code() is
    // compared whole with code_of(), so padding of any other value would disturb both.
    codes_.assign(n * SPACE_STRIDE, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < FEATURE_COUNT; ++d) {
            codes_[i * SPACE_STRIDE + std::size_t(d)] =
                code_entry(raw_[i * FEATURE_COUNT + std::size_t(d)], mean_[std::size_t(d)],
                           spread_[std::size_t(d)]);
        }
    }
    // The codes can't be computed again after this, so finish() belongs once, after the last
    // add().
    raw_ = {};
    by_path_.resize(n);
    std::iota(by_path_.begin(), by_path_.end(), std::uint32_t(0));
    // Plain byte order of the UTF-8 paths, the same comparison find() and read_from() use. Paths
    // must be distinct: a file with two equal ones is refused by read_from() as damaged.
    std::sort(by_path_.begin(), by_path_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return path(a) < path(b); });
}

// Binary search through by_path_. Before finish() that table is empty, so every path is reported
// as not found.
std::size_t SoundSpace::find(std::string_view path) const {
    const auto it =
        std::lower_bound(by_path_.begin(), by_path_.end(), path,
                         [this](std::uint32_t i, std::string_view p) { return this->path(i) < p; });
    return it != by_path_.end() && this->path(*it) == path ? *it : size();
}

// Codes that differ by 24 steps in one entry and 8 in another are 32 / 16 = 2.0 standard
// deviations apart. Neither index is checked; both must be below size().
float SoundSpace::distance(std::size_t a, std::size_t b) const {
    return float(
               code_distance(codes_.data() + a * SPACE_STRIDE, codes_.data() + b * SPACE_STRIDE)) /
           SPACE_STEPS_PER_SD;
}

SoundCode SoundSpace::code(std::size_t index) const {
    SoundCode out;
    std::memcpy(out.data(), codes_.data() + index * SPACE_STRIDE, SPACE_STRIDE);
    return out;
}

// Uses the stored means and spreads, not new ones, so a vector that was in the space when it was
// finished gets the very code it has there. agrees_with_rows() rests on this.
SoundCode SoundSpace::code_of(const SoundVector& vector) const {
    SoundCode out{};
    // Without statistics, as before finish(), the answer is the all-zero code instead of a read
    // past empty tables.
    if (mean_.size() != std::size_t(FEATURE_COUNT)) return out;
    for (int d = 0; d < FEATURE_COUNT; ++d) {
        out[std::size_t(d)] =
            code_entry(vector[std::size_t(d)], mean_[std::size_t(d)], spread_[std::size_t(d)]);
    }
    return out;
}

// Counts capacities, not sizes, so spare room the vectors hold is included. A code entry is one
// byte and needs no factor.
std::size_t SoundSpace::bytes() const {
    return codes_.capacity() + descriptors_.capacity() * sizeof(SoundDescriptors) +
           paths_.capacity() + (ends_.capacity() + by_path_.capacity()) * sizeof(std::uint32_t);
}

// One scan over all codes with a heap of at most `limit` entries, so the cost grows with the size
// of the space and only slightly with `limit`.
std::vector<SoundSpace::Neighbour> SoundSpace::nearest(std::size_t index, std::size_t limit) const {
    if (index >= size() || limit == 0) return {};
    // The best `limit` so far, the worst on top.
    using Entry = std::pair<int, std::size_t>;
    // Pairs compare by distance and then by index, so of equally distant entries the one with the
    // higher index is on top and leaves first. With limit 2 and entries (5,1), (3,2), (5,3), the
    // third is not below the top (5,1) and is dropped.
    std::priority_queue<Entry> best;
    const std::int8_t* of = codes_.data() + index * SPACE_STRIDE;
    for (std::size_t i = 0; i < size(); ++i) {
        if (i == index) continue;
        const int d = code_distance(of, codes_.data() + i * SPACE_STRIDE);
        if (best.size() < limit) {
            best.emplace(d, i);
        } else if (Entry{d, i} < best.top()) {
            best.pop();
            best.emplace(d, i);
        }
    }
    std::vector<Neighbour> out(best.size());
    // The heap gives up its worst entry first, so the result is filled from the back to end up
    // nearest first.
    for (std::size_t k = out.size(); k-- > 0;) {
        out[k] = {best.top().second, float(best.top().first) / SPACE_STEPS_PER_SD};
        best.pop();
    }
    return out;
}

namespace {

// Raised whenever the layout of the file changes.
constexpr std::uint32_t SPACE_FORMAT = 2;
constexpr char SPACE_MAGIC[8] = {'T', 'M', 'B', 'S', 'N', 'D', 'S', 'P'};
// Read on a machine of the opposite byte order this appears as 0x04030201, and the file is refused
// as another format.
constexpr std::uint32_t BYTE_ORDER_MARK = 0x01020304u;

// Written and read as raw memory, so the order and width of these fields are part of the file's
// layout. The fields fill 80 bytes without gaps.
struct SpaceHeader {
    char magic[8];
    std::uint32_t format;
    std::uint32_t byte_order;
    std::uint32_t analysis;  // LISTENING_SCHEMA_VERSION: the analysis the codes come from
    std::uint32_t feature_count;
    std::uint32_t stride;
    std::uint32_t descriptor_size;
    std::uint64_t file_size;
    std::uint64_t checksum;  // of every byte after the header
    std::uint64_t db_path_size;
    std::uint64_t db_state_size;
    std::uint64_t count;
    std::uint64_t paths_size;
};
// Sections are padded to 8 bytes, so a header of whole words keeps each of them starting at a
// multiple of 8 from the header's start.
static_assert(sizeof(SpaceHeader) % 8 == 0);

// Rounds up to a multiple of 8: 13 becomes 16, while 16 and 0 stay as they are.
constexpr std::uint64_t padded(std::uint64_t size) { return (size + 7) / 8 * 8; }

// The sections after the header, in the order the file holds them, each padded to whole words.
struct SectionSizes {
    std::uint64_t db_path, db_state, statistics, codes, descriptors, ends, by_path, paths;
    std::uint64_t total() const {
        std::uint64_t sum = sizeof(SpaceHeader);
        for (std::uint64_t s :
             {db_path, db_state, statistics, codes, descriptors, ends, by_path, paths}) {
            sum += padded(s);
        }
        return sum;
    }
};

// Sizes before padding, which total() adds. The statistics are FEATURE_COUNT means followed by as
// many spreads, and take the same room however many instruments there are.
SectionSizes section_sizes(std::uint64_t db_path, std::uint64_t db_state, std::uint64_t count,
                           std::uint64_t paths) {
    return {db_path,
            db_state,
            2 * FEATURE_COUNT * sizeof(double),
            count * SPACE_STRIDE,
            count * sizeof(SoundDescriptors),
            count * sizeof(std::uint32_t),
            count * sizeof(std::uint32_t),
            paths};
}

// Reads and writes sections through one device, summing every byte after the header as the
// file holds it.
class SectionWriter {
public:
    explicit SectionWriter(QIODevice& device) : device_(device) {}
    // Writes one section and its padding; false at the first short write, after which the device
    // holds part of a section and the caller must give up the file.
    bool put(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const char*>(data);
        // In pieces of at most 64 MiB (a single write of more may fail on Windows).
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min<std::size_t>(size - at, std::size_t(64) << 20);
            if (device_.write(bytes + at, qint64(n)) != qint64(n)) return false;
            at += n;
        }
        constexpr char ZEROS[8] = {};
        // Between 0 and 7 zeros: a section of 13 bytes is followed by 3.
        const auto pad = qint64(padded(size) - size);
        if (device_.write(ZEROS, pad) != pad) return false;
        checksum_.add_padded(static_cast<const unsigned char*>(data), size);
        return true;
    }
    std::uint64_t checksum() const { return checksum_.value(); }

private:
    QIODevice& device_;
    Checksum checksum_;
};

// The counterpart of SectionWriter. The calls of take() must repeat the order and sizes of the
// calls of put(), or later sections are read from the wrong place and the sums differ.
class SectionReader {
public:
    explicit SectionReader(QIODevice& device) : device_(device) {}
    bool take(void* data, std::size_t size) {
        auto* bytes = static_cast<char*>(data);
        // Summed a piece at a time as it is read, while the piece is still in the cache.
        constexpr std::size_t PIECE = std::size_t(1) << 20;
        // The part of the section made of full words; for 13 bytes it is 8, and the other 5 are
        // summed below together with their padding.
        const std::size_t whole = size / 8 * 8;
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min(size - at, PIECE);
            if (device_.read(bytes + at, qint64(n)) != qint64(n)) return false;
            // PIECE is a multiple of 8, so each piece starts on a word. For a section of 1 MiB and
            // 5 bytes the first piece is summed whole, the second adds nothing here, and its 5
            // bytes wait for the last word.
            const std::size_t words_end = std::min(at + n, whole);
            if (words_end > at) {
                checksum_.add(reinterpret_cast<const unsigned char*>(bytes) + at, words_end - at);
            }
            at += n;
        }
        char pad[8] = {};
        const auto pad_size = qint64(padded(size) - size);
        if (device_.read(pad, pad_size) != pad_size) return false;
        // The padding is summed as it stands in the file: zeros unless the file was altered.
        if (pad_size != 0) {
            unsigned char last[8];
            std::memcpy(last, bytes + whole, size - whole);
            std::memcpy(last + (size - whole), pad, std::size_t(pad_size));
            checksum_.add(last, 8);
        }
        return true;
    }
    std::uint64_t checksum() const { return checksum_.value(); }

private:
    QIODevice& device_;
    Checksum checksum_;
};

// Writes the elements as they lie in memory, so T must be a plain type without pointers. The
// header's descriptor_size notices a SoundDescriptors of another size, but fields rearranged
// within the same size need a new SPACE_FORMAT.
template <typename T>
bool put_all(SectionWriter& out, const std::vector<T>& table) {
    return out.put(table.data(), table.size() * sizeof(T));
}
// Makes room for `count` elements before reading, so `count` must already have been held against
// the file's length. After a failure the table is partly filled and has to be discarded.
template <typename T>
bool take_all(SectionReader& in, std::vector<T>& table, std::size_t count) {
    table.resize(count);
    return in.take(table.data(), count * sizeof(T));
}

}  // namespace

// The checksum is known only after the last section, yet stands in the header before them. The
// header is therefore written twice, and `device` must be able to seek.
bool SoundSpace::write_to(QIODevice& device, const SoundSpaceSource& source) const {
    const QByteArray db_path = source.db_path.toUtf8();
    SpaceHeader header{};
    std::memcpy(header.magic, SPACE_MAGIC, sizeof SPACE_MAGIC);
    header.format = SPACE_FORMAT;
    header.byte_order = BYTE_ORDER_MARK;
    header.analysis = LISTENING_SCHEMA_VERSION;
    header.feature_count = FEATURE_COUNT;
    header.stride = SPACE_STRIDE;
    header.descriptor_size = sizeof(SoundDescriptors);
    header.db_path_size = std::uint64_t(db_path.size());
    header.db_state_size = std::uint64_t(source.db_state.size());
    header.count = size();
    header.paths_size = paths_.size();
    header.file_size =
        section_sizes(header.db_path_size, header.db_state_size, header.count, header.paths_size)
            .total();
    // An unfinished space has no statistics yet: it is written as the empty space.
    std::vector<double> statistics(2 * FEATURE_COUNT, 1.0);
    // read_from() refuses spreads that are not above zero, so the stand-by value 1.0 lets a space
    // that was never finished be read back. Means go in the first half, spreads in the second.
    if (mean_.size() == std::size_t(FEATURE_COUNT)) {
        std::copy(mean_.begin(), mean_.end(), statistics.begin());
        std::copy(spread_.begin(), spread_.end(), statistics.begin() + FEATURE_COUNT);
    }
    const qint64 start = device.pos();
    if (device.write(reinterpret_cast<const char*>(&header), sizeof header) != sizeof header) {
        return false;
    }
    SectionWriter out(device);
    // The order of SectionSizes, and the order in which read_from() takes the sections; a change
    // to one must be made to all three.
    if (!out.put(db_path.constData(), std::size_t(db_path.size())) ||
        !out.put(source.db_state.constData(), std::size_t(source.db_state.size())) ||
        !put_all(out, statistics) || !put_all(out, codes_) || !put_all(out, descriptors_) ||
        !put_all(out, ends_) || !put_all(out, by_path_) || !out.put(paths_.data(), paths_.size())) {
        return false;
    }
    // Goes back over the first header with the checksum filled in, then returns to the end so that
    // the device stands behind what was written.
    header.checksum = out.checksum();
    const qint64 end = device.pos();
    if (!device.seek(start) ||
        device.write(reinterpret_cast<const char*>(&header), sizeof header) != sizeof header) {
        return false;
    }
    return device.seek(end);
}

// Checks run from cheap to costly: format, sizes, source, then tables and checksum. Nothing read
// is handed out before the last of them has passed.
SoundSpace SoundSpace::read_from(QIODevice& device, const SoundSpaceSource& source,
                                 SpaceFileCheck* check) {
    SpaceFileCheck ignored;
    SpaceFileCheck& found = check ? *check : ignored;
    // Stands unless a later step says otherwise, so each bare `return {}` below reports damage.
    found = SpaceFileCheck::damaged;
    SpaceHeader header;
    const qint64 available = device.size() - device.pos();
    if (device.read(reinterpret_cast<char*>(&header), sizeof header) != sizeof header) {
        found = available == 0 ? SpaceFileCheck::missing : SpaceFileCheck::other_format;
        // The magic may be compared only when at least its 8 bytes were there to read; with fewer,
        // the header's memory was not filled.
        if (available > 0 && std::uint64_t(available) >= sizeof(SPACE_MAGIC) &&
            std::memcmp(header.magic, SPACE_MAGIC, sizeof SPACE_MAGIC) == 0) {
            found = SpaceFileCheck::damaged;  // ours, cut short within the header
        }
        return {};
    }
    if (std::memcmp(header.magic, SPACE_MAGIC, sizeof SPACE_MAGIC) != 0 ||
        header.format != SPACE_FORMAT || header.byte_order != BYTE_ORDER_MARK ||
        header.analysis != LISTENING_SCHEMA_VERSION || header.feature_count != FEATURE_COUNT ||
        header.stride != SPACE_STRIDE || header.descriptor_size != sizeof(SoundDescriptors)) {
        found = SpaceFileCheck::other_format;
        return {};
    }
    // Every size is held against the file's before anything is made of that size.
    const auto length = std::uint64_t(std::max<qint64>(available, 0));
    // Each size is bounded by itself first, so that huge values can't wrap around in the sum and
    // match by chance. The total must equal the length exactly, which refuses extra bytes at the
    // end as well as missing ones.
    if (header.file_size != length || header.db_path_size > length ||
        header.db_state_size > length || header.count > length / SPACE_STRIDE ||
        header.paths_size > length || header.paths_size > UINT32_MAX ||
        section_sizes(header.db_path_size, header.db_state_size, header.count, header.paths_size)
                .total() != length) {
        return {};
    }
    SectionReader in(device);
    std::string db_path, db_state;
    db_path.resize(std::size_t(header.db_path_size));
    db_state.resize(std::size_t(header.db_state_size));
    if (!in.take(db_path.data(), db_path.size()) || !in.take(db_state.data(), db_state.size())) {
        return {};
    }
    const QByteArray wanted_path = source.db_path.toUtf8();
    // The path is compared before the state, so another database's file is called foreign and not
    // stale. Both answers come before the checksum is complete and spare reading the large tables.
    if (db_path != std::string_view(wanted_path.constData(), std::size_t(wanted_path.size()))) {
        found = SpaceFileCheck::foreign;
        return {};
    }
    if (db_state !=
        std::string_view(source.db_state.constData(), std::size_t(source.db_state.size()))) {
        found = SpaceFileCheck::stale;
        return {};
    }
    const auto n = std::size_t(header.count);
    SoundSpace read;
    std::vector<double> statistics;
    if (!take_all(in, statistics, 2 * FEATURE_COUNT) ||
        !take_all(in, read.codes_, n * SPACE_STRIDE) || !take_all(in, read.descriptors_, n) ||
        !take_all(in, read.ends_, n) || !take_all(in, read.by_path_, n)) {
        return {};
    }
    read.paths_.resize(std::size_t(header.paths_size));
    // The sum covers all sections, so it can be compared only once the paths, the last of them,
    // are in.
    if (!in.take(read.paths_.data(), read.paths_.size()) || in.checksum() != header.checksum) {
        return {};
    }
    read.mean_.assign(statistics.begin(), statistics.begin() + FEATURE_COUNT);
    read.spread_.assign(statistics.begin() + FEATURE_COUNT, statistics.end());
    for (int d = 0; d < FEATURE_COUNT; ++d) {
        // code_of() divides by these spreads. The negated comparison refuses NaN along with zero
        // and negative values.
        if (!std::isfinite(read.mean_[std::size_t(d)]) || !(read.spread_[std::size_t(d)] > 0) ||
            !std::isfinite(read.spread_[std::size_t(d)])) {
            return {};
        }
    }
    // Whole paths in order, and their order by path one of every instrument, each once, in
    // strictly rising order: anything else is no space of ours.
    std::uint32_t last = 0;
    // path() subtracts neighbouring ends, so they may not fall: over 5 bytes of paths, ends 2 and
    // 5 pass, while 5 and 2 are refused. Equal ends are allowed and mean an empty path.
    for (std::uint32_t end : read.ends_) {
        if (end < last || end > read.paths_.size()) return {};
        last = end;
    }
    if (n > 0 && read.ends_.back() != read.paths_.size()) return {};
    std::vector<bool> seen(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t i = read.by_path_[k];
        // The range is tested first, because seen[i] and path(i) are read without a check of their
        // own.
        if (i >= n || seen[i]) return {};
        seen[i] = true;
        if (k > 0 && !(read.path(read.by_path_[k - 1]) < read.path(i))) return {};
    }
    // Set at this one place, after every check, so callers can rely on `taken` alone.
    found = SpaceFileCheck::taken;
    return read;
}

// Gives an empty array when writing fails. The buffer can seek, as write_to() needs.
QByteArray SoundSpace::to_bytes(const SoundSpaceSource& source) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!write_to(buffer, source)) return {};
    return bytes;
}

SoundSpace SoundSpace::from_bytes(const QByteArray& bytes, const SoundSpaceSource& source,
                                  SpaceFileCheck* check) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read_from(buffer, source, check);
}

namespace {

// The seed is fixed, so a path hashes alike when the table is filled and when it is searched.
std::size_t hash_of(QStringView path) { return qHash(path, 0); }

}  // namespace

// Open addressing with linear probing; a path whose slot is in use goes to the next free one,
// wrapping at the end.
SoundPathIndex::SoundPathIndex(std::shared_ptr<const SoundSpace> space) : space_(std::move(space)) {
    const std::size_t n = space_->size();
    // At least half as many slots again as instruments, rounded up to a power of two: 100
    // instruments ask for 150 and get 256. Some slot thus stays empty, and that is what ends the
    // probing loops.
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(n + n / 2, 16));
    slots_.assign(capacity, 0);
    // Works as a remainder only because the capacity is a power of two.
    mask_ = capacity - 1;
    QString text;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view p = space_->path(i);
        // Hashed in UTF-16, the form find() receives; a hash of the UTF-8 bytes would lead to
        // other slots.
        text = QString::fromUtf8(p.data(), qsizetype(p.size()));
        std::size_t at = hash_of(text) & mask_;
        while (slots_[at] != 0) at = (at + 1) & mask_;
        slots_[at] = std::uint32_t(i + 1);
    }
}

// Walks from the path's own slot to the first empty one. Different paths can share a run of slots,
// so each candidate is compared in full, UTF-8 against UTF-16 without building a string.
std::size_t SoundPathIndex::find(QStringView path) const {
    for (std::size_t at = hash_of(path) & mask_; slots_[at] != 0; at = (at + 1) & mask_) {
        const std::size_t i = slots_[at] - 1;
        const std::string_view p = space_->path(i);
        if (QAnyStringView::equal(QUtf8StringView(p.data(), qsizetype(p.size())), path)) return i;
    }
    return space_->size();
}

namespace {

// Instruments the loader compares with their rows before it takes a file.
constexpr std::size_t SAMPLED_ROWS = 16;

// Whether a sample of the instruments of `space` (the first, the last and some evenly between)
// have the codes and descriptors their rows in the index give.
bool agrees_with_rows(const SoundSpace& space, const QString& db_path, int busy_timeout_ms) {
    const std::size_t n = space.size();
    if (n == 0) return true;
    std::vector<std::size_t> sample;
    const std::size_t count = std::min(n, SAMPLED_ROWS);
    for (std::size_t k = 0; k < count; ++k) {
        // With 100 instruments the picks are 0, 6, 13 and so on up to 99; with 16 or fewer, each
        // instrument is picked. A single one is handled apart, as count - 1 would be a zero
        // divisor.
        sample.push_back(count == 1 ? 0 : k * (n - 1) / (count - 1));
    }
    std::vector<std::string_view> paths;
    for (std::size_t i : sample) paths.push_back(space.path(i));
    const std::vector<std::optional<StoredSound>> rows =
        read_sounds_for_paths(db_path, paths, busy_timeout_ms);
    for (std::size_t k = 0; k < sample.size(); ++k) {
        // A path without a row counts as a disagreement. The row's vector is coded with the file's
        // own statistics, so an unchanged row must give exactly the same bytes.
        if (!rows[k] || space.code_of(rows[k]->vector) != space.code(sample[k]) ||
            !(rows[k]->descriptors == space.descriptors(sample[k]))) {
            return false;
        }
    }
    return true;
}

SoundSpace space_from_rows(const QString& db_path, int busy_timeout_ms) {
    SoundSpace space;
    visit_sound_vectors(
        db_path,
        [&](std::string_view path, const SoundVector& vector, const SoundDescriptors& descriptors) {
            space.add(path, vector, descriptors);
        },
        busy_timeout_ms);
    space.finish();
    return space;
}

SoundSpaceSource source_of(const QString& db_path, const QByteArray& state) {
    const MemoryIndex::FileSource source = MemoryIndexStore::file_source(db_path, state);
    return {source.db_path, source.db_state};
}

// The space the file beside the index holds when it was made from the database in `state` and
// agrees with its rows; else the empty space, `check` saying why.
SoundSpace space_from_file(const QString& db_path, const QByteArray& state, int busy_timeout_ms,
                           SpaceFileCheck& check) {
    QFile file(sound_space_file_path(db_path));
    // A file that exists but can't be opened is also reported as missing.
    if (!file.open(QIODevice::ReadOnly)) {
        check = SpaceFileCheck::missing;
        return {};
    }
    SoundSpace space = SoundSpace::read_from(file, source_of(db_path, state), &check);
    if (check != SpaceFileCheck::taken) return {};
    // The sample comes after the state check because it queries the database, while read_from()
    // needs the file alone.
    if (!agrees_with_rows(space, db_path, busy_timeout_ms)) {
        check = SpaceFileCheck::disagrees;
        return {};
    }
    return space;
}

// QSaveFile writes to a temporary file and puts it in place at commit(), so until then, and after
// any failure, an earlier space file stays as it was.
bool write_space(const SoundSpace& space, const QString& db_path, const QByteArray& state) {
    QSaveFile file(sound_space_file_path(db_path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Readable only by its owner, as the database it repeats.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!space.write_to(file, source_of(db_path, state))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

// The name is fixed, so databases in one folder share one file; the path stored in it tells whose
// it is.
QString sound_space_file_path(const QString& db_path) {
    return QFileInfo(db_path).absolutePath() + QStringLiteral("/sound-space.bin");
}

bool write_sound_space_file(const QString& db_path, int busy_timeout_ms) {
    // Taken before any row is read, so that the comparison further down notices a write made
    // during the reading.
    const QByteArray state = MemoryIndexStore::database_state(db_path);
    SpaceFileCheck check;
    space_from_file(db_path, state, busy_timeout_ms, check);
    if (check == SpaceFileCheck::taken) return true;
    const SoundSpace space = space_from_rows(db_path, busy_timeout_ms);
    // Rows read while another connection wrote may be of neither state: no file for them.
    if (MemoryIndexStore::database_state(db_path) != state) return false;
    return write_space(space, db_path, state);
}

// Unlike write_sound_space_file(), this returns the space read from the rows even when the
// database changed meanwhile; it just leaves the file unwritten then.
SoundSpace load_sound_space(const QString& db_path, int busy_timeout_ms, SpaceFileCheck* check) {
    SpaceFileCheck ignored;
    SpaceFileCheck& found = check ? *check : ignored;
    const QByteArray state = MemoryIndexStore::database_state(db_path);
    SoundSpace space = space_from_file(db_path, state, busy_timeout_ms, found);
    if (found == SpaceFileCheck::taken) return space;
    space = space_from_rows(db_path, busy_timeout_ms);
    // The next program opens the file instead (one that cannot be written is only slower).
    if (MemoryIndexStore::database_state(db_path) == state) write_space(space, db_path, state);
    return space;
}

}  // namespace tembrio
