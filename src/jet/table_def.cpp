/*
 * Rebuilds a table's definition from its chain of pages and offers lookups on the result.
 * readTableDef joins the pages into one buffer, then moves a single running offset through it:
 * index counters, column records, column names, real index records, logical index records, their
 * names and finally the long-value maps. Each section starts where the one before it ended, so
 * none can be skipped or reordered. Reads from the joined buffer go through Reader, which reports
 * a range outside it as corruption. Columns are sorted by number once their names are attached,
 * because columnByNumber and the later sections search them by bisection.
 */
#include "table_def.h"

#include <algorithm>
#include <set>

#include "bytes.h"
#include "error.h"
#include "text.h"

namespace jet {

std::string typeName(ColumnType t) {
    switch (t) {
        case ColumnType::Boolean:
            return "Yes/No";
        case ColumnType::Byte:
            return "Byte";
        case ColumnType::Integer:
            return "Integer";
        case ColumnType::Long:
            return "Long Integer";
        case ColumnType::Currency:
            return "Currency";
        case ColumnType::Single:
            return "Single";
        case ColumnType::Double:
            return "Double";
        case ColumnType::DateTime:
            return "Date/Time";
        case ColumnType::Binary:
            return "Binary";
        case ColumnType::Text:
            return "Text";
        case ColumnType::Ole:
            return "OLE Object";
        case ColumnType::Memo:
            return "Memo";
        case ColumnType::Guid:
            return "Replication ID";
        case ColumnType::Numeric:
            return "Decimal";
        case ColumnType::Attachment:
            return "Binary";
    }
    // Reached by codes the switch does not list. The enum is one byte wide, so two digits are
    // enough: 0x12 gives hex[1] and hex[2], "type 0x12".
    static const char* hex = "0123456789ABCDEF";
    auto v = static_cast<unsigned>(t);
    return std::string("type 0x") + hex[v >> 4] + hex[v & 15];
}

bool isLongValue(ColumnType t) {
    return t == ColumnType::Memo || t == ColumnType::Ole;
}

// Scans in column order and returns the first match. The pointer points into `columns`, so
// changing that vector can invalidate it.
const Column* TableDef::findColumn(std::u16string_view n) const {
    for (const auto& c : columns)
        if (equalsIgnoreCase(c.name, n)) return &c;
    return nullptr;
}

const Column* TableDef::columnByNumber(std::uint16_t number) const {
    // Bisect: definitions can hold tens of thousands of columns and callers ask per row.
    auto it = std::lower_bound(columns.begin(), columns.end(), number,
                               [](const Column& c, std::uint16_t n) { return c.number < n; });
    // lower_bound stops at the first number not below the one asked for, which may be a later
    // column where there are gaps. With columns 0, 1 and 3, asking for 2 lands on 3, and the
    // equality test turns that into null.
    return it != columns.end() && it->number == number ? &*it : nullptr;
}

namespace {

// Bounds-checked cursor over the concatenated definition.
class Reader {
public:
    // Keeps references to the file and the buffer, so both must outlive the reader. The page
    // number is used for error messages.
    Reader(const PageFile& file, const std::vector<std::uint8_t>& buf, std::uint32_t page)
        : file_(file), buf_(buf), page_(page) {}

    const std::uint8_t* at(std::size_t off, std::size_t len) const {
        // Testing `off` first keeps the subtraction from wrapping, and no sum is formed that could
        // overflow. In a 4096-byte buffer, offset 4090 with length 10 fails because 10 exceeds the
        // 6 bytes left.
        if (off > buf_.size() || len > buf_.size() - off)
            file_.corrupt("table definition at page " + std::to_string(page_) +
                          " is cut short (needs byte " + std::to_string(off + len) + " of " +
                          std::to_string(buf_.size()) + ")");
        return buf_.data() + off;
    }
    std::uint8_t u8(std::size_t off) const { return *at(off, 1); }
    std::uint16_t u16(std::size_t off) const { return le16(at(off, 2)); }
    std::uint32_t u32(std::size_t off) const { return le32(at(off, 4)); }
    std::size_t size() const { return buf_.size(); }

    // The two-byte prefix counts bytes, not characters: a prefix of 8 yields four UTF-16 units and
    // moves `off` by 10. The offset moves only after the bounds check has passed.
    std::u16string name(std::size_t& off) const {
        std::uint16_t len = u16(off);
        const std::uint8_t* p = at(off + 2, len);
        off += 2 + len;
        return decodeUtf16(Bytes(p, len));
    }

    [[noreturn]] void bad(const std::string& what) const {
        file_.corrupt("table definition at page " + std::to_string(page_) + ": " + what);
    }

private:
    const PageFile& file_;
    const std::vector<std::uint8_t>& buf_;
    std::uint32_t page_;
};

constexpr std::size_t kHeaderSize = 63;
constexpr std::size_t kColumnSize = 25;
constexpr std::size_t kRealIndexSize = 52;
constexpr std::size_t kLogicalIndexSize = 28;
// Jet allows 255 columns and 32 indexes; with the longest names that is about 13 pages. A
// longer chain is damage, and reading it once per catalog entry that points into it would
// make opening a file quadratic in its size.
constexpr std::size_t kMaxDefinitionPages = 64;

}  // namespace

TableDef readTableDef(const PageFile& file, std::uint32_t first, std::u16string name) {
    TableDef t;
    t.name = std::move(name);
    t.page = first;

    std::vector<std::uint8_t> buf;
    Page page;
    std::set<std::uint32_t> seen;
    // A next-page value of zero ends the chain. If `first` is zero the buffer stays empty, and the
    // first header read below reports the definition as cut short.
    for (std::uint32_t p = first; p != 0;) {
        if (!seen.insert(p).second)
            file.corrupt("table definition at page " + std::to_string(first) +
                         " loops back to page " + std::to_string(p));
        // The current page is already in the set, so 64 pages are accepted and a 65th is reported
        // before it is read.
        if (seen.size() > kMaxDefinitionPages)
            file.corrupt("table definition at page " + std::to_string(first) +
                         " runs over more than " + std::to_string(kMaxDefinitionPages) + " pages");
        file.read(p, page);
        if (page[0] != kPageTypeTableDef)
            file.corrupt("page " + std::to_string(p) + " should hold the definition of table " +
                         toUtf8(t.name) + " but has page type " + std::to_string(page[0]));
        // The first page stays whole, so header offsets count from its start. Later pages drop
        // their first 8 bytes, which lets a record that straddles two pages read as one continuous
        // run.
        if (buf.empty())
            buf.assign(page.begin(), page.end());
        else
            buf.insert(buf.end(), page.begin() + 8, page.end());
        t.pages.push_back(p);
        p = le32(page.data() + 4);
    }

    Reader r(file, buf, first);
    t.rowCount = r.u32(16);
    t.lastAutoNumber = r.u32(20);
    t.tableType = r.u8(40);
    t.maxColumns = r.u16(41);
    t.varColumns = r.u16(43);
    std::uint16_t numColumns = r.u16(45);
    std::uint32_t numIndexes = r.u32(47);
    std::uint32_t numReal = r.u32(51);
    t.ownedPages = RowPointer::decode(r.at(55, 4));
    t.freeSpacePages = RowPointer::decode(r.at(59, 4));
    // Counts beyond what fits in the definition are damage, not data.
    if (numReal > buf.size() / kRealIndexSize || numIndexes > buf.size() / kLogicalIndexSize)
        r.bad("impossible index counts " + std::to_string(numIndexes) + "/" +
              std::to_string(numReal));
    if (numColumns > t.maxColumns) r.bad("more columns than its maximum column count");

    std::size_t off = kHeaderSize;
    // The count was checked against the buffer size above, so a damaged value cannot ask for a
    // huge allocation here.
    t.realIndexes.resize(numReal);
    for (std::uint32_t i = 0; i < numReal; ++i) {
        t.realIndexes[i].number = i;
        // These 12-byte entries come before the columns, while the rest of each index follows the
        // column names. An index is therefore filled in two passes, matched by position.
        t.realIndexes[i].uniqueEntryCount = r.u32(off + 4);
        off += 12;
    }

    t.columns.resize(numColumns);
    for (auto& c : t.columns) {
        // One check covers the whole 25-byte record; the last field read, at 23, ends exactly at
        // its edge.
        const std::uint8_t* d = r.at(off, kColumnSize);
        c.type = static_cast<ColumnType>(d[0]);
        c.number = le16(d + 5);
        c.varIndex = le16(d + 7);
        c.flags = d[15];
        c.extraFlags = d[16];
        c.fixedOffset = le16(d + 21);
        c.length = le16(d + 23);
        // Bytes 11 and 12 depend on the type: separate precision and scale for Numeric, one 16-bit
        // value for Text and Memo. Other types keep the zero defaults.
        if (c.type == ColumnType::Numeric) {
            c.precision = d[11];
            c.scale = d[12];
        } else if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
            c.sortLcid = le16(d + 11);
            c.sortVersion = d[14];
        }
        off += kColumnSize;
    }
    // Names follow all the records in the same order, so they must be attached before the sort.
    for (auto& c : t.columns) c.name = r.name(off);

    std::set<std::uint16_t> numbers;
    for (const auto& c : t.columns) {
        // The type byte was cast unchecked; it is tested only now so that the error can name the
        // column.
        switch (c.type) {
            case ColumnType::Boolean:
            case ColumnType::Byte:
            case ColumnType::Integer:
            case ColumnType::Long:
            case ColumnType::Currency:
            case ColumnType::Single:
            case ColumnType::Double:
            case ColumnType::DateTime:
            case ColumnType::Binary:
            case ColumnType::Text:
            case ColumnType::Ole:
            case ColumnType::Memo:
            case ColumnType::Guid:
            case ColumnType::Numeric:
            case ColumnType::Attachment:
                break;
            default:
                throw UnsupportedError(file.name() + ": column " + toUtf8(c.name) + " of table " +
                                       toUtf8(t.name) + " has " + typeName(c.type) +
                                       ", which Jet 4 does not define");
        }
        // Numbers must be unique and below the maximum: with a maximum of 5, only 0 to 4 pass.
        // Uniqueness makes each lookup by number unambiguous.
        if (c.number >= t.maxColumns || !numbers.insert(c.number).second)
            r.bad("column " + toUtf8(c.name) + " has an impossible number " +
                  std::to_string(c.number));
        if (!c.fixed() && c.type != ColumnType::Boolean && c.varIndex >= t.varColumns)
            r.bad("column " + toUtf8(c.name) + " has variable slot " + std::to_string(c.varIndex) +
                  " of " + std::to_string(t.varColumns));
    }
    std::sort(t.columns.begin(), t.columns.end(),
              [](const Column& a, const Column& b) { return a.number < b.number; });

    for (auto& ix : t.realIndexes) {
        const std::uint8_t* d = r.at(off, kRealIndexSize);
        // Ten 3-byte slots start at byte 4, each a column number and an order byte. The last ends
        // at 33, just before the usage map pointer. An FFFF slot is skipped without ending the
        // scan.
        for (int k = 0; k < 10; ++k) {
            std::uint16_t col = le16(d + 4 + 3 * k);
            if (col == 0xFFFF) continue;
            if (!t.columnByNumber(col))
                r.bad("index " + std::to_string(ix.number) + " names missing column " +
                      std::to_string(col));
            ix.columns.push_back({col, d[4 + 3 * k + 2] != 0x00});
        }
        ix.usageMap = RowPointer::decode(d + 34);
        ix.rootPage = le32(d + 38);
        ix.flags = d[46];
        off += kRealIndexSize;
    }

    t.indexes.resize(numIndexes);
    for (auto& li : t.indexes) {
        const std::uint8_t* d = r.at(off, kLogicalIndexSize);
        li.number = le32(d + 4);
        li.realIndex = le32(d + 8);
        li.relatedSide = d[12];
        // The cast keeps the sign, so a stored FFFFFFFF becomes -1, the same as the field's
        // default.
        li.relatedIndex = static_cast<std::int32_t>(le32(d + 13));
        li.relatedTablePage = le32(d + 17);
        li.kind = d[23];
        // The raw bytes are kept for every kind of index, but are decoded into cascade flags only
        // for a foreign key.
        li.relationBytes[0] = d[21];
        li.relationBytes[1] = d[22];
        if (li.foreignKey()) {
            li.cascadeUpdates = d[21] & 0x01;
            li.cascadeDeletes = d[22] & 0x01;
            li.cascadeNull = d[22] & 0x02;
        }
        // Past this check realIndex is a valid position in realIndexes. Several logical indexes
        // may share one real index.
        if (li.realIndex >= numReal)
            r.bad("logical index " + std::to_string(li.number) + " uses missing real index " +
                  std::to_string(li.realIndex));
        off += kLogicalIndexSize;
    }
    for (auto& li : t.indexes) li.name = r.name(off);

    // Long-value columns' own usage maps, up to an FFFF terminator (older files have none).
    while (off + 2 <= r.size()) {
        std::uint16_t col = r.u16(off);
        if (col == 0xFFFF) break;
        // An entry is 10 bytes: a column number and two 4-byte row pointers. One cut off after its
        // number is reported as corruption.
        const std::uint8_t* d = r.at(off + 2, 8);
        // Searches here rather than through columnByNumber, which returns a const pointer, because
        // the column is written to.
        auto c = std::lower_bound(t.columns.begin(), t.columns.end(), col,
                                  [](const Column& a, std::uint16_t n) { return a.number < n; });
        // An entry for an absent column, or one that is not Memo or OLE, is passed over without an
        // error.
        if (c != t.columns.end() && c->number == col && isLongValue(c->type)) {
            c->lvOwnedMap = RowPointer::decode(d);
            c->lvFreeMap = RowPointer::decode(d + 4);
        }
        off += 10;
    }
    return t;
}

}  // namespace jet
