#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

#include "segmenter/segmenter_data.h"

namespace tembrio {

// The segmenter's data, mapped from its file and used in place: the dictionary trie and the HMM.
struct SegmenterModel {
    QFile file;                                // keeps the mapping alive
    std::unique_ptr<std::uint64_t[]> storage;  // used when the file cannot be mapped
    const segmenter_data::TrieNode* nodes = nullptr;
    const std::uint16_t* labels = nullptr;
    const std::uint32_t* root = nullptr;
    const double* weights = nullptr;
    const double* start = nullptr;
    const double* trans = nullptr;  // [from * 4 + to]
    const double* emit = nullptr;   // [state * EMIT_COUNT + (c - EMIT_FIRST)]
    std::uint32_t node_count = 0;
    std::uint32_t weight_count = 0;
    double neg_log_total = 0;  // -log(total of all frequencies)

    // Maps and checks the data file; throws SegmenterError naming it when it is missing,
    // unreadable or damaged.
    void open(const QString& path);

    // The trie node reached from `node` by `c`, 0 when none.
    std::uint32_t child(std::uint32_t node, char16_t c) const {
        if (node == 0) return root[c];
        const segmenter_data::TrieNode& n = nodes[node];
        std::uint32_t count = n.child_count;
        if (count == 0) return 0;
        // Branch-free lower bound over the sorted labels of the children.
        const std::uint16_t* base = labels + n.first_child;
        while (count > 1) {
            const std::uint32_t half = count / 2;
            base = base[half] <= c ? base + half : base;
            count -= half;
        }
        return *base == c ? std::uint32_t(base - labels) : 0;
    }

    // Whether s[0, n) is a dictionary word of non-zero frequency.
    bool is_word(const char16_t* s, int n) const {
        std::uint32_t node = 0;
        for (int i = 0; i < n; ++i) {
            node = child(node, s[i]);
            if (node == 0) return false;
        }
        return is_word_node(node);
    }

    // Whether the prefix node `node` spells is a word of non-zero frequency, and its weight.
    bool is_word_node(std::uint32_t node) const {
        return nodes[node].word != segmenter_data::NO_WORD;
    }
    double weight(std::uint32_t node) const { return weights[nodes[node].word]; }

    // The emission log-probability of a Chinese ideograph `c` in `state`.
    double emission(int state, char16_t c) const {
        return emit[std::size_t(state) * segmenter_data::EMIT_COUNT +
                    (c - segmenter_data::EMIT_FIRST)];
    }
};

}  // namespace tembrio
