#include "usage_map.h"

#include <algorithm>

#include "error.h"

namespace jet {

namespace {

constexpr std::uint32_t kPagesPerBitmapPage = (kPageSize - 4) * 8;

void addBits(const std::uint8_t* bits, std::size_t n, std::uint64_t firstPage, std::uint32_t limit,
             std::vector<std::uint32_t>& out) {
    // Pages only grow along the bitmap, so stop at the limit rather than test every bit.
    for (std::size_t i = 0; i < n && firstPage + i * 8 < limit; ++i) {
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
    // Past the end, still no page beyond the 2 GiB a Jet 4 file can reach: a map of many
    // all-ones bitmap pages would otherwise list billions.
    constexpr std::uint32_t kMaxPages = (std::uint32_t{1} << 31) / kPageSize;
    std::uint32_t limit = includePastEnd ? kMaxPages : file.pageCount();
    map.type = row[0];
    if (map.type == 0) {
        addBits(row + 5, slot.size() - 5, le32(row + 1), limit, map.pages);
    } else if (map.type == 1) {
        Page bitmap;
        std::size_t count = (slot.size() - 1) / 4;
        // Bitmap pages that only cover pages past the limit add nothing; not reading them
        // keeps a map of a thousand references as cheap as one of a few.
        for (std::size_t i = 0; i < count && std::uint64_t{kPagesPerBitmapPage} * i < limit; ++i) {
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

namespace jet {

namespace {

constexpr std::uint32_t kBitsPerBitmapPage = (kPageSize - 4) * 8;

std::vector<std::uint8_t> currentRow(PageFile& file, RowPointer where) {
    Page page;
    file.read(where.page, page);
    Slot s = readSlot(file, page, where.page, where.row);
    if (s.size() < 5) file.corrupt("usage map " + where.str() + " is too short");
    return {page.begin() + static_cast<std::ptrdiff_t>(s.start),
            page.begin() + static_cast<std::ptrdiff_t>(s.end)};
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void setBit(std::uint8_t* bits, std::uint32_t index, bool on) {
    if (on)
        bits[index / 8] = static_cast<std::uint8_t>(bits[index / 8] | (1u << (index % 8)));
    else
        bits[index / 8] = static_cast<std::uint8_t>(bits[index / 8] & ~(1u << (index % 8)));
}

// Sets a bit in a reference map, creating its bitmap page when first needed.
void setReferenceBit(PageFile& file, RowPointer where, std::uint32_t page, bool on,
                     bool newPagesFree) {
    std::vector<std::uint8_t> row = currentRow(file, where);
    std::size_t index = page / kBitsPerBitmapPage;
    std::size_t count = (row.size() - 1) / 4;
    if (index >= count)
        throw Error(file.name() + ": page " + std::to_string(page) + " is beyond what usage map " +
                    where.str() + " can describe");
    std::uint32_t mapPage = le32(row.data() + 1 + 4 * index);
    bool markMapPageElsewhere = false;
    if (mapPage == 0) {
        if (!on && !newPagesFree) return;
        // The global map's own bitmap page comes straight from the end of the file: asking the
        // global map for it would look for this same missing bitmap page again.
        mapPage = newPagesFree ? file.allocate() : allocatePage(file);
        Page& bitmap = file.modify(mapPage);
        bitmap.fill(newPagesFree ? 0xFF : 0x00);
        bitmap[0] = kPageTypeUsageBitmap;
        bitmap[1] = 0x01;
        bitmap[2] = bitmap[3] = 0;
        putLe32(row.data() + 1 + 4 * index, mapPage);
        Page& host = file.modify(where.page);
        Slot s = readSlot(file, host, where.page, where.row);
        std::copy(row.begin(), row.end(), host.begin() + static_cast<std::ptrdiff_t>(s.start));
        if (newPagesFree) {
            if (mapPage / kBitsPerBitmapPage == index)
                setBit(file.modify(mapPage).data() + 4, mapPage % kBitsPerBitmapPage, false);
            else
                markMapPageElsewhere = true;  // it opened the next block of pages
        }
    }
    Page& bitmap = file.modify(mapPage);
    if (bitmap[0] != kPageTypeUsageBitmap)
        file.corrupt("usage map " + where.str() + " points to page " + std::to_string(mapPage) +
                     ", which is not a bitmap page");
    setBit(bitmap.data() + 4, page % kBitsPerBitmapPage, on);
    if (markMapPageElsewhere) setReferenceBit(file, where, mapPage, false, true);
}

// A reference map of 17 bitmap pages reaches past the 2 GiB a Jet 4 file can have.
constexpr std::size_t kGlobalReferences = 17;

// Once page 1 cannot hold a wider inline window (a file of about 120 MiB), the global map
// becomes a reference map, as Access keeps it in large files: a bitmap page for each 32,736
// pages of the file, saying what the inline map said; a page of the file outside its window
// counts as used, as it does while the map is inline.
void makeGlobalMapReference(PageFile& file, const std::vector<std::uint8_t>& inlineRow) {
    const std::uint32_t start = le32(inlineRow.data() + 1);
    const std::uint32_t span = static_cast<std::uint32_t>(inlineRow.size() - 5) * 8;
    const std::uint32_t oldEnd = file.pageCount();
    auto wasFree = [&](std::uint32_t p) {
        if (p >= oldEnd || p < start || p - start >= span) return false;
        const std::uint32_t bit = p - start;
        return ((inlineRow[5 + bit / 8] >> (bit % 8)) & 1u) != 0;
    };
    std::vector<std::uint32_t> mapPages;
    while (std::uint64_t{mapPages.size()} * kBitsPerBitmapPage < file.pageCount())
        mapPages.push_back(file.allocate());
    if (mapPages.size() > kGlobalReferences)
        throw Error(file.name() + ": the file is larger than a Jet 4 database can be");
    const std::uint32_t end = file.pageCount();
    std::vector<std::uint8_t> row(1 + 4 * kGlobalReferences, 0);
    row[0] = 1;
    for (std::size_t b = 0; b < mapPages.size(); ++b) {
        Page& bitmap = file.modify(mapPages[b]);
        bitmap.fill(0);
        bitmap[0] = kPageTypeUsageBitmap;
        bitmap[1] = 0x01;
        for (std::uint32_t i = 0; i < kBitsPerBitmapPage; ++i) {
            const std::uint64_t p = std::uint64_t{b} * kBitsPerBitmapPage + i;
            if (p >= end || wasFree(static_cast<std::uint32_t>(p))) setBit(bitmap.data() + 4, i, true);
        }
        putLe32(row.data() + 1 + 4 * b, mapPages[b]);
    }
    rewriteRow(file, 1, 0, Bytes(row.data(), row.size()), 0);
}

}  // namespace

void setUsageBit(PageFile& file, RowPointer where, std::uint32_t page, bool on) {
    std::vector<std::uint8_t> row = currentRow(file, where);
    if (row[0] == 1) {
        setReferenceBit(file, where, page, on, false);
        return;
    }
    if (row[0] != 0) file.corrupt("usage map " + where.str() + " has unknown type");
    std::uint32_t start = le32(row.data() + 1);
    std::uint32_t span = static_cast<std::uint32_t>(row.size() - 5) * 8;
    if (page >= start && page - start < span) {
        Page& host = file.modify(where.page);
        Slot s = readSlot(file, host, where.page, where.row);
        setBit(host.data() + s.start + 5, page - start, on);
        return;
    }
    if (!on) return;  // outside the window is already "not in the map"

    std::vector<std::uint32_t> pages = readUsageMap(file, where, true).pages;
    pages.push_back(page);
    std::uint32_t lo = *std::min_element(pages.begin(), pages.end()) & ~7u;
    std::uint32_t hi = *std::max_element(pages.begin(), pages.end());
    Page& host = file.modify(where.page);
    Slot s = readSlot(file, host, where.page, where.row);
    std::uint8_t* r = host.data() + s.start;
    if (hi - lo < span) {
        // Slide the window so that every page fits.
        putLe32(r + 1, lo);
        std::fill(r + 5, host.data() + s.end, 0);
        for (auto p : pages) setBit(r + 5, p - lo, true);
        return;
    }
    // Too far apart for one window: turn it into a reference map.
    std::fill(r, host.data() + s.end, 0);
    r[0] = 1;
    for (auto p : pages) setReferenceBit(file, where, p, true, false);
}

std::uint32_t allocatePage(PageFile& file) {
    std::uint32_t page = file.allocate();
    markPageInUse(file, page, true);
    return page;
}

void markPageInUse(PageFile& file, std::uint32_t page, bool inUse) {
    const RowPointer global{1, 0};
    std::vector<std::uint8_t> row = currentRow(file, global);
    if (row[0] == 1) {
        setReferenceBit(file, global, page, !inUse, true);
        return;
    }
    if (row[0] != 0) file.corrupt("the global usage map has unknown type");
    std::uint32_t start = le32(row.data() + 1);
    std::uint32_t span = static_cast<std::uint32_t>(row.size() - 5) * 8;
    if (page < start) return;  // below the window: never handed out by the map
    if (page - start >= span) {
        if (!inUse) return;
        // Grow the row so the window covers the page (Access does the same), with room to
        // spare so that it does not grow on every new page. Pages already in the file count
        // as used; the ones past its end as free.
        std::uint32_t needBits = page - start + 1;
        std::size_t bytes = ((needBits + 511) / 512 + 1) * 64;
        std::vector<std::uint8_t> grown(5 + bytes, 0);
        std::copy(row.begin(), row.end(), grown.begin());
        if (!rewrittenRowFits(file, global.page, global.row, grown.size())) {
            makeGlobalMapReference(file, row);
            return;  // `page` is in the file and outside the old window: used in the new map
        }
        std::uint32_t fileEnd = file.pageCount();
        for (std::uint32_t i = span; i < bytes * 8; ++i)
            setBit(grown.data() + 5, i, start + i >= fileEnd);
        rewriteRow(file, global.page, global.row, Bytes(grown.data(), grown.size()), 0);
        row = std::move(grown);
    }
    Page& host = file.modify(global.page);
    Slot s = readSlot(file, host, global.page, global.row);
    setBit(host.data() + s.start + 5, page - start, !inUse);
}

Page newGlobalMapPage() {
    constexpr std::size_t kMapRowSize = 69;  // type, start page, 64 bytes of bits
    Page global{};
    initDataPage(global, 1);
    std::vector<std::uint8_t> map(kMapRowSize, 0);
    std::fill(map.begin() + 5, map.end(), 0xFF);
    map[5] = 0xFC;  // a set bit is a free page; pages 0 and 1 are in use
    std::vector<std::uint8_t> spare(kMapRowSize, 0);
    std::size_t s0 = kPageSize - map.size(), s1 = s0 - spare.size();
    std::copy(map.begin(), map.end(), global.begin() + static_cast<std::ptrdiff_t>(s0));
    std::copy(spare.begin(), spare.end(), global.begin() + static_cast<std::ptrdiff_t>(s1));
    global[14] = static_cast<std::uint8_t>(s0);
    global[15] = static_cast<std::uint8_t>(s0 >> 8);
    global[16] = static_cast<std::uint8_t>(s1);
    global[17] = static_cast<std::uint8_t>(s1 >> 8);
    global[12] = 2;
    std::uint16_t free =
        static_cast<std::uint16_t>(kPageSize - kDataPageHeader - 2 * (kMapRowSize + 2));
    global[2] = static_cast<std::uint8_t>(free);
    global[3] = static_cast<std::uint8_t>(free >> 8);
    return global;
}

}  // namespace jet
