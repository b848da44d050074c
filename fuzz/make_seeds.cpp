// Writes small, consistent Jet 4 databases into a folder, as seeds for the fuzzer. Real files
// are hundreds of pages; these have a dozen or so and still hold every structure the reader
// knows (each column type, long values inline, on one page and chained, moved and deleted
// rows, a two-level index with a tail page and prefixes, a reference usage map, a definition
// over two pages), so mutations reach deep into the engine at many runs per second.
//
//   fuzz-make-seeds FOLDER

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "jet/data_page.h"
#include "jet/header.h"
#include "jet/page_file.h"

namespace {

using Buf = std::vector<std::uint8_t>;
using jet::kPageSize;

// Stores the low 16 bits of `v` low byte first, as the page fields built here need. It overwrites
// in place, so `b` must already reach `at + 2`; `add16` grows the buffer first and then calls
// this.
void put16(Buf& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Buf& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void add16(Buf& b, unsigned v) {
    b.resize(b.size() + 2);
    put16(b, b.size() - 2, v);
}
void add32(Buf& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}
// High byte first, unlike `add32`: index keys are compared byte by byte, so the most significant
// byte has to lead.
void addBe32(Buf& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void add(Buf& b, const Buf& more) {
    b.insert(b.end(), more.begin(), more.end());
}
// A row pointer: the row number, then the page in three bytes, low byte first. `ptr(6, 2)` gives
// 02 06 00 00. Index entries hold the same pair the other way round, see `leafEntry`.
Buf ptr(std::uint32_t page, std::uint8_t row) {
    return {row, static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(page >> 8),
            static_cast<std::uint8_t>(page >> 16)};
}
Buf utf16(const std::string& ascii) {
    Buf b;
    // The cast keeps a char above 0x7F from being sign-extended. "Id" becomes 49 00 64 00.
    for (char c : ascii) add16(b, static_cast<unsigned char>(c));
    return b;
}
Buf page() {
    return Buf(kPageSize, 0);
}

Buf headerPage() {
    jet::Page p{};
    p[1] = 0x01;
    const char engine[] = "Standard Jet DB";
    // `sizeof` counts the terminating zero, so the name takes 16 bytes, 4 to 19, and ends right
    // before the byte set at 0x14.
    for (std::size_t i = 0; i < sizeof engine; ++i) p[4 + i] = static_cast<std::uint8_t>(engine[i]);
    p[0x14] = 0x01;
    jet::toggleHeaderMask(p);  // everything in the masked region is zero: no key, no password
    return Buf(p.begin(), p.end());
}

// `flags` are ORed into the row's slot in the page, next to its start offset; they are no part of
// `bytes`.
struct Row {
    Buf bytes;
    std::uint16_t flags = 0;
};

// Rows are laid from the end of the page downwards while their slots grow up from the header. Two
// rows of 10 and 20 bytes in a 4096-byte page start at 4086 and 4066. Rows and slots together must
// fit in the one page.
Buf dataPage(std::uint32_t owner, const std::vector<Row>& rows, bool longValues = false) {
    Buf p = page();
    p[0] = jet::kPageTypeData;
    p[1] = 0x01;
    if (longValues) {
        // A page of long values carries these four letters where another data page has its owner's
        // number, so `owner` is ignored here.
        p[4] = 'L', p[5] = 'V', p[6] = 'A', p[7] = 'L';
    } else {
        put32(p, 4, owner);
    }
    put16(p, 12, static_cast<unsigned>(rows.size()));
    std::size_t end = kPageSize;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An empty row starts where the row before it does and takes up a slot but no bytes.
        std::size_t start = end - rows[i].bytes.size();
        std::copy(rows[i].bytes.begin(), rows[i].bytes.end(), p.begin() + static_cast<long>(start));
        put16(p, jet::kDataPageHeader + 2 * i, static_cast<unsigned>(start | rows[i].flags));
        end = start;
    }
    // The free space: what lies between the last slot and the lowest row.
    put16(p, 2, static_cast<unsigned>(end - jet::kDataPageHeader - 2 * rows.size()));
    return p;
}

// An inline usage map starting at page 0.
Row inlineMap(const std::vector<std::uint32_t>& pages) {
    // Type byte 0, a four-byte start page, then 64 bytes of bitmap, one bit a page: pages 0 to 511
    // can be listed. Page 9 sets bit 1 of byte 6.
    Buf b{0};
    add32(b, 0);
    b.resize(5 + 64, 0);
    for (auto pg : pages)
        b[5 + pg / 8] = static_cast<std::uint8_t>(b[5 + pg / 8] | (1u << (pg % 8)));
    return {b};
}

struct Col {
    std::string name;
    std::uint8_t type;
    std::uint16_t number;
    bool fixed;
    std::uint16_t offset;  // fixed offset, or variable slot
    std::uint16_t length;
    std::uint8_t precision = 0, scale = 0;
};

// `columns` takes at most ten entries, the number of places `tableDef` writes. `usageMap` is a
// pointer made by `ptr`, and `root` is the page where the index starts.
struct RealIx {
    std::vector<std::pair<std::uint16_t, bool>> columns;  // number, ascending
    Buf usageMap;
    std::uint32_t root;
    std::uint8_t flags;
};

struct LogicalIx {
    std::string name;
    // Position in the list of `RealIx` given to the same `tableDef` call.
    std::uint32_t real;
    std::uint8_t kind;
};

// Builds the definition as one run of bytes, its page header included, for `placeTableDef` to cut
// into pages. The sections carry no offsets, so a reader finds each by walking those before it:
// their order and entry sizes (12 bytes a real index, 25 a column, then the names, 52 a real
// index, 28 a logical one, its names, the long value maps) must stay as they are.
Buf tableDef(const std::vector<Col>& cols, Buf owned, Buf free, std::uint32_t rows,
             const std::vector<RealIx>& real, const std::vector<LogicalIx>& logical,
             const std::vector<std::pair<std::uint16_t, Buf>>& longValueMaps, bool system) {
    Buf b(63, 0);
    b[0] = jet::kPageTypeTableDef;
    b[1] = 0x01;
    put32(b, 16, rows);
    b[40] = system ? 'S' : 'N';
    std::uint16_t vars = 0;
    for (const auto& c : cols)
        if (!c.fixed) ++vars;
    put16(b, 41, static_cast<unsigned>(cols.size()));
    put16(b, 43, vars);
    put16(b, 45, static_cast<unsigned>(cols.size()));
    put32(b, 47, static_cast<std::uint32_t>(logical.size()));
    put32(b, 51, static_cast<std::uint32_t>(real.size()));
    // Both pointers must be four bytes long: they fill 55 to 58 and 59 to 62, the end of the fixed
    // part.
    std::copy(owned.begin(), owned.end(), b.begin() + 55);
    std::copy(free.begin(), free.end(), b.begin() + 59);
    for (std::size_t i = 0; i < real.size(); ++i) b.resize(b.size() + 12, 0);
    for (const auto& c : cols) {
        Buf d(25, 0);
        d[0] = c.type;
        put16(d, 5, c.number);
        // `offset` goes to one of two places: the variable slot here or the fixed offset at 21.
        // The other one stays zero.
        put16(d, 7, c.fixed ? 0 : c.offset);
        // Bytes 11 and 12 depend on the type: precision and scale for 0x10, one 16-bit value for
        // 0x0A and 0x0C, zero for the rest.
        if (c.type == 0x10) {
            d[11] = c.precision;
            d[12] = c.scale;
        } else if (c.type == 0x0A || c.type == 0x0C) {
            put16(d, 11, 0x0409);
        }
        d[15] = c.fixed ? 0x01 : 0x02;
        if (c.type == 0x0A || c.type == 0x0C) d[16] = 0x01;  // compressible text
        put16(d, 21, c.fixed ? c.offset : 0);
        put16(d, 23, c.length);
        add(b, d);
    }
    for (const auto& c : cols) {
        Buf n = utf16(c.name);
        // The length counts bytes, not characters: 4 for "Id".
        add16(b, static_cast<unsigned>(n.size()));
        add(b, n);
    }
    for (const auto& r : real) {
        Buf d(52, 0);
        // Ten places of three bytes, filling 4 to 33. Unused ones hold 0xFFFF, because 0 is the
        // number of a real column.
        for (std::size_t k = 0; k < 10; ++k) {
            bool used = k < r.columns.size();
            put16(d, 4 + 3 * k, used ? r.columns[k].first : 0xFFFF);
            d[6 + 3 * k] = used && r.columns[k].second ? 0x01 : 0x00;
        }
        std::copy(r.usageMap.begin(), r.usageMap.end(), d.begin() + 34);
        put32(d, 38, r.root);
        d[46] = r.flags;
        add(b, d);
    }
    for (std::size_t i = 0; i < logical.size(); ++i) {
        Buf d(28, 0);
        put32(d, 4, static_cast<std::uint32_t>(i));
        put32(d, 8, logical[i].real);
        put32(d, 13, 0xFFFFFFFF);
        d[23] = logical[i].kind;
        add(b, d);
    }
    for (const auto& li : logical) {
        Buf n = utf16(li.name);
        add16(b, static_cast<unsigned>(n.size()));
        add(b, n);
    }
    for (const auto& [col, maps] : longValueMaps) {
        add16(b, col);
        add(b, maps);
    }
    // Stands where the next column number would be and so ends the list of long value maps.
    add16(b, 0xFFFF);
    return b;
}

// Spreads a definition over `pages` (the first one included), chained by their next fields.
void placeTableDef(std::map<std::uint32_t, Buf>& file, Buf def,
                   const std::vector<std::uint32_t>& pages) {
    // The first page takes the definition from its byte 0, as that already has room for the
    // header; later pages start at 8, behind a header of their own. The 5417 bytes of the table in
    // `treeSeed` split into 4096 and 1321.
    std::size_t used = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Buf p = page();
        std::size_t at = i == 0 ? 0 : 8;
        std::size_t n = std::min(def.size() - used, kPageSize - at);
        std::copy(def.begin() + static_cast<long>(used), def.begin() + static_cast<long>(used + n),
                  p.begin() + static_cast<long>(at));
        used += n;
        // Written after the copy, which on the first page also covers these header bytes.
        p[0] = jet::kPageTypeTableDef;
        p[1] = 0x01;
        put32(p, 4, i + 1 < pages.size() ? pages[i + 1] : 0);
        file[pages[i]] = p;
    }
    // Bytes are left over when `pages` is too short. The program ends here, before the database is
    // saved.
    if (used != def.size()) {
        std::fprintf(stderr, "fuzz-make-seeds: definition does not fit its pages\n");
        std::exit(1);
    }
}

// A row: column count, fixed area, variable data, offsets (last first), null mask.
Buf row(std::uint16_t count, const Buf& fixed, const std::vector<Buf>& vars,
        const std::vector<std::uint16_t>& present, bool varTable = true) {
    // Offsets count from the start of the row, its two-byte column count included. With 14 fixed
    // bytes and the one variable value "T", the value starts at 16 and ends at 18, so 18, 16 and
    // the count 1 follow it.
    Buf b;
    add16(b, count);
    add(b, fixed);
    std::vector<std::uint16_t> offsets;
    for (const auto& v : vars) {
        offsets.push_back(static_cast<std::uint16_t>(b.size()));
        add(b, v);
    }
    if (varTable) {
        // The end of the variable data; the size is taken before `add16` grows the buffer.
        add16(b, static_cast<unsigned>(b.size()));
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) add16(b, *it);
        add16(b, static_cast<unsigned>(vars.size()));
    }
    // One bit a column, rounded up to whole bytes: 14 columns take two. A set bit means the value
    // is present.
    Buf mask((count + 7u) / 8u, 0);
    for (auto n : present) mask[n / 8] = static_cast<std::uint8_t>(mask[n / 8] | (1u << (n % 8)));
    add(b, mask);
    return b;
}

// Id of the second "Tables" entry and the parent of the table entries, so both uses have to agree.
constexpr std::int32_t kTables = 0x0F000001;

// Pages 0-4: header, global map, MSysObjects definition, its maps, its rows.
void systemPages(std::map<std::uint32_t, Buf>& file, std::uint32_t pageCount,
                 const std::vector<std::pair<std::uint32_t, std::string>>& tables) {
    // Pages 0 to 4 are taken here, so the callers' own pages begin at 5. `pageCount` must be their
    // highest page plus one, since the pages from there up are marked free.
    file[0] = headerPage();
    std::vector<std::uint32_t> free;
    for (std::uint32_t p = pageCount; p < 64 * 8; ++p) free.push_back(p);
    file[1] = dataPage(1, {inlineMap(free), inlineMap({})});
    std::vector<Col> cols = {{"Id", 0x04, 0, true, 0, 4},
                             {"ParentId", 0x04, 1, true, 4, 4},
                             {"Name", 0x0A, 2, false, 0, 510},
                             {"Type", 0x03, 3, true, 8, 2},
                             {"Flags", 0x04, 4, true, 10, 4}};
    std::vector<Row> rows;
    // The fixed values must be added in the order of the offsets in `cols`: 0, 4, 8 and 10, 14
    // bytes in all.
    auto entry = [&](std::uint32_t id, std::int32_t parent, std::uint16_t type, std::uint32_t flags,
                     const std::string& name) {
        Buf fixed;
        add32(fixed, id);
        add32(fixed, static_cast<std::uint32_t>(parent));
        add16(fixed, type);
        add32(fixed, flags);
        rows.push_back({row(5, fixed, {utf16(name)}, {0, 1, 2, 3, 4})});
    };
    entry(0x0F000000, 0, 3, 0x80000000, "Tables");
    entry(kTables, 0x0F000000, 3, 0x80000000, "Tables");
    entry(2, kTables, 1, 0x80000002, "MSysObjects");
    // The Id of a table is the page of its definition: 2 for MSysObjects, 5 for the table of
    // either seed.
    for (const auto& [pg, name] : tables) entry(pg, kTables, 1, 0, name);
    // Comes after the entries because the definition stores their number.
    placeTableDef(file,
                  tableDef(cols, ptr(3, 0), ptr(3, 1), static_cast<std::uint32_t>(rows.size()), {},
                           {}, {}, true),
                  {2});
    file[3] = dataPage(0, {inlineMap({4}), inlineMap({})});
    file[4] = dataPage(2, rows);
}

// The highest key sets the length, so `file` must not be empty. Gaps are written as zero pages,
// which keeps page n at n times the page size. A file that can't be opened leaves the stream
// failed and gives false.
bool save(const std::string& path, std::map<std::uint32_t, Buf>& file) {
    std::uint32_t count = file.rbegin()->first + 1;
    std::ofstream out(path, std::ios::binary);
    for (std::uint32_t p = 0; p < count; ++p) {
        Buf b = file.count(p) ? file[p] : page();
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    return static_cast<bool>(out);
}

Buf le(std::uint64_t v, int n) {
    Buf b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

// Flipping the sign bit makes byte order agree with signed order: -1 gives 7F 7F FF FF FF, 0 gives
// 7F 80 00 00 00 and 1 gives 7F 80 00 00 01.
Buf longKey(std::int32_t v) {
    Buf k{0x7F};
    addBe32(k, static_cast<std::uint32_t>(v) ^ 0x80000000u);
    return k;
}

// The key, then page and row with the high byte first. Id 3 in row 3 of page 7 gives 7F 80 00 00
// 03 00 00 07 03.
Buf leafEntry(const Buf& key, std::uint32_t page, std::uint8_t row) {
    Buf e = key;
    e.push_back(static_cast<std::uint8_t>(page >> 16));
    e.push_back(static_cast<std::uint8_t>(page >> 8));
    e.push_back(static_cast<std::uint8_t>(page));
    e.push_back(row);
    return e;
}

// An index page holding `entries` (full bytes), the first `prefix` bytes stored once.
Buf indexPage(std::uint8_t type, std::uint32_t owner, const std::vector<Buf>& entries,
              std::size_t prefix, std::uint32_t tail = 0, std::uint32_t prev = 0,
              std::uint32_t next = 0) {
    // Entries must come in ascending order and share their first `prefix` bytes, because those are
    // kept from the first entry alone.
    Buf p = page();
    p[0] = type;
    p[1] = 0x01;
    put32(p, 4, owner);
    put32(p, 12, prev);
    put32(p, 16, next);
    put32(p, 20, tail);
    put16(p, 24, static_cast<unsigned>(prefix));
    std::size_t at = 0x1E0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t skip = i == 0 ? 0 : prefix;
        std::copy(entries[i].begin() + static_cast<long>(skip), entries[i].end(),
                  p.begin() + static_cast<long>(at));
        at += entries[i].size() - skip;
        // Marks where an entry ends, counted from 0x1E0. Four entries of 9 bytes with a prefix of
        // 4 set bits 9, 14, 19 and 24.
        std::size_t bit = at - 0x1E0;
        p[27 + bit / 8] = static_cast<std::uint8_t>(p[27 + bit / 8] | (1u << (bit % 8)));
    }
    put16(p, 2, static_cast<unsigned>(kPageSize - at));
    return p;
}

// One table with a column of every type and rows stored every way the reader handles.
bool typesSeed(const std::string& path) {
    // Page 5 is the definition, 6 the usage maps, 7 and 8 the rows, 9 and 10 the indexes, 11 the
    // long values.
    std::map<std::uint32_t, Buf> file;
    systemPages(file, 12, {{5, "T"}});
    // "Yes" has length 0 and shares offset 4 with "By": a yes/no value is the column's bit in the
    // null mask. The fixed columns end at 51 + 17 = 68 bytes, which `fixedArea` has to fill
    // exactly.
    std::vector<Col> cols = {
        {"Id", 0x04, 0, true, 0, 4},     {"Yes", 0x01, 1, true, 4, 0},
        {"By", 0x02, 2, true, 4, 1},     {"In", 0x03, 3, true, 5, 2},
        {"Cu", 0x05, 4, true, 7, 8},     {"Si", 0x06, 5, true, 15, 4},
        {"Do", 0x07, 6, true, 19, 8},    {"Dt", 0x08, 7, true, 27, 8},
        {"Gu", 0x0F, 8, true, 35, 16},   {"Nu", 0x10, 9, true, 51, 17, 18, 4},
        {"Tx", 0x0A, 10, false, 0, 100}, {"Bi", 0x09, 11, false, 1, 255},
        {"Me", 0x0C, 12, false, 2, 0},   {"Ol", 0x0B, 13, false, 3, 0},
    };
    std::vector<RealIx> real = {{{{0, true}}, ptr(6, 2), 9, 0x09},
                                {{{10, false}}, ptr(6, 3), 10, 0x02}};
    std::vector<LogicalIx> logical = {{"PrimaryKey", 0, 1}, {"TxIdx", 1, 0}};
    placeTableDef(file,
                  tableDef(cols, ptr(6, 0), ptr(6, 1), 4, real, logical,
                           {{12,
                             [] {
                                 // Columns 12 and 13 name the same two maps, since the long values
                                 // of both lie on page 11.
                                 Buf b = ptr(6, 4);
                                 add(b, ptr(6, 5));
                                 return b;
                             }()},
                            {13,
                             [] {
                                 Buf b = ptr(6, 4);
                                 add(b, ptr(6, 5));
                                 return b;
                             }()}},
                           false),
                  {5});
    // The order of these maps is fixed by the row numbers in the `ptr(6, n)` calls above.
    file[6] = dataPage(0, {inlineMap({7, 8}), inlineMap({7}), inlineMap({9}), inlineMap({10}),
                           inlineMap({11}), inlineMap({11})});

    auto fixedArea = [](std::int32_t id, std::uint8_t by, std::int16_t in) {
        Buf f;
        add(f, le(static_cast<std::uint32_t>(id), 4));
        f.push_back(by);
        add(f, le(static_cast<std::uint16_t>(in), 2));
        add(f, le(static_cast<std::uint64_t>(-1234567), 8));  // currency -123.4567
        add(f, le(0x3FC00000, 4));                            // 1.5f
        add(f, le(0xC00921FB54442D18ull, 8));                 // -pi
        add(f, le(0x40E3958547CF7400ull, 8));                 // a date in 2009
        for (int i = 0; i < 16; ++i) f.push_back(static_cast<std::uint8_t>(0x10 * i + id));
        // Sign byte, then four 32-bit words with the lowest last: 970097 at scale 4 reads as
        // -97.0097.
        f.push_back(0x80);  // negative decimal
        add(f, le(0, 4));
        add(f, le(0, 4));
        add(f, le(0, 4));
        add(f, le(970097, 4));
        return f;
    };
    // The top bit of the length says the data follows this 12-byte head: 8 bytes, "memo" in
    // UTF-16.
    Buf memoInline{0x08, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
    add(memoInline, utf16("memo"));
    // 0x40000000 says the value is whole in one row: the 6 bytes in row 0 of page 11.
    Buf oleSingle = le(0x40000000u | 6, 4);
    add(oleSingle, ptr(11, 0));
    add32(oleSingle, 0);
    // With neither flag the value is chained from row 1 of page 11. 14 counts the text alone, 8 +
    // 6 bytes, without the pointers between the pieces.
    Buf memoChain = le(14, 4);
    add(memoChain, ptr(11, 1));
    add32(memoChain, 0);
    // FF FE marks compressed text, one byte a character. A zero byte switches to UTF-16 and the
    // next one back, so 3A 04 is the one Cyrillic letter between "beta" and "!".
    Buf compressed{0xFF, 0xFE, 'b', 'e', 't', 'a', 0x00, 0x3A, 0x04, 0x00, '!'};

    std::vector<std::uint16_t> all;
    for (std::uint16_t n = 0; n < 14; ++n) all.push_back(n);
    std::vector<Row> rows;
    rows.push_back(
        {row(14, fixedArea(1, 7, -2), {utf16("alpha"), {1, 2, 3}, memoInline, oleSingle}, all)});
    // Leaves out bits 1, 4 and 13: "Yes" is false, "Cu" and "Ol" are null, though the fixed area
    // still has bytes for "Cu". "Bi" is present with no bytes, so it is empty, not null.
    rows.push_back({row(14, fixedArea(2, 255, 300), {compressed, {}, memoChain, {}},
                        {0, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12})});
    // A deleted row keeps its slot, so the rows after it stay 3 and 4, as the index entries say.
    rows.push_back({{}, jet::kSlotDeleted | jet::kSlotOverflow});
    // Row 3 has moved: its slot holds just a pointer to row 0 of page 8, while the indexes still
    // name page 7, row 3.
    rows.push_back({ptr(8, 0), jet::kSlotOverflow});
    // Has 11 columns, as if written before the last three were added.
    rows.push_back({row(11, fixedArea(4, 0, 0), {utf16("delta")}, {0, 1, 10})});
    file[7] = dataPage(5, rows);
    // The moved row is flagged deleted at its new place, so that it counts once, through the
    // pointer on page 7.
    file[8] = dataPage(
        5, {{row(14, fixedArea(3, 3, 3), {utf16("gamma"), {9}, {}, {}}, {0, 2, 3, 4, 10, 11}),
             jet::kSlotDeleted}});

    file[9] = indexPage(jet::kPageTypeIndexLeaf, 5,
                        {leafEntry(longKey(1), 7, 0), leafEntry(longKey(2), 7, 1),
                         leafEntry(longKey(3), 7, 3), leafEntry(longKey(4), 7, 4)},
                        4);
    // Text keys are not recomputed by the engine; any ascending bytes do.
    file[10] = indexPage(jet::kPageTypeIndexLeaf, 5,
                         {leafEntry({0x80, 0x90, 0x01}, 7, 4), leafEntry({0x80, 0x91, 0x01}, 7, 3),
                          leafEntry({0x80, 0x92, 0x01}, 7, 1), leafEntry({0x80, 0x93, 0x01}, 7, 0)},
                         1);
    // A chained piece starts with a pointer to the next one; the zero pointer in `piece2` ends the
    // chain.
    Buf piece1 = ptr(11, 2);
    add(piece1, utf16("chai"));
    Buf piece2 = ptr(0, 0);
    add(piece2, utf16("ned"));
    file[11] = dataPage(0, {{{'O', 'L', 'E', 'o', 'b', 'j'}}, {piece1}, {piece2}}, true);
    return save(path, file);
}

// A table whose definition spans two pages, whose data pages are listed by a reference map,
// and whose index is a node page over two leaves plus a tail leaf.
bool treeSeed(const std::string& path) {
    // Pages 5 and 6 are the definition, 7 the usage maps, 8 the bitmap, 9 the index node, 10 to 12
    // its leaves, 13 and 14 the rows.
    std::map<std::uint32_t, Buf> file;
    systemPages(file, 15, {{5, "Wide"}});
    std::vector<Col> cols;
    for (std::uint16_t i = 0; i < 150; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "C%03u", static_cast<unsigned>(i));
        cols.push_back({name, 0x04, i, true, static_cast<std::uint16_t>(4 * i), 4});
    }
    std::vector<RealIx> real = {{{{0, true}}, ptr(7, 2), 9, 0x01}};
    placeTableDef(file, tableDef(cols, ptr(7, 0), ptr(7, 1), 40, real, {{"ById", 0, 0}}, {}, false),
                  {5, 6});
    // Type byte 1, then the numbers of the pages that hold the bitmap: page 8, and 0 for none.
    Buf reference{1};
    add32(reference, 8);
    add32(reference, 0);
    file[7] = dataPage(0, {{reference}, inlineMap({}), inlineMap({9, 10, 11, 12})});
    // The bits start after a four-byte header: pages 13 and 14 are bits 5 and 6 of byte 5.
    Buf bitmap = page();
    bitmap[0] = jet::kPageTypeUsageBitmap;
    bitmap[1] = 0x01;
    for (std::uint32_t pg : {13u, 14u})
        bitmap[4 + pg / 8] = static_cast<std::uint8_t>(bitmap[4 + pg / 8] | (1u << (pg % 8)));
    file[8] = bitmap;

    // Rows written when the table had one column: the others read as null.
    std::vector<Buf> entries;
    // Ids run from 0 to 39 over the two pages, so `entries` comes out sorted, as the leaves cut
    // from it need.
    for (std::uint32_t pg : {13u, 14u}) {
        std::vector<Row> rows;
        for (std::uint8_t r = 0; r < 20; ++r) {
            std::int32_t id = static_cast<std::int32_t>((pg - 13) * 20 + r);
            // The table has no variable columns, so the row goes without the offsets and their
            // count: 2 + 4 + 1 bytes.
            rows.push_back({row(1, le(static_cast<std::uint32_t>(id), 4), {}, {0}, false)});
            entries.push_back(leafEntry(longKey(id), pg, r));
        }
        file[pg] = dataPage(5, rows);
    }
    auto slice = [&](std::size_t from, std::size_t to) {
        return std::vector<Buf>(entries.begin() + static_cast<long>(from),
                                entries.begin() + static_cast<long>(to));
    };
    // The last two arguments link the leaves both ways, 10 to 11 to 12, with 0 at either end.
    file[10] = indexPage(jet::kPageTypeIndexLeaf, 5, slice(0, 15), 4, 0, 0, 11);
    file[11] = indexPage(jet::kPageTypeIndexLeaf, 5, slice(15, 30), 4, 0, 10, 12);
    file[12] = indexPage(jet::kPageTypeIndexLeaf, 5, slice(30, 40), 4, 0, 11, 0);
    // A node entry is the last entry of the child leaf followed by the child's page number. Ids 0
    // to 14 lead to page 10 and 15 to 29 to page 11; page 12 has no entry and is reached through
    // the tail field.
    Buf toA = entries[14];
    addBe32(toA, 10);
    Buf toB = entries[29];
    addBe32(toB, 11);
    file[9] = indexPage(jet::kPageTypeIndexNode, 5, {toA, toB}, 0, 12);
    return save(path, file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-make-seeds FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    // The folder must exist already, since opening a file does not create it. If the first seed
    // fails, the second is not tried.
    if (!typesSeed(dir + "/seed-types.mdb") || !treeSeed(dir + "/seed-tree.mdb")) {
        std::fprintf(stderr, "fuzz-make-seeds: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
