#pragma once

// Layout of the segmenter's compiled data file, shared by the build-time converter
// (tools/segmenter_data_builder.cpp) and the loader. Standard library only.
//
// The file is little-endian and used in place after mapping:
//   Header                                   (64 bytes)
//   TrieNode nodes[node_count]               (8 bytes each; node 0 is the root)
//   uint16_t labels[node_count]              (the code unit that leads to each node), padded to 8
//   uint32_t root_children[ROOT_TABLE_SIZE]  (node index of each one-unit prefix, 0 = none)
//   double   weights[weight_count]           (the distinct weights of the words)
//   double   start[4], trans[4][4]           (HMM, states B, E, M, S; MIN_FLOAT where absent)
//   double   emit[4][EMIT_COUNT]             (emission log-probabilities of U+4E00..U+9FD5)
// The children of a node are contiguous (first_child .. first_child + child_count) and sorted by
// label. A node whose prefix is a word of non-zero frequency names its weight,
// log(freq) - log(total), by its place in `weights` (the dictionary has a few thousand distinct
// frequencies, so a node is half the size it would be with the weight in it). Only words made
// entirely of characters that can occur in a block to cut are kept: no other word can ever be
// reached.

#include <cstdint>
#include <cstring>

namespace tembrio::segmenter_data {

inline constexpr char MAGIC[8] = {'T', 'M', 'B', 'J', 'I', 'E', 'B', 'A'};
inline constexpr std::uint32_t FORMAT_VERSION = 3;
inline constexpr const char* FILE_NAME = "tembrio-jieba.dat";

inline constexpr std::uint32_t ROOT_TABLE_SIZE = 0x10000;
inline constexpr char16_t EMIT_FIRST = 0x4E00;
inline constexpr char16_t EMIT_LAST = 0x9FD5;
inline constexpr std::uint32_t EMIT_COUNT = EMIT_LAST - EMIT_FIRST + 1;

// jieba's floor for impossible events in the HMM.
inline constexpr double MIN_FLOAT = -3.14e100;

// HMM states in the order of their letters, which decides ties: B < E < M < S.
enum State : int { STATE_B = 0, STATE_E = 1, STATE_M = 2, STATE_S = 3 };
inline constexpr int STATE_COUNT = 4;

// TrieNode::word of a node that is no word.
inline constexpr std::uint16_t NO_WORD = 0xFFFF;

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t node_count;
    std::uint32_t root_table_size;
    std::uint32_t emit_first;
    std::uint32_t emit_count;
    std::uint32_t weight_count;  // at most NO_WORD
    double neg_log_total;  // -log(total of all frequencies)
    std::uint64_t payload_size;
    std::uint64_t payload_checksum;
    std::uint64_t word_count;
};
static_assert(sizeof(Header) == 64);

struct TrieNode {
    std::uint32_t first_child;
    std::uint16_t child_count;
    std::uint16_t word;  // the place of its weight in `weights`, NO_WORD for none
};
static_assert(sizeof(TrieNode) == 8);

inline constexpr std::uint64_t padded8(std::uint64_t n) { return (n + 7) & ~std::uint64_t(7); }

inline constexpr std::uint64_t payload_size_for(std::uint32_t node_count,
                                                std::uint32_t weight_count) {
    return std::uint64_t(node_count) * sizeof(TrieNode) +
           padded8(std::uint64_t(node_count) * sizeof(std::uint16_t)) +
           std::uint64_t(ROOT_TABLE_SIZE) * sizeof(std::uint32_t) +
           std::uint64_t(weight_count) * sizeof(double) +
           (STATE_COUNT + STATE_COUNT * STATE_COUNT) * sizeof(double) +
           std::uint64_t(STATE_COUNT) * EMIT_COUNT * sizeof(double);
}

// A fast 64-bit checksum over whole 8-byte words (the payload size is a multiple of 8), read at
// every load: the words go into four lanes in turn, so that the lanes' multiplications do not
// wait for each other, and the lanes are mixed into one value at the end.
inline std::uint64_t checksum(const unsigned char* data, std::uint64_t size) {
    const auto mix = [](std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0x9FB21C651E98DF25ULL;
        return h ^ (h >> 29);
    };
    const auto word = [data](std::uint64_t i) {
        std::uint64_t w;
        std::memcpy(&w, data + i * 8, 8);
        return w;
    };
    std::uint64_t h0 = 0xcbf29ce484222325ULL, h1 = 0x84222325cbf29ce4ULL;
    std::uint64_t h2 = 0x9E3779B97F4A7C15ULL, h3 = 0x7F4A7C159E3779B9ULL;
    const std::uint64_t words = size / 8;
    std::uint64_t i = 0;
    for (; i + 4 <= words; i += 4) {
        h0 = mix(h0, word(i));
        h1 = mix(h1, word(i + 1));
        h2 = mix(h2, word(i + 2));
        h3 = mix(h3, word(i + 3));
    }
    for (; i < words; ++i) h0 = mix(h0, word(i));
    return mix(mix(mix(h0, h1), h2), h3);
}

// Characters of jieba's default block pattern: [\u4E00-\u9FD5a-zA-Z0-9+#&._%-].
inline constexpr bool is_block_char(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FD5) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '+' || c == '#' || c == '&' || c == '.' || c == '_' ||
           c == '%' || c == '-';
}

}  // namespace tembrio::segmenter_data
