#pragma once

#include <QtGlobal>

#include <vector>

namespace tembrio {

// Converts interleaved float PCM to another sample rate and channel count, piece by piece, for
// an audio output that takes only its own format. Rates are converted by linear interpolation
// (enough for a preview); channels are mixed down to mono by their mean, a mono signal goes to
// every output channel, and otherwise channels are kept by position (extra outputs silent).
class PcmConverter {
public:
    PcmConverter(int in_rate, int in_channels, int out_rate, int out_channels);

    // Converts `frames` input frames and appends the output frames to `out`. The last input
    // frame is held back until the next piece, which interpolation needs.
    void push(const float* in, qint64 frames, std::vector<float>& out);

    // At the end of the input: appends the held frame where an output frame falls on it
    // exactly (as with equal rates), so no frame of the input is lost.
    void finish(std::vector<float>& out);

    int out_channels() const { return out_channels_; }

private:
    void map_channels(const float* in, float* out) const;

    int in_channels_;
    int out_channels_;
    double step_;              // input frames per output frame
    double position_ = 0;      // of the next output frame, in input frames from held_'s start
    std::vector<float> held_;  // the last input frame of the previous piece, mapped
    std::vector<float> mapped_;
};

}  // namespace tembrio
