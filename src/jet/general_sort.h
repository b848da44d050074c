// Index keys of text in the "General" sort order of Access 2000-2003 (sort order 1033,
// version 0): the bytes an index entry stores for one text column value.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace jet {

// True when a text column's sort order descriptor (LCID and version) names the General order,
// the only one whose keys this engine computes.
bool isGeneralSortOrder(std::uint16_t lcid, std::uint8_t version);

// Appends the key of a non-null text value, flag byte first and trailing 00 last (descending:
// the inverted bytes and one more 00), exactly as Access writes it. Total for every UTF-16
// input: every unit has a code, and lone surrogates are handled on their own.
void appendGeneralTextKey(std::vector<std::uint8_t>& out, std::u16string_view text, bool ascending);

}  // namespace jet
