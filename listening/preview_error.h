#pragma once

#include <stdexcept>

namespace tembrio {

// A preview that cannot be decoded or played: a file that is not Ogg Vorbis, a damaged stream,
// no audio output, ... The text is the reason, in Chinese, for the status line.
class PreviewError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tembrio
