// Reads the General sort order's key vectors (one JSON object a line: the text "s" and its
// ascending and descending keys "asc" and "desc" in hex). Texts may hold lone surrogates,
// written as \u escapes, so they are decoded straight to UTF-16.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct SortVector {
    std::u16string text;
    std::vector<std::uint8_t> asc, desc;
};

// The folder of the sort order's data (env SINOV_GENERAL_SORT overrides the build-time
// default), or empty when absent.
inline std::filesystem::path generalSortDir() {
    const char* env = std::getenv("SINOV_GENERAL_SORT");
    std::filesystem::path p = env && *env ? env : SINOV_GENERAL_SORT_DIR;
    return std::filesystem::is_directory(p) ? p : std::filesystem::path{};
}

namespace detail {

inline unsigned hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    throw std::runtime_error("bad hex digit");
}

inline std::vector<std::uint8_t> hexBytes(std::string_view s) {
    if (s.size() % 2) throw std::runtime_error("odd hex length");
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < s.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(hexDigit(s[i]) << 4 | hexDigit(s[i + 1])));
    return out;
}

// The JSON string starting at s[i] (just past its opening quote); i ends past the closing one.
inline std::u16string jsonString(std::string_view s, std::size_t& i) {
    std::u16string out;
    while (i < s.size() && s[i] != '"') {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            char e = s.at(i + 1);
            i += 2;
            switch (e) {
                case 'u': {
                    unsigned v = 0;
                    for (int k = 0; k < 4; ++k) v = v << 4 | hexDigit(s.at(i++));
                    out.push_back(static_cast<char16_t>(v));
                    break;
                }
                case 'n':
                    out.push_back(u'\n');
                    break;
                case 't':
                    out.push_back(u'\t');
                    break;
                case 'r':
                    out.push_back(u'\r');
                    break;
                case 'b':
                    out.push_back(u'\b');
                    break;
                case 'f':
                    out.push_back(u'\f');
                    break;
                default:
                    out.push_back(static_cast<char16_t>(e));
                    break;  // " \ /
            }
            continue;
        }
        // UTF-8 to UTF-16.
        int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s.at(i + k)) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    if (i >= s.size()) throw std::runtime_error("unterminated string");
    ++i;
    return out;
}

}  // namespace detail

// Every vector of `path`; throws std::runtime_error naming the line on a malformed one.
inline std::vector<SortVector> readSortVectors(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<SortVector> out;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        try {
            SortVector v;
            std::size_t i = 0;
            while ((i = line.find('"', i)) != std::string::npos) {
                ++i;
                std::u16string name = detail::jsonString(line, i);
                i = line.find('"', line.find(':', i)) + 1;
                std::u16string value = detail::jsonString(line, i);
                std::string hex(value.begin(), value.end());
                if (name == u"s")
                    v.text = std::move(value);
                else if (name == u"asc")
                    v.asc = detail::hexBytes(hex);
                else if (name == u"desc")
                    v.desc = detail::hexBytes(hex);
            }
            out.push_back(std::move(v));
        } catch (const std::exception& e) {
            throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": " +
                                     e.what());
        }
    }
    return out;
}

}  // namespace testing_support
