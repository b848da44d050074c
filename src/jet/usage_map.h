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
// kept only if `includePastEnd`, and then only those a file of at most 2 GiB can have.
UsageMap readUsageMap(const PageFile& file, RowPointer where, bool includePastEnd = false);

// Within the current write: records that `page` is (on) or is not (off) in the map at `where`.
// An inline map whose window cannot reach the page moves its window, or becomes a reference
// map when the pages no longer fit one window.
void setUsageBit(PageFile& file, RowPointer where, std::uint32_t page, bool on);

// The database-wide map (page 1, row 0), where a set bit means a free page. Marks `page`
// used or free, growing the map so that it covers every page of the file.
void markPageInUse(PageFile& file, std::uint32_t page, bool inUse);

// Page 1 of a new file: the global map with pages 0 and 1 in use, and an empty second map.
Page newGlobalMapPage();

// A new page at the end of the file, marked in use in the global map.
std::uint32_t allocatePage(PageFile& file);

}  // namespace jet
