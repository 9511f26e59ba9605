#include "search/term_matcher.h"

#include <deque>
#include <stdexcept>

namespace tembrio {

namespace {

unsigned char fold_ascii(unsigned char b) { return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b; }

}  // namespace

TermMatcher::TermMatcher(const std::vector<std::string>& patterns) {
    // Byte classes: one per byte value used by some pattern, class 0 for all others.
    std::uint16_t class_of_value[256] = {};
    std::uint16_t classes = 1;
    for (const std::string& p : patterns) {
        if (p.empty()) throw std::invalid_argument("TermMatcher: empty pattern");
        for (unsigned char b : p) {
            if (class_of_value[b] == 0) class_of_value[b] = classes++;
        }
    }
    class_count_ = classes;
    for (int b = 0; b < 256; ++b) byte_class_[b] = class_of_value[fold_ascii((unsigned char)b)];

    // The trie, then the complete transition table built breadth first along failure links.
    const std::size_t C = class_count_;
    std::vector<std::int64_t> delta(C, -1);
    std::vector<std::vector<std::uint32_t>> own(1);
    std::vector<std::uint32_t> trie_depth(1, 0);
    for (std::size_t id = 0; id < patterns.size(); ++id) {
        std::size_t s = 0;
        for (unsigned char b : patterns[id]) {
            const std::size_t c = class_of_value[b];
            if (delta[s * C + c] < 0) {
                delta[s * C + c] = std::int64_t(own.size());
                own.emplace_back();
                trie_depth.push_back(trie_depth[s] + 1);
                delta.resize(own.size() * C, -1);
            }
            s = std::size_t(delta[s * C + c]);
        }
        own[s].push_back(std::uint32_t(id));
        pattern_lengths_.push_back(patterns[id].size());
    }

    const std::size_t state_count = own.size();
    std::vector<std::size_t> fail(state_count, 0);
    std::vector<std::vector<std::uint32_t>> out(state_count);
    std::deque<std::size_t> queue;
    for (std::size_t c = 0; c < C; ++c) {
        if (delta[c] < 0) {
            delta[c] = 0;
        } else {
            queue.push_back(std::size_t(delta[c]));
        }
    }
    while (!queue.empty()) {
        const std::size_t s = queue.front();
        queue.pop_front();
        out[s] = own[s];
        out[s].insert(out[s].end(), out[fail[s]].begin(), out[fail[s]].end());
        for (std::size_t c = 0; c < C; ++c) {
            const std::int64_t t = delta[s * C + c];
            const std::size_t via_fail = std::size_t(delta[fail[s] * C + c]);
            if (t < 0) {
                delta[s * C + c] = std::int64_t(via_fail);
            } else {
                fail[std::size_t(t)] = via_fail;
                queue.push_back(std::size_t(t));
            }
        }
    }

    // Renumber: states without outputs first (the start state stays 0), then the others.
    std::vector<std::size_t> new_row(state_count);
    std::size_t rows = 0;
    for (std::size_t s = 0; s < state_count; ++s) {
        if (out[s].empty()) new_row[s] = rows++;
    }
    const std::size_t plain_rows = rows;
    for (std::size_t s = 0; s < state_count; ++s) {
        if (!out[s].empty()) new_row[s] = rows++;
    }
    if (state_count * C >= std::size_t(UINT32_MAX)) {
        throw std::length_error("TermMatcher: too many patterns");
    }
    first_output_ = State(plain_rows * C);
    transitions_.assign(state_count * C, 0);
    depths_.assign(state_count * C, 0);
    std::vector<std::size_t> by_row(state_count);
    for (std::size_t s = 0; s < state_count; ++s) {
        by_row[new_row[s]] = s;
        depths_[new_row[s] * C] = trie_depth[s];
        for (std::size_t c = 0; c < C; ++c) {
            transitions_[new_row[s] * C + c] = State(new_row[std::size_t(delta[s * C + c])] * C);
        }
    }
    output_begin_.push_back(0);
    for (std::size_t r = plain_rows; r < state_count; ++r) {
        const std::vector<std::uint32_t>& ids = out[by_row[r]];
        outputs_.insert(outputs_.end(), ids.begin(), ids.end());
        output_begin_.push_back(std::uint32_t(outputs_.size()));
    }
}

}  // namespace tembrio
