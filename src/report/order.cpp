/*
 * Compares names by code point instead of by byte. Both public functions first decode their UTF-8
 * input and then fold each character to lower case; the ordering one also reads runs of digits as
 * numbers, while the matching one trims surrounding blanks. Nothing is kept between calls, and
 * malformed input is still given a definite reading.
 */
#include "order.h"

#include <vector>

namespace report {

namespace {

// The code points of UTF-8 text; a byte that starts no sequence stands for itself.
std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int extra = b >= 0xF8 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
        char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        std::size_t n = 1;
        for (; n <= static_cast<std::size_t>(extra) && i + n < s.size(); ++n) {
            const auto next = static_cast<unsigned char>(s[i + n]);
            if ((next & 0xC0) != 0x80) break;
            c = c << 6 | (next & 0x3F);
        }
        // A sequence that breaks off counts as its first byte alone. The bytes after it are read
        // again in the next rounds, so none is lost.
        if (n != static_cast<std::size_t>(extra) + 1) {
            c = b;
            n = 1;
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

// Unicode's simple case folding for the scripts a school's names are written in.
char32_t fold(char32_t c) {
    // In these ranges capital and small letters alternate, so parity tells them apart: 0x100 folds
    // to 0x101, but 0x139, where capitals are odd, to 0x13A.
    auto pair = [&](char32_t first, char32_t last, bool upperEven) {
        return c >= first && c <= last && (c % 2 == 0) == upperEven;
    };
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (pair(0x100, 0x12F, true) || pair(0x132, 0x137, true) || pair(0x139, 0x148, false) ||
        pair(0x14A, 0x177, true) || pair(0x179, 0x17E, false))
        return c + 1;
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return 's';
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (pair(0x460, 0x481, true) || pair(0x48A, 0x4BF, true) || pair(0x4C1, 0x4CE, false) ||
        pair(0x4D0, 0x52F, true))
        return c + 1;
    if (c == 0x4C0) return 0x4CF;
    return c;
}

bool digit(char32_t c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view s) {
    const char* space = " \t\r\n";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

bool registerLess(std::string_view as, std::string_view bs) {
    const std::vector<char32_t> a = codePoints(as), b = codePoints(bs);
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // Leading zeros aside, the longer run is the larger number.
            std::size_t x = i, y = j;
            while (ei - x > 1 && a[x] == '0') ++x;
            while (ej - y > 1 && b[y] == '0') ++y;
            // "7" against "10" is decided here, one digit against two. Comparing lengths instead
            // of converting means that no run is too long.
            if (ei - x != ej - y) return ei - x < ej - y;
            for (; x < ei; ++x, ++y)
                if (a[x] != b[y]) return a[x] < b[y];
            i = ei;
            j = ej;
            continue;
        }
        const char32_t p = fold(a[i]), q = fold(b[j]);
        if (p != q) return p < q;
        ++i;
        ++j;
    }
    // Compares what remains, not the whole lengths, since matched numbers may differ in length, as
    // "07" and "7" do.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // Names equal but for case or leading zeros fall back to byte order, so only identical texts
    // tie and sorting gives one fixed result.
    return as < bs;
}

// Digits are compared one by one here, so "07-A" and "7-A" are different names although
// registerLess treats their numbers as equal.
bool sameName(std::string_view as, std::string_view bs) {
    const std::vector<char32_t> a = codePoints(trimmed(as)), b = codePoints(trimmed(bs));
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

}  // namespace report
