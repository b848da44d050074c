// Little- and big-endian integer access over byte spans. Callers check bounds first;
// these helpers only assemble bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace jet {

using Bytes = std::span<const std::uint8_t>;

// Builds integers from single bytes by shifting, so the results depend neither on the machine's
// byte order nor on how the pointer is aligned. Wider readers use the narrower ones, and the
// floating-point readers copy the bits of the integer of their width.
inline std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}
inline std::uint32_t le32(const std::uint8_t* p) {
    // The cast comes before the shift, so a byte of 0x80 or more is not shifted into the sign of
    // an int.
    return le24(p) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}
inline std::uint32_t be24(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
           static_cast<std::uint32_t>(p[2]);
}
// Bytes 01 02 03 04 give 0x010203 first, then 0x01020304.
inline std::uint32_t be32(const std::uint8_t* p) {
    return (be24(p) << 8) | p[3];
}
inline double leDouble(const std::uint8_t* p) {
    std::uint64_t bits = le64(p);
    double d;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline float leFloat(const std::uint8_t* p) {
    std::uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace jet
