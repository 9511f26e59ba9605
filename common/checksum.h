#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tembrio {

// A checksum of 8-byte words in four lanes, fast enough to check a file at every open.
class Checksum {
public:
    // Adds `size` bytes, a multiple of 8: the same words give the same sum however they are
    // handed in.
    void add(const unsigned char* bytes, std::size_t size) {
        std::size_t k = 0;
        const auto word = [&](std::size_t at) {
            std::uint64_t w;
            std::memcpy(&w, bytes + at, 8);
            return w;
        };
        for (; k + 8 <= size && next_ % 4 != 0; k += 8) mix(next_++ % 4, word(k));
        // The lanes in four variables of their own: as four independent chains of scalar
        // multiplications they run about three times as fast as the vector code a compiler
        // makes of an array of lanes (which has no 64-bit multiplication).
        std::uint64_t h0 = lanes_[0], h1 = lanes_[1], h2 = lanes_[2], h3 = lanes_[3];
        for (; k + 32 <= size; k += 32) {
            h0 = mixed(h0, word(k));
            h1 = mixed(h1, word(k + 8));
            h2 = mixed(h2, word(k + 16));
            h3 = mixed(h3, word(k + 24));
        }
        lanes_ = {h0, h1, h2, h3};
        for (; k + 8 <= size; k += 8) mix(next_++ % 4, word(k));
    }
    // Adds `size` bytes of any length as the words of a file that pads them with zeros to a
    // multiple of 8.
    void add_padded(const unsigned char* bytes, std::size_t size) {
        const std::size_t whole = size / 8 * 8;
        add(bytes, whole);
        if (whole == size) return;
        unsigned char last[8] = {};
        std::memcpy(last, bytes + whole, size - whole);
        add(last, 8);
    }
    std::uint64_t value() const {
        std::uint64_t h = 0x9E3779B97F4A7C15ULL;
        for (std::uint64_t lane : lanes_) h = (h ^ lane) * 0xFF51AFD7ED558CCDULL;
        return h ^ (h >> 33);
    }

private:
    static std::uint64_t mixed(std::uint64_t lane, std::uint64_t w) {
        const std::uint64_t h = (lane ^ w) * 0x9FB21C651E98DF25ULL;
        return h ^ (h >> 29);
    }
    void mix(std::size_t lane, std::uint64_t w) { lanes_[lane] = mixed(lanes_[lane], w); }
    std::array<std::uint64_t, 4> lanes_ = {1, 2, 3, 4};
    std::size_t next_ = 0;
};

}  // namespace tembrio
