#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tembrio {

// A multi-pattern matcher (Aho–Corasick) over bytes: one pass over a text reports every
// occurrence of every pattern, overlapping ones included, by pattern id and end position.
//
// ASCII upper-case letters of the text are read as their lower-case letters, so ASCII text is
// matched as if it had been lower-cased first; every other byte is read as it stands. Patterns
// are matched exactly as given (a pattern holding an ASCII upper-case letter never matches).
// The empty pattern is not allowed.
//
// The automaton is a complete transition table over byte classes: bytes that occur in no
// pattern share one class, which keeps the table small enough to stay in the cache.
class TermMatcher {
public:
    using State = std::uint32_t;

    explicit TermMatcher(const std::vector<std::string>& patterns);

    State start() const { return 0; }
    std::size_t pattern_count() const { return pattern_lengths_.size(); }
    std::size_t pattern_length(std::size_t id) const { return pattern_lengths_[id]; }

    // One step: the state after reading byte `b` in state `s`.
    State next(State s, unsigned char b) const { return transitions_[s + byte_class_[b]]; }
    // The raw tables, for loops that keep them in registers: the next state after byte b in
    // state s is transitions()[s + byte_classes()[b]]; states from first_output() on are
    // output states.
    const State* transitions() const { return transitions_.data(); }
    const std::uint16_t* byte_classes() const { return byte_class_; }
    State first_output() const { return first_output_; }

    // How many of the last bytes read the state stands for: the length of the longest suffix
    // of the text read so far that is the start of some pattern. A match that ends later
    // begins at most this many bytes back.
    std::size_t depth(State s) const { return depths_[s]; }

    // True when some pattern ends at the byte that led to `s`.
    bool is_output(State s) const { return s >= first_output_; }
    // Calls on_match(pattern_id) for every pattern that ends at the byte that led to `s`.
    template <typename OnMatch>
    void for_each_output(State s, OnMatch&& on_match) const {
        const std::size_t row = (s - first_output_) / class_count_;
        for (std::uint32_t k = output_begin_[row]; k < output_begin_[row + 1]; ++k) {
            on_match(std::size_t(outputs_[k]));
        }
    }

    // Feeds `text` from `state` on; for every pattern occurrence ending in it calls
    // on_match(pattern_id, end) with `end` the position after its last byte, counted from
    // `offset` (the position of the text's first byte in the whole input).
    template <typename OnMatch>
    void feed(std::string_view text, State& state, std::size_t offset, OnMatch&& on_match) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        const std::uint16_t* classes = byte_class_;
        const State* next = transitions_.data();
        const State first_output = first_output_;
        State s = state;
        for (std::size_t i = 0; i < n; ++i) {
            s = next[s + classes[bytes[i]]];
            if (s >= first_output) report(s, offset + i + 1, on_match);
        }
        state = s;
    }

private:
    template <typename OnMatch>
    void report(State s, std::size_t end, OnMatch& on_match) const {
        for_each_output(s, [&](std::size_t id) { on_match(id, end); });
    }

    std::uint16_t byte_class_[256] = {};
    std::size_t class_count_ = 1;
    // States are numbered so that those with outputs come last; a state's number is its row
    // times class_count_, so a transition is one addition and one load.
    std::vector<State> transitions_;
    State first_output_ = 0;
    std::vector<std::uint32_t> output_begin_;  // per output state, into outputs_
    std::vector<std::uint32_t> outputs_;
    std::vector<std::size_t> pattern_lengths_;
    std::vector<std::uint32_t> depths_;  // per state number (row times class_count_)
};

}  // namespace tembrio
