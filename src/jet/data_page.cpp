/*
 * Reads and changes the rows of a data page. After the header comes a table of two-byte slots that
 * grows upward, while the rows are packed downward from the end of the page, so a row ends where
 * the one before it starts. Each slot holds the row's start offset together with flag bits.
 * Callers should ask rowFits or rewrittenRowFits first, because appendRow and rewriteRow throw
 * when there is no room.
 */
#include "data_page.h"

#include <algorithm>
#include <vector>

#include "error.h"

namespace jet {

Slot readSlotChecked(const PageFile& file, const Page& page, std::uint32_t pageNumber,
                     unsigned row) {
    unsigned count = slotCount(page);
    auto where = [&] {
        return "row " + std::to_string(row) + " of page " + std::to_string(pageNumber);
    };
    // The second test makes sure the slot table itself lies within the page before a slot is read
    // from it.
    if (row >= count || kDataPageHeader + 2 * static_cast<std::size_t>(count) > kPageSize)
        file.corrupt(where() + " does not exist (the page has " + std::to_string(count) + " rows)");
    Slot s;
    s.raw = le16(page.data() + kDataPageHeader + 2 * row);
    s.start = s.raw & kSlotOffsetMask;
    // Rows are packed downward: a row ends where the previous slot's row starts.
    s.end = row == 0 ? kPageSize
                     : (le16(page.data() + kDataPageHeader + 2 * (row - 1)) & kSlotOffsetMask);
    std::size_t tableEnd = kDataPageHeader + 2 * static_cast<std::size_t>(count);
    // Must come before the general bounds check, which would report such a slot as corrupt. A
    // deleted row with sound bounds is not caught here and is returned with its bytes.
    if (s.deleted() && (s.start >= s.end || s.start < tableEnd || s.end > kPageSize)) {
        // Deleted and emptied, as Access leaves it; nothing is ever read from it.
        s.end = std::min(s.end, kPageSize);
        s.start = s.end;
        return s;
    }
    // Start equal to end is allowed and means an empty row.
    if (s.start < tableEnd || s.start > s.end || s.end > kPageSize)
        file.corrupt(where() + " has impossible bounds " + std::to_string(s.start) + ".." +
                     std::to_string(s.end));
    return s;
}

namespace {

void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

void initDataPage(Page& page, std::uint32_t owner, bool longValues) {
    page.fill(0);
    page[0] = kPageTypeData;
    page[1] = 0x01;
    putLe16(page.data() + 2, static_cast<std::uint16_t>(kPageSize - kDataPageHeader));
    // A long-value page carries this mark in place of the owner's page number, so owner is then
    // ignored.
    if (longValues) {
        std::copy_n("LVAL", 4, page.begin() + 4);
    } else {
        for (int i = 0; i < 4; ++i) page[4 + i] = static_cast<std::uint8_t>(owner >> (8 * i));
    }
}

bool rowFits(const Page& page, std::size_t size) {
    unsigned count = slotCount(page);
    if (count >= kMaxSlotsPerPage) return false;
    // The extra two bytes are for the new slot.
    if (freeSpace(page) < size + 2) return false;
    // The free-space field is advisory; check the real gap between slot table and rows.
    std::size_t lowest =
        count == 0 ? kPageSize
                   : (le16(page.data() + kDataPageHeader + 2 * (count - 1)) & kSlotOffsetMask);
    // The first test keeps the unsigned subtraction in the second from wrapping around.
    return lowest >= size &&
           lowest - size >= kDataPageHeader + 2 * (static_cast<std::size_t>(count) + 1);
}

unsigned appendRow(PageFile& file, std::uint32_t pageNo, Bytes row, std::uint16_t flags) {
    Page& page = file.modify(pageNo);
    if (!rowFits(page, row.size()))
        throw Error(file.name() + ": internal error: row of " + std::to_string(row.size()) +
                    " bytes does not fit page " + std::to_string(pageNo));
    unsigned count = slotCount(page);
    std::size_t lowest =
        count == 0 ? kPageSize
                   : (le16(page.data() + kDataPageHeader + 2 * (count - 1)) & kSlotOffsetMask);
    // The last slot's row is the lowest on the page. On an empty page of 4096 bytes, a row of 69
    // starts at 4027 and costs 71 bytes of free space with its slot.
    std::size_t start = lowest - row.size();
    std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(start));
    putLe16(page.data() + kDataPageHeader + 2 * count, static_cast<std::uint16_t>(start | flags));
    putLe16(page.data() + 12, static_cast<std::uint16_t>(count + 1));
    putLe16(page.data() + 2, static_cast<std::uint16_t>(freeSpace(page) - row.size() - 2));
    return count;
}

namespace {

// Adds up all rows with their slots, counting row at its new size. It uses the actual slots, not
// the free-space field.
std::size_t rewrittenTotal(const PageFile& file, const Page& page, std::uint32_t pageNo,
                           unsigned row, std::size_t size) {
    std::size_t total = 0;
    for (unsigned i = 0; i < slotCount(page); ++i)
        total += (i == row ? size : readSlot(file, page, pageNo, i).size()) + 2;
    return total;
}

}  // namespace

bool rewrittenRowFits(const PageFile& file, std::uint32_t pageNo, unsigned row, std::size_t size) {
    Page page;
    file.read(pageNo, page);
    return rewrittenTotal(file, page, pageNo, row, size) <= kPageSize - kDataPageHeader;
}

// Replaces one row and repacks the page. Slots keep their order, so row numbers held elsewhere
// stay valid, though offsets may move. With rows of 100, 50 and 80 bytes, growing row 1 to 70
// gives starts 3996, 3926 and 3846.
void rewriteRow(PageFile& file, std::uint32_t pageNo, unsigned row, Bytes bytes,
                std::uint16_t flags) {
    Page& page = file.modify(pageNo);
    unsigned count = slotCount(page);
    // All rows are copied out first, because a row's new place can overlap the old bytes of
    // another.
    std::vector<std::vector<std::uint8_t>> rows(count);
    std::vector<std::uint16_t> slotFlags(count);
    for (unsigned i = 0; i < count; ++i) {
        Slot s = readSlot(file, page, pageNo, i);
        rows[i].assign(page.begin() + static_cast<std::ptrdiff_t>(s.start),
                       page.begin() + static_cast<std::ptrdiff_t>(s.end));
        slotFlags[i] = s.raw & static_cast<std::uint16_t>(~kSlotOffsetMask);
    }
    if (row >= count)
        file.corrupt("row " + std::to_string(row) + " of page " + std::to_string(pageNo) +
                     " does not exist");
    const std::size_t total = rewrittenTotal(file, page, pageNo, row, bytes.size());
    rows[row].assign(bytes.begin(), bytes.end());
    // The other rows keep their flag bits; this one takes the caller's.
    slotFlags[row] = flags;
    if (total > kPageSize - kDataPageHeader)
        throw Error(file.name() + ": internal error: page " + std::to_string(pageNo) +
                    " cannot hold the rewritten row");
    // Nothing on the page has been changed before this point, so the checks above leave its bytes
    // as they were.
    std::size_t end = kPageSize;
    for (unsigned i = 0; i < count; ++i) {
        std::size_t start = end - rows[i].size();
        std::copy(rows[i].begin(), rows[i].end(),
                  page.begin() + static_cast<std::ptrdiff_t>(start));
        putLe16(page.data() + kDataPageHeader + 2 * i,
                static_cast<std::uint16_t>(start | slotFlags[i]));
        end = start;
    }
    // Bytes between the slot table and the rows are not part of anything; clear them.
    std::fill(page.begin() + static_cast<std::ptrdiff_t>(kDataPageHeader + 2 * count),
              page.begin() + static_cast<std::ptrdiff_t>(end), 0);
    putLe16(page.data() + 2, static_cast<std::uint16_t>(kPageSize - kDataPageHeader - total));
}

}  // namespace jet
