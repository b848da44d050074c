// CSV fields as RFC 4180 writes them, for the report's CSV and sinov-db's exports alike: a
// field is quoted when it holds a comma, quote or line break (and, where the writer says so,
// when it is empty), its quotes doubled. Header-only, so that sinov-db, linked statically
// without the report's libraries, writes its fields by the same rule.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace report::csv {

// Eight bytes at a time: a word's byte equals c where (w ^ c...c) has a zero byte.
constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
constexpr std::uint64_t zeroBytes(std::uint64_t w) {
    return (w - kOnes) & ~w & kHighs;
}
constexpr bool hasQuoteMark(std::uint64_t w) {
    return (zeroBytes(w ^ (kOnes * ',')) | zeroBytes(w ^ (kOnes * '"')) |
            zeroBytes(w ^ (kOnes * '\r')) | zeroBytes(w ^ (kOnes * '\n'))) != 0;
}

inline std::uint64_t word(const void* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// A comma, quote or line break in s.
inline bool needsQuotes(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        // Quote marks are below '0': most words have no such byte (UTF-8's bytes are above).
        const std::uint64_t w = word(s.data() + i);
        if (((w - kOnes * '0') & ~w & kHighs) && hasQuoteMark(w)) return true;
    }
    for (; i < s.size(); ++i)
        if (s[i] == ',' || s[i] == '"' || s[i] == '\r' || s[i] == '\n') return true;
    return false;
}

// Quotes the field in [begin, end) where it stands, doubling its quotes; the buffer must have
// room for the result (at most twice the field and two). Returns the new end.
inline char* quoteInPlace(char* begin, char* end) {
    const auto quotes = static_cast<std::size_t>(std::count(begin, end, '"'));
    char* to = end + quotes + 2;
    char* const last = to;
    *--to = '"';
    for (char* from = end; from != begin;) {
        const char c = *--from;
        *--to = c;
        if (c == '"') *--to = '"';
    }
    *--to = '"';
    return last;
}

// Appends s to `out` as a field.
inline void appendField(std::string& out, std::string_view s, bool quoteIfEmpty) {
    if (!(quoteIfEmpty && s.empty()) && !needsQuotes(s)) {
        out.append(s);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + 2 * s.size() + 2);
    std::memcpy(out.data() + at, s.data(), s.size());
    out.resize(static_cast<std::size_t>(quoteInPlace(out.data() + at, out.data() + at + s.size()) -
                                        out.data()));
}

}  // namespace report::csv
