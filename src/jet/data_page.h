// Data pages (type 0x01): the slot table at the top, rows packed downward from the end.
// Table rows, long-value pieces and usage maps all live on such pages.
#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"
#include "page_file.h"

namespace jet {

inline constexpr std::uint8_t kPageTypeData = 0x01;
inline constexpr std::uint8_t kPageTypeTableDef = 0x02;
inline constexpr std::uint8_t kPageTypeIndexNode = 0x03;
inline constexpr std::uint8_t kPageTypeIndexLeaf = 0x04;
inline constexpr std::uint8_t kPageTypeUsageBitmap = 0x05;

inline constexpr std::uint16_t kSlotDeleted = 0x8000;
inline constexpr std::uint16_t kSlotOverflow = 0x4000;
inline constexpr std::uint16_t kSlotOffsetMask = 0x1FFF;
inline constexpr std::size_t kDataPageHeader = 14;

// A 4-byte row pointer: byte 0 the row number, bytes 1-3 the page.
struct RowPointer {
    std::uint32_t page = 0;
    std::uint8_t row = 0;

    static RowPointer decode(const std::uint8_t* p) { return {le24(p + 1), p[0]}; }
    bool isNull() const { return page == 0 && row == 0; }
    friend bool operator==(const RowPointer&, const RowPointer&) = default;
    std::string str() const { return std::to_string(page) + ":" + std::to_string(row); }
};

struct Slot {
    std::uint16_t raw = 0;
    std::size_t start = 0;  // offset of the row's first byte in the page
    std::size_t end = 0;    // one past its last byte
    bool deleted() const { return raw & kSlotDeleted; }
    bool overflow() const { return raw & kSlotOverflow; }
    std::size_t size() const { return end - start; }
};

inline std::uint16_t slotCount(const Page& page) {
    return le16(page.data() + 12);
}

// readSlot with every case: also a deleted, emptied slot, and the errors.
Slot readSlotChecked(const PageFile& file, const Page& page, std::uint32_t pageNumber,
                     unsigned row);

// Decodes slot `row` of a data page; throws CorruptError (via `file`) when the slot table
// or the row's bounds are impossible. Inline for the sound, live row that every read meets.
inline Slot readSlot(const PageFile& file, const Page& page, std::uint32_t pageNumber,
                     unsigned row) {
    const unsigned count = slotCount(page);
    const std::size_t tableEnd = kDataPageHeader + 2 * static_cast<std::size_t>(count);
    if (row < count && tableEnd <= kPageSize) {
        Slot s;
        s.raw = le16(page.data() + kDataPageHeader + 2 * row);
        s.start = s.raw & kSlotOffsetMask;
        // Rows are packed downward: a row ends where the previous slot's row starts.
        s.end = row == 0 ? kPageSize
                         : (le16(page.data() + kDataPageHeader + 2 * (row - 1)) & kSlotOffsetMask);
        if (s.start >= tableEnd && s.start <= s.end && s.end <= kPageSize &&
            !(s.deleted() && s.start == s.end))
            return s;
    }
    return readSlotChecked(file, page, pageNumber, row);
}

inline std::uint16_t freeSpace(const Page& page) {
    return le16(page.data() + 2);
}

// Writing, within the current write of `file`:

inline constexpr std::size_t kMaxSlotsPerPage = 255;

// Makes `page` an empty data page of the table whose definition starts at `owner`
// (0 for usage-map pages), or an empty long-value page when `longValues`.
void initDataPage(Page& page, std::uint32_t owner, bool longValues = false);

// True when a row of `size` bytes fits on the page.
bool rowFits(const Page& page, std::size_t size);

// Adds a row in a new slot at the end of the slot table; returns its row number.
unsigned appendRow(PageFile& file, std::uint32_t pageNo, Bytes row, std::uint16_t flags = 0);

// True when slot `row` of the page could be rewritten with `size` bytes (rewriteRow's limit).
bool rewrittenRowFits(const PageFile& file, std::uint32_t pageNo, unsigned row, std::size_t size);

// Gives slot `row` new contents and flags, moving the rows below it so the page stays
// packed. Throws when the page cannot hold the result.
void rewriteRow(PageFile& file, std::uint32_t pageNo, unsigned row, Bytes bytes,
                std::uint16_t flags);

}  // namespace jet
