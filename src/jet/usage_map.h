// Usage maps: bitmaps of pages kept as a row on a data page, either inline (a start page and
// the bits) or by reference (pointers to bitmap pages of type 0x05).
#pragma once

#include <cstdint>
#include <vector>

#include "data_page.h"
#include "page_file.h"

namespace jet {

struct UsageMap {
    std::uint8_t type = 0;  // 0 inline, 1 reference
    RowPointer where;
    std::vector<std::uint32_t> pages;  // set bits, ascending
};

// Reads the map stored at `where`. Set bits that name pages past the end of the file are
// kept only if `includePastEnd`.
UsageMap readUsageMap(const PageFile& file, RowPointer where, bool includePastEnd = false);

}  // namespace jet
