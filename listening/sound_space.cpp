#include "listening/sound_space.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <queue>

#include "listening/sound_store.h"
#include "search/memory_index.h"

namespace tembrio {

namespace {

// The L1 distance of two codes, in steps.
int code_distance(const std::int8_t* a, const std::int8_t* b) {
    int sum = 0;
    for (int i = 0; i < SPACE_STRIDE; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

}  // namespace

void SoundSpace::add(std::string_view path, const SoundVector& vector) {
    paths_.append(path);
    ends_.push_back(std::uint32_t(paths_.size()));
    raw_.insert(raw_.end(), vector.begin(), vector.end());
}

void SoundSpace::finish() {
    const std::size_t n = size();
    std::vector<double> mean(FEATURE_COUNT, 0.0), spread(FEATURE_COUNT, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < FEATURE_COUNT; ++d)
            mean[std::size_t(d)] += raw_[i * FEATURE_COUNT + std::size_t(d)];
    }
    for (double& m : mean) m /= double(std::max<std::size_t>(n, 1));
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < FEATURE_COUNT; ++d) {
            const double v = raw_[i * FEATURE_COUNT + std::size_t(d)] - mean[std::size_t(d)];
            spread[std::size_t(d)] += v * v;
        }
    }
    for (double& s : spread) {
        s = std::sqrt(s / double(std::max<std::size_t>(n, 1)));
        if (!(s > 1e-9)) s = 1.0;  // an entry alike everywhere counts for nothing
    }
    codes_.assign(n * SPACE_STRIDE, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < FEATURE_COUNT; ++d) {
            const double z = (raw_[i * FEATURE_COUNT + std::size_t(d)] - mean[std::size_t(d)]) /
                             spread[std::size_t(d)];
            codes_[i * SPACE_STRIDE + std::size_t(d)] =
                std::int8_t(std::clamp(std::lround(z * SPACE_STEPS_PER_SD), -127L, 127L));
        }
    }
    raw_ = {};
    by_path_.resize(n);
    std::iota(by_path_.begin(), by_path_.end(), std::uint32_t(0));
    std::sort(by_path_.begin(), by_path_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return path(a) < path(b); });
}

std::size_t SoundSpace::find(std::string_view path) const {
    const auto it =
        std::lower_bound(by_path_.begin(), by_path_.end(), path,
                         [this](std::uint32_t i, std::string_view p) { return this->path(i) < p; });
    return it != by_path_.end() && this->path(*it) == path ? *it : size();
}

float SoundSpace::distance(std::size_t a, std::size_t b) const {
    return float(
               code_distance(codes_.data() + a * SPACE_STRIDE, codes_.data() + b * SPACE_STRIDE)) /
           SPACE_STEPS_PER_SD;
}

std::vector<SoundSpace::Neighbour> SoundSpace::nearest(std::size_t index, std::size_t limit) const {
    if (index >= size() || limit == 0) return {};
    // The best `limit` so far, the worst on top.
    using Entry = std::pair<int, std::size_t>;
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
    for (std::size_t k = out.size(); k-- > 0;) {
        out[k] = {best.top().second, float(best.top().first) / SPACE_STEPS_PER_SD};
        best.pop();
    }
    return out;
}

namespace {

constexpr char SPACE_MAGIC[8] = {'T', 'M', 'B', 'S', 'N', 'D', '1', '\0'};

template <typename T>
void append_raw(QByteArray& out, const T* data, std::size_t count) {
    out.append(reinterpret_cast<const char*>(data), qsizetype(count * sizeof(T)));
}

// Reads `count` values of T at `at`, moving on; false past the end.
template <typename T>
bool take_raw(const QByteArray& in, qsizetype& at, T* out, std::size_t count) {
    const auto bytes = qsizetype(count * sizeof(T));
    if (bytes < 0 || at > in.size() - bytes) return false;
    std::memcpy(out, in.constData() + at, std::size_t(bytes));
    at += bytes;
    return true;
}

SoundSpace space_from_rows(const QString& db_path, int busy_timeout_ms) {
    SoundSpace space;
    visit_sound_vectors(
        db_path,
        [&](std::string_view path, const SoundVector& vector, const SoundDescriptors&) {
            space.add(path, vector);
        },
        busy_timeout_ms);
    space.finish();
    return space;
}

}  // namespace

QByteArray SoundSpace::to_bytes(const QByteArray& state) const {
    QByteArray out;
    out.append(SPACE_MAGIC, sizeof SPACE_MAGIC);
    const std::uint64_t header[] = {std::uint64_t(state.size()), std::uint64_t(size()),
                                    std::uint64_t(paths_.size())};
    append_raw(out, header, 3);
    out.append(state);
    append_raw(out, codes_.data(), codes_.size());
    append_raw(out, ends_.data(), ends_.size());
    append_raw(out, by_path_.data(), by_path_.size());
    out.append(paths_.data(), qsizetype(paths_.size()));
    return out;
}

SoundSpace SoundSpace::from_bytes(const QByteArray& bytes, const QByteArray& state) {
    qsizetype at = 0;
    char magic[sizeof SPACE_MAGIC];
    std::uint64_t header[3];
    if (!take_raw(bytes, at, magic, sizeof magic) ||
        std::memcmp(magic, SPACE_MAGIC, sizeof magic) != 0 || !take_raw(bytes, at, header, 3) ||
        header[0] != std::uint64_t(state.size()) || header[1] > (1u << 31) ||
        header[2] > std::uint64_t(bytes.size())) {
        return {};
    }
    if (bytes.mid(at, qsizetype(header[0])) != state) return {};
    at += qsizetype(header[0]);
    const auto n = std::size_t(header[1]);
    SoundSpace read;
    read.codes_.resize(n * SPACE_STRIDE);
    read.ends_.resize(n);
    read.by_path_.resize(n);
    read.paths_.resize(std::size_t(header[2]));
    if (!take_raw(bytes, at, read.codes_.data(), read.codes_.size()) ||
        !take_raw(bytes, at, read.ends_.data(), n) ||
        !take_raw(bytes, at, read.by_path_.data(), n) ||
        !take_raw(bytes, at, read.paths_.data(), read.paths_.size()) || at != bytes.size()) {
        return {};
    }
    // Whole paths in order, an order of every index: anything else is no space of ours.
    std::uint32_t last = 0;
    for (std::uint32_t end : read.ends_) {
        if (end < last || end > read.paths_.size()) return {};
        last = end;
    }
    if (n > 0 && read.ends_.back() != read.paths_.size()) return {};
    for (std::uint32_t i : read.by_path_)
        if (i >= n) return {};
    return read;
}

QString sound_space_file_path(const QString& db_path) {
    return QFileInfo(db_path).absolutePath() + QStringLiteral("/sound-space.bin");
}

bool write_sound_space_file(const QString& db_path, int busy_timeout_ms) {
    const SoundSpace space = space_from_rows(db_path, busy_timeout_ms);
    QSaveFile file(sound_space_file_path(db_path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(space.to_bytes(MemoryIndexStore::database_state(db_path)));
    return file.commit();
}

SoundSpace load_sound_space(const QString& db_path, int busy_timeout_ms) {
    QFile file(sound_space_file_path(db_path));
    if (file.open(QIODevice::ReadOnly)) {
        SoundSpace space =
            SoundSpace::from_bytes(file.readAll(), MemoryIndexStore::database_state(db_path));
        if (space.size() > 0) return space;
    }
    return space_from_rows(db_path, busy_timeout_ms);
}

}  // namespace tembrio
