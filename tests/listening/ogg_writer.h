#pragma once

#include <QByteArray>
#include <span>

namespace tembrio::test {

// An Ogg Vorbis file of interleaved float samples in [-1, 1] at `rate`, encoded at `quality`
// (-0.1 the lowest, 1.0 the highest), as previews are.
QByteArray encode_ogg_vorbis(std::span<const float> interleaved, int channels, int rate,
                             float quality = 0.4f);

}  // namespace tembrio::test
