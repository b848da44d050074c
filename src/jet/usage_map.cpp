#include "usage_map.h"

namespace jet {

namespace {

constexpr std::uint32_t kPagesPerBitmapPage = (kPageSize - 4) * 8;

void addBits(const std::uint8_t* bits, std::size_t n, std::uint64_t firstPage, std::uint32_t limit,
             std::vector<std::uint32_t>& out) {
    for (std::size_t i = 0; i < n; ++i) {
        if (bits[i] == 0) continue;
        for (int b = 0; b < 8; ++b) {
            if (!(bits[i] & (1u << b))) continue;
            std::uint64_t page = firstPage + i * 8 + static_cast<unsigned>(b);
            if (page < limit) out.push_back(static_cast<std::uint32_t>(page));
        }
    }
}

}  // namespace

UsageMap readUsageMap(const PageFile& file, RowPointer where, bool includePastEnd) {
    UsageMap map;
    map.where = where;
    Page page;
    file.read(where.page, page);
    if (page[0] != kPageTypeData)
        file.corrupt("usage map " + where.str() + " is not on a data page");
    Slot slot = readSlot(file, page, where.page, where.row);
    if (slot.deleted() || slot.size() < 5)
        file.corrupt("usage map " + where.str() + " is missing or too short");
    const std::uint8_t* row = page.data() + slot.start;
    std::uint32_t limit = includePastEnd ? UINT32_MAX : file.pageCount();
    map.type = row[0];
    if (map.type == 0) {
        addBits(row + 5, slot.size() - 5, le32(row + 1), limit, map.pages);
    } else if (map.type == 1) {
        Page bitmap;
        std::size_t count = (slot.size() - 1) / 4;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t mapPage = le32(row + 1 + 4 * i);
            if (mapPage == 0) continue;
            file.read(mapPage, bitmap);
            if (bitmap[0] != kPageTypeUsageBitmap)
                file.corrupt("usage map " + where.str() + " points to page " +
                             std::to_string(mapPage) + ", which is not a bitmap page");
            addBits(bitmap.data() + 4, kPageSize - 4, std::uint64_t{kPagesPerBitmapPage} * i, limit,
                    map.pages);
        }
    } else {
        file.corrupt("usage map " + where.str() + " has unknown type " + std::to_string(map.type));
    }
    return map;
}

}  // namespace jet
