// File names arrive as UTF-8 text; Windows needs them as wide characters.
#pragma once

#include <filesystem>
#include <string>

namespace report {

inline std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace report
