#include "listening/sound_space.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <queue>

#include "listening/sound_store.h"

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
    paths_.emplace_back(path);
    raw_.insert(raw_.end(), vector.begin(), vector.end());
}

void SoundSpace::finish() {
    const std::size_t n = paths_.size();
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
    std::iota(by_path_.begin(), by_path_.end(), std::size_t(0));
    std::sort(by_path_.begin(), by_path_.end(),
              [this](std::size_t a, std::size_t b) { return paths_[a] < paths_[b]; });
}

std::size_t SoundSpace::find(std::string_view path) const {
    const auto it =
        std::lower_bound(by_path_.begin(), by_path_.end(), path,
                         [this](std::size_t i, std::string_view p) { return paths_[i] < p; });
    return it != by_path_.end() && paths_[*it] == path ? *it : size();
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

SoundSpace load_sound_space(const QString& db_path, int busy_timeout_ms) {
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

}  // namespace tembrio
