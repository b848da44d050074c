#include "data_page.h"

#include <algorithm>

namespace jet {

Slot readSlot(const PageFile& file, const Page& page, std::uint32_t pageNumber, unsigned row) {
    unsigned count = slotCount(page);
    auto where = [&] { return "row " + std::to_string(row) + " of page " + std::to_string(pageNumber); };
    if (row >= count || kDataPageHeader + 2 * static_cast<std::size_t>(count) > kPageSize)
        file.corrupt(where() + " does not exist (the page has " + std::to_string(count) +
                     " rows)");
    Slot s;
    s.raw = le16(page.data() + kDataPageHeader + 2 * row);
    s.start = s.raw & kSlotOffsetMask;
    // Rows are packed downward: a row ends where the previous slot's row starts.
    s.end = row == 0 ? kPageSize : (le16(page.data() + kDataPageHeader + 2 * (row - 1)) & kSlotOffsetMask);
    std::size_t tableEnd = kDataPageHeader + 2 * static_cast<std::size_t>(count);
    if (s.deleted() && (s.start >= s.end || s.start < tableEnd || s.end > kPageSize)) {
        // Deleted and emptied, as Access leaves it; nothing is ever read from it.
        s.end = std::min(s.end, kPageSize);
        s.start = s.end;
        return s;
    }
    if (s.start < tableEnd || s.start > s.end || s.end > kPageSize)
        file.corrupt(where() + " has impossible bounds " + std::to_string(s.start) + ".." +
                     std::to_string(s.end));
    return s;
}

}  // namespace jet
