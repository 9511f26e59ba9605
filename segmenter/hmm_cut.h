#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace tembrio {

struct SegmenterModel;

// Scratch space of the HMM, reused across runs.
struct HmmScratch {
    std::vector<double> viterbi;
    std::vector<std::uint8_t> back;
    std::vector<std::uint8_t> states;
};

// Cuts the run text[begin, end) of Chinese ideographs (U+4E00..U+9FD5) into words with the
// HMM of `model` (states B, M, E, S; Viterbi) and appends them to `out`.
void cut_hmm(const SegmenterModel& model, const QString& text, int begin, int end, QStringList& out,
             HmmScratch& scratch);

}  // namespace tembrio
