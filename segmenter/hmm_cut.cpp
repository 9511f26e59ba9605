#include "segmenter/hmm_cut.h"

#include "segmenter/segmenter_model.h"

namespace tembrio {

namespace sd = segmenter_data;

namespace {

// jieba's predecessor states for each state (B, E, M, S), in its order.
constexpr int PREV_STATES[sd::STATE_COUNT][2] = {
    {sd::STATE_E, sd::STATE_S},  // B <- E, S
    {sd::STATE_B, sd::STATE_M},  // E <- B, M
    {sd::STATE_M, sd::STATE_B},  // M <- M, B
    {sd::STATE_S, sd::STATE_E},  // S <- S, E
};

}  // namespace

// Viterbi over the states B, M, E, S for a run of Chinese characters; a word is B M* E, or S.
void cut_hmm(const SegmenterModel& model, const QString& text, int begin, int end, QStringList& out,
             HmmScratch& scratch) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16()) + begin;
    const int n = end - begin;
    constexpr int S4 = sd::STATE_COUNT;
    scratch.viterbi.resize(std::size_t(n) * S4);
    scratch.back.resize(std::size_t(n) * S4);
    scratch.states.resize(std::size_t(n));
    double* v = scratch.viterbi.data();
    std::uint8_t* back = scratch.back.data();
    for (int y = 0; y < S4; ++y) v[y] = model.start[y] + model.emission(y, s[0]);
    for (int t = 1; t < n; ++t) {
        for (int y = 0; y < S4; ++y) {
            const double em = model.emission(y, s[t]);
            int best_state = PREV_STATES[y][0];
            double best = v[(t - 1) * S4 + best_state] + model.trans[best_state * S4 + y] + em;
            const int other = PREV_STATES[y][1];
            const double p = v[(t - 1) * S4 + other] + model.trans[other * S4 + y] + em;
            if (p > best || (p == best && other > best_state)) {
                best = p;
                best_state = other;
            }
            v[t * S4 + y] = best;
            back[t * S4 + y] = std::uint8_t(best_state);
        }
    }
    int state =
        v[(n - 1) * S4 + sd::STATE_S] >= v[(n - 1) * S4 + sd::STATE_E] ? sd::STATE_S : sd::STATE_E;
    for (int t = n - 1; t >= 0; --t) {
        scratch.states[std::size_t(t)] = std::uint8_t(state);
        if (t > 0) state = back[t * S4 + state];
    }

    int word_begin = 0;
    int next_item = 0;
    for (int i = 0; i < n; ++i) {
        switch (scratch.states[std::size_t(i)]) {
            case sd::STATE_B:
                word_begin = i;
                break;
            case sd::STATE_E:
                out.append(text.mid(begin + word_begin, i + 1 - word_begin));
                next_item = i + 1;
                break;
            case sd::STATE_S:
                out.append(text.mid(begin + i, 1));
                next_item = i + 1;
                break;
            default:
                break;
        }
    }
    if (next_item < n) out.append(text.mid(begin + next_item, n - next_item));
}

}  // namespace tembrio
