#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// Small generated sounds for the listening tests: a held sine, a decaying plucked tone with
// harmonics, a burst of noise; each at any rate and gain.
namespace tembrio::test {

inline std::vector<float> sine(double hz, double seconds, int rate, double gain = 0.5) {
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double fade = std::min(1.0, t / 0.01);  // no click at the start
        out[i] = float(gain * fade * std::sin(2 * std::numbers::pi * hz * t));
    }
    return out;
}

// Five harmonics, falling by `decay_db_per_s`.
inline std::vector<float> pluck(double hz, double seconds, int rate, double gain = 0.5,
                                double decay_db_per_s = -30) {
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double level = gain * std::pow(10.0, decay_db_per_s * t / 20.0);
        double v = 0;
        for (int h = 1; h <= 5; ++h) v += std::sin(2 * std::numbers::pi * hz * h * t) / h;
        out[i] = float(level * v / 2.3);
    }
    return out;
}

// White noise (a fixed sequence), falling by 12 dB a second.
inline std::vector<float> noise_burst(double seconds, int rate, double gain = 0.5) {
    std::vector<float> out(std::size_t(seconds * rate));
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < out.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const double white = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
        const double t = double(i) / rate;
        out[i] = float(gain * white * std::pow(10.0, -12.0 * t / 20.0));
    }
    return out;
}

inline std::vector<float> scaled(std::vector<float> samples, double gain) {
    for (float& s : samples) s = float(s * gain);
    return samples;
}

inline std::vector<float> after_silence(const std::vector<float>& samples, double seconds,
                                        int rate) {
    std::vector<float> out(std::size_t(seconds * rate), 0.0f);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

}  // namespace tembrio::test
