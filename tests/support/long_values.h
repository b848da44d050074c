// Bytes for long values (pictures) in the tests: every byte value, NUL first and 0xFF last, so
// that a value cut short, shifted or read as text shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/value.h"

namespace testing_support {

// `n` bytes from `seed`.
inline jet::Binary bytesOf(std::size_t n, std::uint32_t seed) {
    jet::Binary b(n);
    std::uint32_t x = seed;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(x >> 24);
    }
    if (n > 0) b.front() = 0x00;
    if (n > 1) b.back() = 0xFF;
    return b;
}

}  // namespace testing_support
