// Names as a class register orders and matches them, on UTF-8 text: letter case ignored (Latin
// and Cyrillic letters, Uzbek's among them), a run of digits by its number, so "7-A" comes
// before "10-A". The same order as classes::registerOrder, which the class tabs use, without Qt.
#pragma once

#include <string>
#include <string_view>

namespace report {

bool registerLess(std::string_view a, std::string_view b);
// The same name, letter case and the spaces around it aside ("7-a" is "7-A").
bool sameName(std::string_view a, std::string_view b);

}  // namespace report
