/*
 * Reads index trees back from their pages, encodes row values into index keys, and checks the one
 * against the other. Reading goes depth first from the root page: parseIndexPage cuts a page into
 * whole entries, and TreeReader follows the child pointers and collects the leaf entries in order.
 * Encoding goes column by column through buildKey and appendKeyValue, so that comparing plain
 * bytes gives the order of the values. verifyIndexes joins both halves: it reads the stored
 * entries, builds the expected ones from the rows, sorts them and compares. Keys can be built only
 * for an index that keyComputable accepts; other indexes are compared by row pointers alone.
 */
#include "index.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "database.h"
#include "error.h"
#include "general_sort.h"
#include "text.h"

namespace jet {

namespace {

// The end-mark bitmap fills the gap up to the entries: 27 + 453 = 480 = 0x1E0. Moving one of these
// three values means moving the others.
constexpr std::size_t kMaskOffset = 27;
constexpr std::size_t kMaskBytes = 453;
constexpr std::size_t kEntriesOffset = 0x1E0;
constexpr int kMaxDepth = 16;

// Lowercase bytes separated by spaces, such as "7f 80 00"; an empty key gives an empty string,
// shown as [] in messages.
std::string hexBytes(const std::vector<std::uint8_t>& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (auto x : b) {
        if (!s.empty()) s.push_back(' ');
        s.push_back(d[x >> 4]);
        s.push_back(d[x & 15]);
    }
    return s;
}

// Walks one tree once: seen_ and out_ fill up during the walk and run() moves the result out, so
// each read needs a new reader. It holds references only, so the file, table and index must
// outlive it.
class TreeReader {
public:
    TreeReader(const PageFile& file, const TableDef& table, const RealIndex& index)
        : file_(file), table_(table), index_(index) {}

    std::vector<IndexEntry> run() {
        visit(index_.rootPage, 0);
        return std::move(out_);
    }

private:
    [[noreturn]] void bad(std::uint32_t page, const std::string& what) const {
        file_.corrupt("index " + std::to_string(index_.number) + " of table " +
                      toUtf8(table_.name) + ", page " + std::to_string(page) + ": " + what);
    }

    std::vector<std::vector<std::uint8_t>> entries(const Page& page, std::uint32_t number) const {
        return parseIndexPage(
            file_, page, number,
            "index " + std::to_string(index_.number) + " of table " + toUtf8(table_.name));
    }

    // Returns the last (key+pointer) of the subtree, for checking the parent's entry.
    std::vector<std::uint8_t> visit(std::uint32_t number, int depth) {
        // The root is depth 0, so 17 levels pass. The limit also bounds the recursion on a damaged
        // file.
        if (depth > kMaxDepth) bad(number, "tree deeper than any real index");
        // The number is recorded before the page is read, so a child pointing back to an ancestor
        // stops here. A page shared by two parents is refused as well.
        if (!seen_.insert(number).second) bad(number, "page reached twice (a cycle)");
        Page page;
        file_.read(number, page);
        if (le32(page.data() + 4) != table_.page)
            bad(number, "belongs to table page " + std::to_string(le32(page.data() + 4)));
        std::vector<std::uint8_t> last;
        if (page[0] == kPageTypeIndexLeaf) {
            for (auto& e : entries(page, number)) {
                // The last four bytes are the row pointer: three bytes of page, high byte first,
                // then the row. In 7F 80 00 00 05 00 01 2C 03 the key is 7F 80 00 00 05, the page
                // 0x12C = 300 and the row 3.
                if (e.size() < 4) bad(number, "leaf entry shorter than its row pointer");
                IndexEntry entry;
                std::size_t k = e.size() - 4;
                entry.row = {be24(e.data() + k), e[k + 3]};
                entry.key.assign(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(k));
                // out_ spans the whole walk, so this also checks the order from one leaf to the
                // next. The order must be strict: the same key with the same row pointer twice is
                // an error, while equal keys with different rows are fine.
                if (!out_.empty() && !entryLess(out_.back(), entry))
                    bad(number, "entries out of order at " + entry.row.str());
                out_.push_back(std::move(entry));
                // The key was copied above, so the raw entry can be moved away; it keeps its row
                // pointer because the parent's entry holds both.
                last = std::move(e);
            }
            return last;
        }
        if (page[0] != kPageTypeIndexNode) bad(number, "not an index page");
        auto list = entries(page, number);
        // The tail is the rightmost child. It has no entry in the list, so it is visited after the
        // others and has no maximum to be checked against.
        std::uint32_t tail = le32(page.data() + 20);
        for (auto& e : list) {
            // Four bytes of row pointer and four of child page are the least a node entry can
            // hold.
            if (e.size() < 8) bad(number, "node entry shorter than its pointers");
            std::uint32_t child = be32(e.data() + e.size() - 4);
            // Without the child page the entry is key plus row pointer, the same form visit()
            // returns, so the two can be compared directly.
            e.resize(e.size() - 4);
            auto childLast = visit(child, depth + 1);
            // An empty result means the subtree held no entries, which leaves nothing to compare.
            if (!childLast.empty() && childLast != e)
                bad(number, "node entry for page " + std::to_string(child) +
                                " does not match that page's last entry");
            last = std::move(e);
        }
        if (tail != 0) {
            auto tailLast = visit(tail, depth + 1);
            // The tail lies to the right of every listed child, so its last entry is the maximum
            // of this subtree; an empty tail leaves the last listed entry in place.
            if (!tailLast.empty()) last = std::move(tailLast);
        }
        return last;
    }

    const PageFile& file_;
    const TableDef& table_;
    const RealIndex& index_;
    std::set<std::uint32_t> seen_;
    std::vector<IndexEntry> out_;
};

// High byte first, so that comparing bytes from the left orders the numbers by size.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Has to agree with the types appendKeyValue encodes, since its switch throws for the rest. Text
// counts here whatever its sort order; keyComputable(column) decides that before calling.
bool computable(ColumnType t) {
    switch (t) {
        case ColumnType::Text:
        case ColumnType::Boolean:
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Binary:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<std::vector<std::uint8_t>> parseIndexPage(const PageFile& file, const Page& page,
                                                      std::uint32_t number,
                                                      const std::string& context) {
    auto bad = [&](const std::string& what) {
        file.corrupt(context + ", page " + std::to_string(number) + ": " + what);
    };
    std::size_t prefixLen = le16(page.data() + 24);
    // Offset 2 holds the count of free bytes, so this is where the used part ends: 3607 free bytes
    // on a 4096-byte page give 489, one entry of 9 bytes. A count larger than the page wraps
    // around and fails the upper bound below.
    std::size_t used = kPageSize - le16(page.data() + 2);
    if (used < kEntriesOffset || used > kPageSize) bad("impossible free space");
    std::vector<std::vector<std::uint8_t>> list;
    std::size_t start = kEntriesOffset;
    // A set bit n says that an entry ends just before 0x1E0 + n, and the next one starts there. A
    // first entry of 9 bytes sets bit 9, which is mask 0x02 in byte 28.
    for (std::size_t bit = 0; bit < kMaskBytes * 8; ++bit) {
        if (!(page[kMaskOffset + bit / 8] & (1u << (bit % 8)))) continue;
        std::size_t end = kEntriesOffset + bit;
        // Bits are read in rising order, so only bit 0, an entry of no bytes, can fail the first
        // test. The second is needed because the bitmap has 3624 bits but only 3616 bytes follow
        // it on a 4096-byte page.
        if (end <= start || end > kPageSize) bad("entry boundaries out of order");
        std::vector<std::uint8_t> e;
        // The first entry is stored whole and lends its first prefixLen bytes to each later one.
        // With a prefix of 8 and a first entry 7F 80 00 00 05 00 01 2C 03, a stored 04 stands for
        // 7F 80 00 00 05 00 01 2C 04.
        if (!list.empty()) {
            if (prefixLen > list.front().size()) bad("prefix longer than first entry");
            e.assign(list.front().begin(),
                     list.front().begin() + static_cast<std::ptrdiff_t>(prefixLen));
        }
        e.insert(e.end(), page.begin() + static_cast<std::ptrdiff_t>(start),
                 page.begin() + static_cast<std::ptrdiff_t>(end));
        list.push_back(std::move(e));
        start = end;
    }
    if (start > used) bad("entries run into free space");
    return list;
}

std::string sortOrderName(std::uint16_t lcid, std::uint8_t version) {
    // The sort orders Access offers for a new database, by the LCID it stores.
    static const struct {
        std::uint16_t lcid;
        const char* name;
    } known[] = {
        {0x0401, "Arabic"},           {0x0405, "Czech"},
        {0x0406, "Norwegian/Danish"}, {0x0408, "Greek"},
        {0x0409, "General"},          {0x040A, "Traditional Spanish"},
        {0x040D, "Hebrew"},           {0x040E, "Hungarian"},
        {0x040F, "Icelandic"},        {0x0411, "Japanese"},
        {0x0412, "Korean"},           {0x0413, "Dutch"},
        {0x0415, "Polish"},           {0x0419, "Russian"},
        {0x041D, "Swedish/Finnish"},  {0x041E, "Thai"},
        {0x041F, "Turkish"},          {0x0424, "Slovenian"},
        {0x0425, "Estonian"},         {0x0426, "Latvian"},
        {0x0427, "Lithuanian"},       {0x0443, "Uzbek (Latin)"},
        {0x0804, "Chinese (Pinyin)"}, {0x0843, "Uzbek (Cyrillic)"},
    };
    // An LCID outside the table is given by number alone. 0x0409 with version 1 gives "sort order
    // 1033 (General), version 1".
    std::string s = "sort order " + std::to_string(lcid);
    for (const auto& k : known)
        if (k.lcid == lcid) s += std::string(" (") + k.name + ")";
    if (version != 0) s += ", version " + std::to_string(version);
    return s;
}

// The message starts with "its" and leaves the column out, so a caller can put its own words in
// front; the name is available from column().
UnsupportedKeyError::UnsupportedKeyError(const Column& column)
    : Error("its " + sortOrderName(column.sortLcid, column.sortVersion) +
            " is not General, the only sort order whose index keys this engine computes"),
      column_(toUtf8(column.name)) {}

// Keys compare as unsigned bytes, and a key that is the beginning of another comes first. The row
// pointer decides only between equal keys, which gives duplicates a fixed order.
bool entryLess(const IndexEntry& a, const IndexEntry& b) {
    int c = std::lexicographical_compare_three_way(a.key.begin(), a.key.end(), b.key.begin(),
                                                   b.key.end()) < 0
                ? -1
                : (a.key == b.key ? 0 : 1);
    if (c != 0) return c < 0;
    if (a.row.page != b.row.page) return a.row.page < b.row.page;
    return a.row.row < b.row.row;
}

std::vector<IndexEntry> readIndexEntries(const PageFile& file, const TableDef& table,
                                         const RealIndex& index) {
    return TreeReader(file, table, index).run();
}

bool keyComputable(const Column& column) {
    if (column.type == ColumnType::Text)
        return isGeneralSortOrder(column.sortLcid, column.sortVersion);
    return computable(column.type);
}

bool keyComputable(const TableDef& table, const RealIndex& index) {
    for (const auto& ic : index.columns) {
        // An unknown column number makes the index not computable. buildKey relies on this, as it
        // uses the looked-up column without a test.
        const Column* c = table.columnByNumber(ic.columnNumber);
        if (!c || !keyComputable(*c)) return false;
    }
    return !index.columns.empty();
}

void appendKeyValue(std::vector<std::uint8_t>& out, const Column& column, const Value& value,
                    bool ascending) {
    // Tested before null because a Yes/No column has no null key: a missing value is encoded as
    // false. Ascending, true is 7F 00 and false 7F FF, so true sorts first; descending gives 80 FF
    // and 80 00.
    if (column.type == ColumnType::Boolean) {
        bool v = std::holds_alternative<bool>(value) && std::get<bool>(value);
        out.push_back(ascending ? 0x7F : 0x80);
        out.push_back(v == ascending ? 0x00 : 0xFF);
        return;
    }
    // A null is this single byte with no value after it. 00 is below the flag 7F and FF above 80,
    // so nulls come first ascending and last descending.
    if (isNull(value)) {
        out.push_back(ascending ? 0x00 : 0xFF);
        return;
    }
    if (column.type == ColumnType::Text) {
        if (!isGeneralSortOrder(column.sortLcid, column.sortVersion))
            throw UnsupportedKeyError(column);
        // Returns before the flag byte and the inversion below, so the called function has to
        // handle the direction itself.
        appendGeneralTextKey(out, std::get<std::u16string>(value), ascending);
        return;
    }
    out.push_back(ascending ? 0x7F : 0x80);
    if (column.type == ColumnType::Binary) {
        // Segments of 8 bytes, each followed by 9 while more follow; the last one is padded
        // with zeros and followed by its own length. Descending inverts all but those 9s.
        const Binary& b = std::get<Binary>(value);
        // A value of 10 bytes becomes 8 bytes, 09, 2 bytes, six zeros and 02. An empty value adds
        // nothing after the flag byte.
        for (std::size_t at = 0; at < b.size(); at += 8) {
            std::size_t n = std::min<std::size_t>(8, b.size() - at);
            bool last = at + n == b.size();
            for (std::size_t i = 0; i < 8; ++i) {
                std::uint8_t v = i < n ? b[at + i] : 0;
                out.push_back(ascending ? v : static_cast<std::uint8_t>(~v));
            }
            std::uint8_t tail = last ? static_cast<std::uint8_t>(n) : 9;
            // The closing length keeps a value apart from a longer one with the same start:
            // ascending, 08 sorts below 09. Descending, the inverted length is F7 to FE, above the
            // unchanged 09, so the longer value comes first.
            out.push_back(ascending || !last ? tail : static_cast<std::uint8_t>(~tail));
        }
        return;
    }
    // Marks the first byte after the flag. The flag already depends on the direction and must stay
    // out of the inversion at the end.
    std::size_t start = out.size();
    switch (column.type) {
        case ColumnType::Byte:
            out.push_back(static_cast<std::uint8_t>(std::get<std::int64_t>(value)));
            break;
        case ColumnType::Integer:
            // Flipping the sign bit moves negative numbers below positive ones: -1 becomes 7FFF, 0
            // becomes 8000 and 5 becomes 8005. Long and Currency do the same at their own widths.
            putBigEndian(out, static_cast<std::uint16_t>(std::get<std::int64_t>(value)) ^ 0x8000u,
                         2);
            break;
        case ColumnType::Long:
            putBigEndian(
                out, static_cast<std::uint32_t>(std::get<std::int64_t>(value)) ^ 0x80000000u, 4);
            break;
        case ColumnType::Currency:
            putBigEndian(out,
                         static_cast<std::uint64_t>(std::get<Currency>(value).tenThousandths) ^
                             (std::uint64_t{1} << 63),
                         8);
            break;
        case ColumnType::Single: {
            float f = std::get<float>(value);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // Negative floats grow in bit pattern as they fall in value, so all their bits are
            // inverted; others only get the sign bit set. -2 gives 3FFFFFFF, -1 gives 407FFFFF and
            // 1 gives BF800000, in rising order.
            bits = f < 0 ? ~bits : bits ^ 0x80000000u;
            putBigEndian(out, bits, 4);
            break;
        }
        case ColumnType::Double:
        case ColumnType::DateTime: {
            double d = column.type == ColumnType::Double ? std::get<double>(value)
                                                         : std::get<DateTime>(value).days;
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            bits = d < 0 ? ~bits : bits ^ (std::uint64_t{1} << 63);
            putBigEndian(out, bits, 8);
            break;
        }
        default:
            throw Error("index keys for " + typeName(column.type) + " columns are not computed");
    }
    // Inverting the value bytes reverses their order: a Long 5 is 7F 80 00 00 05 ascending and 80
    // 7F FF FF FA descending.
    if (!ascending)
        for (std::size_t i = start; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(~out[i]);
}

namespace {

// Shared by indexKey and indexKeyOf, which differ only in where valueOf finds a value. Columns are
// appended in the order the index lists them, so the first one weighs most in the sort.
template <class ValueOf>
std::optional<std::vector<std::uint8_t>> buildKey(const TableDef& table, const RealIndex& index,
                                                  ValueOf valueOf) {
    std::vector<std::uint8_t> key;
    bool allNull = true;
    for (const auto& ic : index.columns) {
        const Column* c = table.columnByNumber(ic.columnNumber);
        Value v = valueOf(*c);
        if (!isNull(v) && c->type != ColumnType::Boolean) allNull = false;
        // A Yes/No column counts as a value even when it is missing, so an index containing one
        // has an entry for each row. With other columns, one value that is not null is enough.
        if (c->type == ColumnType::Boolean) allNull = false;
        appendKeyValue(key, *c, v, ic.ascending);
    }
    if (allNull && index.ignoreNulls()) return std::nullopt;
    return key;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> indexKey(const TableDef& table, const RealIndex& index,
                                                  const RowView& row) {
    return buildKey(table, index, [&](const Column& c) { return row.value(c); });
}

std::optional<std::vector<std::uint8_t>> indexKeyOf(const TableDef& table, const RealIndex& index,
                                                    const std::vector<Value>& values) {
    // values runs parallel to table.columns, so the column number has to be turned into a
    // position: with columns numbered 0, 2 and 3, the value of column 2 is values[1]. A list that
    // is too short makes at() throw.
    return buildKey(table, index, [&](const Column& c) {
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (table.columns[i].number == c.number) return values.at(i);
        return Value{};
    });
}

std::vector<std::string> verifyIndexes(const Database& db, std::shared_ptr<const TableDef> table) {
    std::vector<std::string> problems;
    const PageFile& file = db.file();
    for (const auto& ri : table->realIndexes) {
        std::string name = "index " + std::to_string(ri.number);
        // Messages use the name of the first logical index built on this real index, or its number
        // when none refers to it.
        for (const auto& li : table->indexes)
            if (li.realIndex == ri.number) {
                name = "index " + toUtf8(li.name);
                break;
            }
        std::vector<IndexEntry> stored;
        try {
            stored = readIndexEntries(file, *table, ri);
        } catch (const Error& e) {
            // A malformed tree becomes one problem line and the remaining indexes are still
            // checked. An error while the rows are scanned further down is not caught here.
            problems.push_back(name + ": " + e.what());
            continue;
        }
        bool keys = keyComputable(*table, ri);
        std::vector<IndexEntry> expected;
        RowCursor rows(db, table);
        while (rows.next()) {
            IndexEntry e;
            e.row = rows.rowId();
            if (keys) {
                auto k = indexKey(*table, ri, rows.row());
                // The row gets no entry in an ignore-nulls index, so none is expected.
                if (!k) continue;
                e.key = std::move(*k);
            }
            expected.push_back(std::move(e));
        }
        if (!keys) {
            // Keys this engine does not compute: compare which rows are indexed.
            std::multiset<std::pair<std::uint32_t, unsigned>> a, b;
            for (const auto& e : stored) a.insert({e.row.page, e.row.row});
            for (const auto& e : expected) b.insert({e.row.page, e.row.row});
            // Multisets, so a row indexed twice but present once fails the subset test. An
            // ignore-nulls index may leave rows out, so a subset is enough there; other indexes
            // must cover each row exactly once.
            bool subset = std::includes(b.begin(), b.end(), a.begin(), a.end());
            if (!subset || (!ri.ignoreNulls() && a != b))
                problems.push_back(name + ": indexes " + std::to_string(stored.size()) +
                                   " rows, the table has " + std::to_string(expected.size()));
            continue;
        }
        // Rows arrive in cursor order; sorting by entryLess gives the order the tree reader
        // enforced on the stored entries, so the lists can be compared place by place.
        std::sort(expected.begin(), expected.end(), entryLess);
        if (stored == expected) continue;
        // Only the first difference is reported for an index. When one list is merely the
        // beginning of the other, there is no pair to show and the two counts are given instead.
        std::size_t i = 0;
        while (i < stored.size() && i < expected.size() && stored[i] == expected[i]) ++i;
        std::string detail;
        if (i < stored.size() && i < expected.size())
            detail = "entry " + std::to_string(i) + " is [" + hexBytes(stored[i].key) + "] -> " +
                     stored[i].row.str() + ", expected [" + hexBytes(expected[i].key) + "] -> " +
                     expected[i].row.str();
        else
            detail = std::to_string(stored.size()) + " entries, expected " +
                     std::to_string(expected.size());
        problems.push_back(name + ": does not match the rows: " + detail);
    }
    return problems;
}

}  // namespace jet
