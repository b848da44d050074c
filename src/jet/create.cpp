// Creating tables and whole database files.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "create.h"
#include "database.h"
#include "error.h"
#include "header.h"
#include "index.h"
#include "os_file.h"
#include "row.h"
#include "text.h"
#include "usage_map.h"
#include "write.h"

namespace jet {

namespace {

constexpr std::uint32_t kMagic = 1625;       // found at the head of most definition blocks
constexpr std::uint32_t kIndexMagic = 1923;  // at the head of each real index block
constexpr std::size_t kMapRowSize = 69;      // inline usage map: type, start page, 64 bytes
constexpr std::int32_t kTablesId = 0x0F000001;
constexpr std::int32_t kDatabasesId = 0x0F000002;
constexpr std::int32_t kRelationshipsId = 0x0F000003;
constexpr std::int32_t kContainersParent = 0x0F000000;
constexpr std::int32_t kMSysDbId = 0x10000000;
constexpr std::uint32_t kSystemFlag = 0x80000000u;

class Buffer {
public:
    void u8(std::uint8_t v) { b_.push_back(v); }
    void u16(std::uint16_t v) {
        // The comma operator runs left to right, so the low byte is stored first; u32 builds on
        // the same order.
        u8(static_cast<std::uint8_t>(v)), u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v)), u16(static_cast<std::uint16_t>(v >> 16));
    }
    void ptr(RowPointer p) {
        // One byte of row, then the low 24 bits of the page, low byte first: row 5 on page 0x123
        // becomes 05 23 01 00. Higher bits of the page number have no room here and are dropped.
        u8(p.row), u8(static_cast<std::uint8_t>(p.page)),
            u16(static_cast<std::uint16_t>(p.page >> 8));
    }
    void zeros(std::size_t n) { b_.insert(b_.end(), n, 0); }
    void name(const std::u16string& s) {
        // The prefix counts bytes, not characters, hence the doubling: "Id" is stored as 04 00 49
        // 00 64 00.
        u16(static_cast<std::uint16_t>(s.size() * 2));
        for (char16_t c : s) u16(c);
    }
    // Overwrites four bytes that are already there and does not grow the buffer, so the place must
    // have been reserved first, as encodeDefinition does for the total length.
    void put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::vector<std::uint8_t>& bytes() { return b_; }

private:
    std::vector<std::uint8_t> b_;
};

// Serialises a definition as one unbroken run of bytes, without regard to page limits;
// writeDefinition cuts it up afterwards. The order is fixed: header, a counter block per real
// index, column blocks, column names, real indexes, logical indexes, index names, long-value maps
// and an end mark. The blocks carry no tags, so one field of the wrong width shifts everything
// after it.
std::vector<std::uint8_t> encodeDefinition(const TableDef& t) {
    Buffer b;
    b.u8(kPageTypeTableDef);
    b.u8(0x01);
    // Six bytes bring the total length to offset 8, which is where the put32 at the end patches
    // it.
    b.zeros(6);  // free space and next page, set per page
    b.u32(0);    // total length, set below
    b.u32(kMagic);
    b.u32(t.rowCount);
    b.u32(t.lastAutoNumber);
    b.u32(1);  // Access needs this for AutoNumber columns to work
    b.zeros(12);
    b.u8(t.tableType);
    b.u16(t.maxColumns);
    b.u16(t.varColumns);
    b.u16(static_cast<std::uint16_t>(t.columns.size()));
    b.u32(static_cast<std::uint32_t>(t.indexes.size()));
    b.u32(static_cast<std::uint32_t>(t.realIndexes.size()));
    b.ptr(t.ownedPages);
    b.ptr(t.freeSpacePages);
    // These 12-byte blocks come before the columns, while the rest of each real index follows the
    // column names. Both loops must walk realIndexes in the same order, because position alone
    // ties the two parts together.
    for (const auto& ri : t.realIndexes) {
        b.u32(0);
        b.u32(ri.uniqueEntryCount);
        b.u32(0);
    }
    for (const auto& c : t.columns) {
        b.u8(static_cast<std::uint8_t>(c.type));
        b.u32(kMagic);
        b.u16(c.number);
        b.u16(c.varIndex);
        b.u16(c.number);
        // Each of the three branches writes exactly four bytes, which keeps every column block at
        // 25 bytes. A new case has to fill the same four.
        if (c.type == ColumnType::Numeric) {
            b.u8(c.precision);
            b.u8(c.scale);
            b.u16(0);
        } else if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
            b.u16(c.sortLcid);
            b.u8(0);
            b.u8(c.sortVersion);
        } else {
            b.u32(0);
        }
        b.u8(c.flags);
        b.u8(c.extraFlags);
        b.u32(0);
        b.u16(c.fixedOffset);
        b.u16(c.length);
    }
    for (const auto& c : t.columns) b.name(c.name);
    for (const auto& ri : t.realIndexes) {
        b.u32(kIndexMagic);
        // There are always ten key slots of three bytes, and unused ones hold column number
        // 0xFFFF. Columns past the tenth would be left out silently, which is why defineTable
        // rejects such an index beforehand.
        for (std::size_t k = 0; k < 10; ++k) {
            if (k < ri.columns.size()) {
                b.u16(ri.columns[k].columnNumber);
                b.u8(ri.columns[k].ascending ? 0x01 : 0x00);
            } else {
                b.u16(0xFFFF);
                b.u8(0);
            }
        }
        b.ptr(ri.usageMap);
        b.u32(ri.rootPage);
        b.u32(0);
        b.u8(ri.flags);
        b.zeros(5);
    }
    for (const auto& li : t.indexes) {
        b.u32(kMagic);
        b.u32(li.number);
        b.u32(li.realIndex);
        b.u8(li.relatedSide);
        b.u32(static_cast<std::uint32_t>(li.relatedIndex));
        b.u32(li.relatedTablePage);
        b.u8(li.relationBytes[0]);  // 0x04 for indexes that are not foreign keys
        b.u8(li.relationBytes[1]);
        b.u8(li.kind);
        b.u32(0);
    }
    for (const auto& li : t.indexes) b.name(li.name);
    // Only columns that own long-value maps get an entry. Both pointers are dereferenced on the
    // strength of lvOwnedMap alone, so lvFreeMap must be set whenever lvOwnedMap is.
    for (const auto& c : t.columns)
        if (c.lvOwnedMap) {
            b.u16(c.number);
            b.ptr(*c.lvOwnedMap);
            b.ptr(*c.lvFreeMap);
        }
    // Ends the list above. It cannot be taken for a column number, since defineTable allows at
    // most 255 columns, numbered from 0.
    b.u16(0xFFFF);
    // The length is known only now. It counts the whole buffer, including the eight bytes in front
    // of the length field.
    b.put32(8, static_cast<std::uint32_t>(b.bytes().size()));
    // bytes() returns a reference to a member, so without the move the vector would be copied.
    return std::move(b.bytes());
}

bool validName(const std::u16string& name) {
    // The empty test has to come first, because name[0] is read last. The limit of 64 counts
    // UTF-16 units, so a character stored as a surrogate pair uses up two.
    if (name.empty() || name.size() > 64 || name[0] == u' ') return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']') return false;
    return true;
}

// Returns days since 30 December 1899 in the whole part and the time of day as the fraction, so
// 18:00:00 adds 64800 / 86400 = 0.75.
double accessNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Jet keeps local time without a zone, as whole seconds.
    std::int64_t days = 0;
    {
        int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
        // Years are counted from March, so that a leap day falls at the very end of a year;
        // January and February therefore belong to the year before.
        y -= m <= 2;
        std::int64_t era = (y >= 0 ? y : y - 399) / 400;
        std::int64_t yoe = y - era * 400;
        std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // 719468 moves the count to 1 January 1970 and 25569 from there to the 1899 epoch. For
        // 1970-01-01 itself: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 584388 +
        // 135080 - 719468 + 25569 = 25569.
        days = era * 146097 + doe - 719468 + 25569;
    }
    return static_cast<double>(days) +
           (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

}  // namespace

// Adds one usage map row and returns where it lies. Page 0 stands for "no page yet" and gives an
// empty map; any other page is marked as the map's single member. Rows from successive calls share
// mapPage_ until it is full.
RowPointer Write::newMapRow(std::uint32_t page) {
    std::vector<std::uint8_t> row(kMapRowSize, 0);
    if (page != 0) {
        // The start is rounded down to a multiple of 8, so the bit always lands in the first
        // bitmap byte. Page 13 gives start 8 and sets bit 5, so row[5] becomes 0x20.
        std::uint32_t start = page & ~7u;
        for (int i = 0; i < 4; ++i) row[1 + i] = static_cast<std::uint8_t>(start >> (8 * i));
        row[5 + (page - start) / 8] = static_cast<std::uint8_t>(1u << ((page - start) % 8));
    }
    Page probe;
    if (mapPage_ != 0) file_.read(mapPage_, probe);
    // The zero test must stay first, because probe is filled only when mapPage_ is set. A full map
    // page is simply left behind and a new one takes its place.
    if (mapPage_ == 0 || !rowFits(probe, row.size())) {
        mapPage_ = allocatePage(file_);
        initDataPage(file_.modify(mapPage_), 0);
    }
    unsigned r = appendRow(file_, mapPage_, Bytes(row.data(), row.size()));
    // The row number fits in one byte: a map row takes 71 bytes with its slot, so a page of 4096
    // bytes holds no more than 57 of them.
    return {mapPage_, static_cast<std::uint8_t>(r)};
}

// Turns a layout into a stored, empty table: checks it, numbers the columns, allocates the maps
// and index roots, and writes the definition. It adds nothing to the catalog. createTable does
// that for ordinary use, and Database::create does it by hand for the system tables.
TableDef Write::defineTable(const TableLayout& design, bool system) {
    std::string tableName = toUtf8(design.name);
    if (!validName(design.name))
        throw Error("cannot create table \"" + tableName +
                    "\": a name has 1 to 64 characters, does not start with a space and holds no "
                    "control characters or . ! ` [ ]");
    if (design.columns.empty() || design.columns.size() > 255)
        throw Error("cannot create table " + tableName + ": it needs 1 to 255 columns");
    TableDef t;
    t.name = design.name;
    t.tableType = system ? 'S' : 'N';
    // This must be the first allocation made here. Index roots need the page number as their
    // owner, and Database::create relies on its first table getting the first free page, page 2.
    t.page = allocatePage(file_);
    std::uint16_t fixedOffset = 0, varIndex = 0;
    for (std::size_t i = 0; i < design.columns.size(); ++i) {
        const ColumnLayout& s = design.columns[i];
        if (!validName(s.name))
            throw Error("cannot create table " + tableName + ": column name \"" + toUtf8(s.name) +
                        "\" is not allowed");
        // Compares with the earlier columns only, which still covers each pair once; names
        // differing only in case count as duplicates.
        for (std::size_t k = 0; k < i; ++k)
            if (equalsIgnoreCase(design.columns[k].name, s.name))
                throw Error("cannot create table " + tableName + ": two columns are named " +
                            toUtf8(s.name));
        Column c;
        c.name = s.name;
        c.type = s.type;
        c.number = static_cast<std::uint16_t>(i);
        c.flags = 0x02;
        switch (s.type) {
            case ColumnType::Text:
                if (s.length < 1 || s.length > 255)
                    throw Error("cannot create table " + tableName + ": text column " +
                                toUtf8(s.name) + " must hold 1 to 255 characters");
                // The layout gives characters but the definition stores bytes, two per UTF-16
                // unit, so 50 characters become 100.
                c.length = static_cast<std::uint16_t>(s.length * 2);
                break;
            case ColumnType::Binary:
                c.length = s.length;
                break;
            case ColumnType::Memo:
            case ColumnType::Ole:
                c.length = 0;
                break;
            case ColumnType::Numeric:
                if (s.precision < 1 || s.precision > 28 || s.scale > s.precision)
                    throw Error("cannot create table " + tableName + ": decimal column " +
                                toUtf8(s.name) +
                                " needs a precision of 1 to 28 and a scale no larger");
                c.precision = s.precision;
                c.scale = s.scale;
                // Decimals take 17 bytes whatever their precision, so the layout's length is
                // ignored for them.
                c.length = 17;
                c.flags |= 0x01;
                break;
            case ColumnType::Attachment:
                throw Error("cannot create table " + tableName + ": unsupported column type");
            default:
                // Also ignores the layout's length, because the type alone decides the size.
                c.length =
                    static_cast<std::uint16_t>(s.type == ColumnType::Boolean ? 1 : fixedSize(c));
                c.flags |= 0x01;
                break;
        }
        if (s.autoNumber) {
            // Each of the two AutoNumber types has its own flag bit; any other type is refused.
            if (s.type == ColumnType::Long)
                c.flags |= 0x04;
            else if (s.type == ColumnType::Guid)
                c.flags |= 0x40;
            else
                throw Error("cannot create table " + tableName +
                            ": only Long Integer and Replication ID columns can be AutoNumbers");
        }
        if (s.type == ColumnType::Text || s.type == ColumnType::Memo) {
            c.sortLcid = 0x0409;  // General
            c.extraFlags = 0x01;  // Unicode compression allowed, as Access sets by default
        }
        // Runs after the sort and compression settings so that it can clear extraFlags again for
        // system tables. A fixed Long column there ends up with flags 0x02 | 0x01 | 0x10 = 0x13.
        if (system) {
            c.flags |= 0x10;
            c.extraFlags = 0;
            if (s.type == ColumnType::Binary && (s.name == u"Owner" || s.name == u"SID"))
                c.flags |= 0x20;
        }
        // Fixed columns share a running byte offset, the others a running slot number. Long, Text,
        // DateTime gives offset 0, slot 0 and offset 4. Boolean is kept out of the second branch
        // so that it never uses up a variable slot.
        if (c.fixed()) {
            c.fixedOffset = fixedOffset;
            fixedOffset = static_cast<std::uint16_t>(fixedOffset + fixedSize(c));
        } else if (c.type != ColumnType::Boolean) {
            c.varIndex = varIndex++;
        }
        t.columns.push_back(std::move(c));
    }
    t.maxColumns = static_cast<std::uint16_t>(t.columns.size());
    t.varColumns = varIndex;

    t.ownedPages = newMapRow(0);
    t.freeSpacePages = newMapRow(0);
    for (const auto& is : design.indexes) {
        // Ten is the number of key slots encodeDefinition writes for each real index.
        if (is.columns.empty() || is.columns.size() > 10)
            throw Error("cannot create table " + tableName + ": index " + toUtf8(is.name) +
                        " needs 1 to 10 columns");
        RealIndex ri;
        ri.number = static_cast<unsigned>(t.realIndexes.size());
        for (const auto& ic : is.columns) {
            // Index columns are stored by number, so names can be resolved only after the loop
            // above has filled t.columns.
            const Column* col = t.findColumn(ic.column);
            if (!col)
                throw Error("cannot create table " + tableName + ": index " + toUtf8(is.name) +
                            " names no column " + toUtf8(ic.column));
            ri.columns.push_back({col->number, ic.ascending});
        }
        // The root has to exist before its usage map, since the new map row starts with the root
        // as its only page.
        ri.rootPage = newIndexRoot(t.page);
        ri.usageMap = newMapRow(ri.rootPage);
        ri.flags = 0x80;
        // The bits add up: a plain index is 0x80, a unique one 0x81, one that ignores nulls 0x82,
        // and a primary key 0x89 even if the layout does not also ask for unique.
        if (is.primaryKey) ri.flags |= 0x09;
        if (is.unique) ri.flags |= 0x01;
        if (is.ignoreNulls) ri.flags |= 0x02;
        LogicalIndex li;
        li.name = is.name;
        // Each layout index yields one real and one logical index here, so both get the same
        // number.
        li.number = static_cast<std::uint32_t>(t.indexes.size());
        li.realIndex = ri.number;
        li.kind = is.primaryKey ? 1 : 0;
        t.realIndexes.push_back(std::move(ri));
        t.indexes.push_back(std::move(li));
    }
    // Sets both maps together, as encodeDefinition expects. Each long-value column gets its own
    // pair, apart from the table's two maps.
    for (auto& c : t.columns)
        if (isLongValue(c.type)) {
            c.lvOwnedMap = newMapRow(0);
            c.lvFreeMap = newMapRow(0);
        }

    return writeDefinition(std::move(t));
}

// Makes an empty leaf page that belongs to the table whose definition is on page owner. The
// definition page must therefore be allocated before any of its indexes.
std::uint32_t Write::newIndexRoot(std::uint32_t owner) {
    std::uint32_t number = allocatePage(file_);
    Page& root = file_.modify(number);
    root.fill(0);
    root[0] = kPageTypeIndexLeaf;
    root[1] = 0x01;
    // With no entries yet, the whole entry capacity is free.
    std::uint16_t free = static_cast<std::uint16_t>(kIndexEntryCapacity);
    root[2] = static_cast<std::uint8_t>(free);
    root[3] = static_cast<std::uint8_t>(free >> 8);
    // The owner's page number goes into bytes 4 to 7, low byte first.
    for (int i = 0; i < 4; ++i) root[4 + i] = static_cast<std::uint8_t>(owner >> (8 * i));
    return number;
}

// Spreads the encoded definition over a chain of pages and returns it as read back from them.
// Pages listed in t.pages are reused in order and further ones are allocated when the definition
// has grown, while t.page always stays first, so references to the table remain valid. A
// definition of 5000 bytes puts 4096 on the first page and 904 on the second.
TableDef Write::writeDefinition(TableDef t) {
    std::vector<std::uint8_t> def = encodeDefinition(t);
    // First page whole, then 4088 more bytes per continuation page.
    std::vector<std::uint32_t> pages;
    std::size_t at = 0;
    for (std::size_t k = 0;; ++k) {
        std::uint32_t page = k == 0 ? t.page : k < t.pages.size() ? t.pages[k] : allocatePage(file_);
        // The link is stored in the page before, after that page was cleared and filled; done
        // earlier, fill(0) would wipe it. The last page keeps zeros there, which ends the chain.
        if (k > 0) {
            Page& before = file_.modify(pages.back());
            for (int i = 0; i < 4; ++i) before[4 + i] = static_cast<std::uint8_t>(page >> (8 * i));
        }
        pages.push_back(page);
        bool first = k == 0;
        Page& p = file_.modify(page);
        p.fill(0);
        // The first page takes its eight header bytes from the encoded buffer itself, whereas a
        // continuation page needs them kept free in front of its share.
        std::size_t room = first ? kPageSize : kPageSize - 8;
        std::size_t n = std::min(room, def.size() - at);
        if (first)
            std::copy(def.begin(), def.begin() + static_cast<std::ptrdiff_t>(n), p.begin());
        else
            std::copy(def.begin() + static_cast<std::ptrdiff_t>(at),
                      def.begin() + static_cast<std::ptrdiff_t>(at + n), p.begin() + 8);
        p[0] = kPageTypeTableDef;
        p[1] = 0x01;
        std::size_t used = (first ? 0 : 8) + n;
        std::uint16_t free = static_cast<std::uint16_t>(kPageSize - used - 8);
        p[2] = static_cast<std::uint8_t>(free);
        p[3] = static_cast<std::uint8_t>(free >> 8);
        at += n;
        if (at >= def.size()) break;
    }
    // Needing fewer pages than before would leave the old tail pages outside the chain, so this is
    // an error and not a silent loss.
    if (pages.size() < t.pages.size())
        throw Error(file_.name() + ": internal error: the definition of " + toUtf8(t.name) +
                    " shrank");
    return readTableDef(file_, t.page, t.name);
}

// Passes a copy, so table keeps its old contents if writeDefinition throws. On success it is
// replaced by what was read back, including the current list of pages.
void Write::rewriteDefinition(TableDef& table) {
    table = writeDefinition(table);
}

// Creates an empty table with the structure of source, possibly while source still exists. Rows
// are not copied and no catalog entry is made. The definition page, maps and index roots are all
// new, so that writing to the copy cannot touch pages of the source.
TableDef Write::copyTable(const TableDef& source) {
    TableDef t;
    t.name = source.name;
    t.tableType = source.tableType;
    t.page = allocatePage(file_);
    t.maxColumns = source.maxColumns;
    t.varColumns = source.varColumns;
    // The same column numbers, slots and offsets, so that rows are laid out as the source's.
    t.columns = source.columns;
    // The copied columns still point at the source's long-value maps. Clearing them here makes
    // sure none is shared; the loop further down asks source, not t, which columns need new ones.
    for (auto& c : t.columns) c.lvOwnedMap.reset(), c.lvFreeMap.reset();
    t.ownedPages = newMapRow(0);
    t.freeSpacePages = newMapRow(0);
    for (const auto& from : source.realIndexes) {
        RealIndex ri = from;
        ri.rootPage = newIndexRoot(t.page);
        ri.usageMap = newMapRow(ri.rootPage);
        t.realIndexes.push_back(std::move(ri));
    }
    // Logical indexes refer to real ones by number, and these stay right because the real indexes
    // were copied in order.
    t.indexes = source.indexes;
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (source.columns[i].lvOwnedMap) {
            t.columns[i].lvOwnedMap = newMapRow(0);
            t.columns[i].lvFreeMap = newMapRow(0);
        }
    return writeDefinition(std::move(t));
}

namespace {

// One MSysObjects row, by column name.
std::vector<Value> catalogRow(const TableDef& msys, std::int32_t id, std::int32_t parent,
                              const std::u16string& name, std::int16_t type, std::uint32_t flags,
                              const Binary& owner, double now) {
    // Values are matched by column name, so the order of the columns does not matter. Columns not
    // named below keep a default-constructed Value.
    std::vector<Value> v(msys.columns.size());
    for (std::size_t i = 0; i < msys.columns.size(); ++i) {
        const std::u16string& n = msys.columns[i].name;
        if (n == u"Id")
            v[i] = std::int64_t{id};
        else if (n == u"ParentId")
            v[i] = std::int64_t{parent};
        else if (n == u"Name")
            v[i] = name;
        else if (n == u"Type")
            v[i] = std::int64_t{type};
        else if (n == u"DateCreate" || n == u"DateUpdate")
            v[i] = DateTime{now};
        else if (n == u"Owner")
            v[i] = owner;
        else if (n == u"Flags")
            v[i] = std::int64_t{static_cast<std::int32_t>(flags)};
    }
    return v;
}

// Builds one MSysACEs row, which gives one account (sid) its rights (acm) on one object. The
// object is named by its catalog Id, which for a table is its definition page.
std::vector<Value> aceRow(const TableDef& aces, std::int32_t object, const Binary& sid,
                          std::int32_t acm, bool inheritable) {
    std::vector<Value> v(aces.columns.size());
    for (std::size_t i = 0; i < aces.columns.size(); ++i) {
        const std::u16string& n = aces.columns[i].name;
        if (n == u"ObjectId")
            v[i] = std::int64_t{object};
        else if (n == u"SID")
            v[i] = sid;
        else if (n == u"ACM")
            v[i] = std::int64_t{acm};
        else if (n == u"FInheritable")
            v[i] = inheritable;
    }
    return v;
}

// The absolute path, as messages name a file.
std::string fileName(const std::filesystem::path& path) {
    // With an error code, absolute() does not throw; if it fails, the path is shown as it was
    // given.
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return os::utf8((ec ? path : abs).lexically_normal());
}

const Binary kEngineOwner = {0x65, 0x89};  // owner of the engine's own objects
// Besides receiving rights, this account is recorded by createTable as the owner of tables that
// are not system tables.
const Binary kAdminSid = {0x64, 0x8B};
const Binary kUsersSid = {0x65, 0x8B};
const Binary kCreatorSid = {0x65, 0x8E};

}  // namespace

// Adds a table to a database whose catalog already exists: defines it, then enters it in
// MSysObjects and gives it rights in MSysACEs. The definition page number serves as the object's
// Id in both, so defineTable has to run before either insert.
TableDef Write::createTable(const TableLayout& design, bool system) {
    // Checked before anything is allocated, so a name clash changes nothing in the file.
    if (db_.hasTable(design.name))
        throw Error("cannot create table " + toUtf8(design.name) + ": " + file_.name() +
                    " already has a table of that name");
    TableDef msys = readTableDef(file_, 2, u"MSysObjects");
    auto acesEntry = db_.table(u"MSysACEs");
    TableDef t = defineTable(design, system);
    double now = accessNow();
    insert(msys, catalogRow(msys, static_cast<std::int32_t>(t.page), kTablesId, t.name, 1,
                            system ? kSystemFlag : 0, system ? kEngineOwner : kAdminSid, now));
    TableDef aces = readTableDef(file_, acesEntry->page, acesEntry->name);
    // Every account with rights on the Tables container gets full rights on the new table.
    for (const Binary* sid : {&kCreatorSid, &kAdminSid, &kUsersSid})
        insert(aces, aceRow(aces, static_cast<std::int32_t>(t.page), *sid, 0xFFFFF, false));
    tablesCreated_ = true;
    // The rest of this write finds the new table by name.
    db_.reloadCatalog();
    return t;
}

std::unique_ptr<Database> Database::blank(const std::filesystem::path& path, const Page& header) {
    const std::string name = fileName(path);
    os::File file;
    // CreateNew fails if the file exists. Both throws below lie outside the try block on purpose:
    // at that point the path may be somebody else's file and must not be removed.
    if (!file.open(path, os::Access::CreateNew)) {
        if (os::lastErrorKind() == os::ErrorKind::Exists)
            throw Error(name + ": already exists; not replacing it");
        throw Error(name + ": cannot create: " + os::lastError());
    }
    Page global = newGlobalMapPage();
    // Page 0 is the header and page 1 the global map, so the next page to be handed out is page 2.
    bool ok = file.writeAt(header.data(), kPageSize, 0) &&
              file.writeAt(global.data(), kPageSize, kPageSize);
    // Fetched before close(), which could itself change the last error.
    std::string writeError = ok ? "" : os::lastError();
    file.close();
    try {
        // Thrown inside the try block so that the handler deletes the half-written file. The
        // handle is already closed, and PageFile opens the path anew.
        if (!ok) throw Error(name + ": cannot write: " + writeError);
        return std::unique_ptr<Database>(
            new Database(std::make_unique<PageFile>(path, OpenMode::ReadWriteShared), false));
    } catch (...) {
        std::error_code ec;
        // The overload with an error code keeps a failed removal from replacing the exception that
        // is rethrown.
        std::filesystem::remove(path, ec);
        throw;
    }
}

// Builds a file in two commits: first the system tables with their catalog and rights rows, then
// the caller's tables through createTable, which needs the first part in place. If any step fails
// after blank has made the file, the file is deleted.
std::unique_ptr<Database> Database::create(const std::filesystem::path& path,
                                           const std::vector<TableLayout>& tables) {
    const std::string name = fileName(path);
    for (std::size_t i = 0; i < tables.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (equalsIgnoreCase(tables[i].name, tables[k].name))
                throw Error("cannot create " + name + ": two tables are named " +
                            toUtf8(tables[i].name));

    double created = accessNow();
    Page header{};
    // The count is given outright because the text contains zero bytes; 24 bytes end exactly where
    // the next block starts, at 0x18.
    std::copy_n("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00", 24, header.begin());
    static const std::uint8_t constants[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                               0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                               0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::copy_n(constants, 24, header.begin() + 0x18);
    header[0x3C] = 0xE4;  // code page 1252
    header[0x3D] = 0x04;
    // An empty password is stored as the creation-date mask itself.
    auto mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));
    // Only the whole days count, repeated ten times as four bytes. A date of 45000.75 gives 45000
    // = 0xAFC8, so the 40 bytes run C8 AF 00 00 and so on, up to 0x69.
    for (std::size_t i = 0; i < 40; ++i)
        header[0x42 + i] = static_cast<std::uint8_t>(mask >> (8 * (i % 4)));
    header[0x6A] = 0x1C;  // meaning unknown; the value the engine itself writes
    header[0x6B] = 0x26;
    header[0x6E] = 0x09;  // sort order: General (1033), legacy version
    header[0x6F] = 0x04;
    std::uint64_t bits;
    std::memcpy(&bits, &created, 8);
    for (int i = 0; i < 8; ++i)
        header[0x72 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    // Has to follow the fields above, which are first set as plain values. What is written after
    // this call is not toggled.
    toggleHeaderMask(header);
    // The literal is split because a hex escape takes in every hex digit that follows; joined,
    // \x00 would swallow the 4.
    std::copy_n(
        "\x54\x06\x00\x00"
        "4.0\x00",
        8, header.begin() + 0x98);
    header[0xE00] = 0x01;
    header[0xE01] = 0x01;
    for (std::size_t i = 0xE02; i < kPageSize; i += 2) header[i + 1] = 0x01;

    // Outside the try block, since blank cleans up after itself and a file that already existed
    // must survive.
    std::unique_ptr<Database> db = blank(path, header);
    try {
        db->header_.version = 1;
        db->header_.codePage = 1252;
        db->header_.sortOrderLcid = 0x0409;
        db->header_.creationDate = created;
        {
            // The braces end this Write before the catalog is reloaded and the second one starts.
            Write w(*db);
            auto col = [](const char16_t* n, ColumnType t, std::uint16_t len = 0) {
                ColumnLayout c;
                c.name = n;
                c.type = t;
                c.length = len;
                return c;
            };
            using T = ColumnType;
            // The three flags after an index's columns are primaryKey, unique and ignoreNulls, in
            // that order. The code that fills these tables looks columns up by name, so the
            // spelling here must match catalogRow and aceRow.
            TableLayout msysObjects{
                u"MSysObjects",
                {col(u"Id", T::Long), col(u"ParentId", T::Long), col(u"Name", T::Text, 255),
                 col(u"Type", T::Integer), col(u"DateCreate", T::DateTime),
                 col(u"DateUpdate", T::DateTime), col(u"Owner", T::Binary, 255),
                 col(u"Flags", T::Long), col(u"Database", T::Memo), col(u"Connect", T::Memo),
                 col(u"ForeignName", T::Text, 255), col(u"RmtInfoShort", T::Binary, 255),
                 col(u"RmtInfoLong", T::Ole), col(u"Lv", T::Ole), col(u"LvProp", T::Ole),
                 col(u"LvModule", T::Ole), col(u"LvExtra", T::Ole)},
                {{u"ParentIdName", {{u"ParentId"}, {u"Name"}}, false, true, false},
                 {u"Id", {{u"Id"}}, true, false, false}}};
            // The index is not unique because an object has one row for each account with rights
            // on it.
            TableLayout msysAces{u"MSysACEs",
                                 {col(u"ObjectId", T::Long), col(u"SID", T::Binary, 255),
                                  col(u"ACM", T::Long), col(u"FInheritable", T::Boolean)},
                                 {{u"ObjectId", {{u"ObjectId"}}, false, false, false}}};
            TableLayout msysQueries{u"MSysQueries",
                                    {col(u"ObjectId", T::Long), col(u"Attribute", T::Byte),
                                     col(u"Order", T::Binary, 255), col(u"Name1", T::Text, 255),
                                     col(u"Name2", T::Text, 255), col(u"Expression", T::Memo),
                                     col(u"Flag", T::Integer), col(u"LvExtra", T::Long)},
                                    {{u"ObjectIdAttribute",
                                      {{u"ObjectId"}, {u"Attribute"}, {u"Order"}},
                                      true,
                                      false,
                                      false}}};
            TableLayout msysRelationships{
                u"MSysRelationships",
                {col(u"szRelationship", T::Text, 255), col(u"grbit", T::Long),
                 col(u"ccolumn", T::Long), col(u"icolumn", T::Long), col(u"szObject", T::Text, 255),
                 col(u"szColumn", T::Text, 255), col(u"szReferencedObject", T::Text, 255),
                 col(u"szReferencedColumn", T::Text, 255)},
                {{u"szObject", {{u"szObject"}}, false, false, true},
                 {u"szReferencedObject", {{u"szReferencedObject"}}, false, false, true},
                 {u"szRelationship", {{u"szRelationship"}}, false, false, true}}};
            // Uses defineTable and not createTable, which would need MSysObjects and MSysACEs to
            // exist already. MSysObjects comes first so that it lands on page 2, where createTable
            // expects it.
            TableDef objects = w.defineTable(msysObjects, true);
            TableDef aces = w.defineTable(msysAces, true);
            TableDef queries = w.defineTable(msysQueries, true);
            TableDef relationships = w.defineTable(msysRelationships, true);
            if (objects.page != 2)
                throw Error(name + ": internal error: the catalog is not on page 2");

            auto object = [&](std::int32_t id, std::int32_t parent, const std::u16string& n,
                              std::int16_t type, const Binary& owner) {
                w.insert(objects,
                         catalogRow(objects, id, parent, n, type, kSystemFlag, owner, created));
            };
            object(kTablesId, kContainersParent, u"Tables", 3, kEngineOwner);
            object(kDatabasesId, kContainersParent, u"Databases", 3, kEngineOwner);
            object(kRelationshipsId, kContainersParent, u"Relationships", 3, kEngineOwner);
            object(kMSysDbId, kDatabasesId, u"MSysDb", 2, kAdminSid);
            // The system tables are listed in the catalog too, MSysObjects included. This can
            // happen only now that their page numbers are known.
            for (const TableDef* t : {&objects, &aces, &queries, &relationships})
                object(static_cast<std::int32_t>(t->page), kTablesId, t->name, 1, kEngineOwner);

            // The engine's own rights on its objects.
            struct Ace {
                std::int32_t object;
                const Binary* sid;
                std::int32_t acm;
                bool inheritable;
            };
            auto sys = [](const TableDef& t) { return static_cast<std::int32_t>(t.page); };
            // The rights are bit masks in decimal: 1048575 is 0xFFFFF, the value createTable
            // gives, and 1048319 is the same without bit 0x100.
            const Ace rights[] = {
                {sys(objects), &kAdminSid, 393216, false},
                {sys(aces), &kAdminSid, 393216, false},
                {sys(queries), &kAdminSid, 393216, false},
                {sys(relationships), &kAdminSid, 917504, false},
                {kTablesId, &kCreatorSid, 983294, true},
                {kTablesId, &kAdminSid, 393217, false},
                {kRelationshipsId, &kCreatorSid, 983294, true},
                {kRelationshipsId, &kAdminSid, 393217, false},
                {kDatabasesId, &kAdminSid, 393216, false},
                {kMSysDbId, &kAdminSid, 393230, false},
                {kMSysDbId, &kUsersSid, 14, false},
                {sys(queries), &kUsersSid, 20, false},
                {sys(relationships), &kUsersSid, 20, false},
                {sys(objects), &kUsersSid, 20, false},
                {kTablesId, &kUsersSid, 1048319, true},
                {kRelationshipsId, &kUsersSid, 1048575, true},
            };
            TableDef acesNow = aces;
            for (const Ace& a : rights) {
                // The definition is read again before each insert, so that every row starts from
                // the table's current state; only page and name come from aces.
                acesNow = readTableDef(db->file(), aces.page, aces.name);
                w.insert(acesNow, aceRow(acesNow, a.object, *a.sid, a.acm, a.inheritable));
            }
            w.commit();
        }
        // createTable finds MSysACEs through the catalog, so the tables just committed must be
        // loaded first.
        db->reloadCatalog();
        if (!tables.empty()) {
            // All of the caller's tables share one Write and are committed together.
            Write w(*db);
            for (const auto& t : tables) w.createTable(t);
            w.commit();
        }
        return db;
    } catch (...) {
        // Lets go of the database object, and with it the open file, before the path is removed.
        db.reset();
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw;
    }
}

}  // namespace jet
