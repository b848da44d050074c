/*
 * Turns typed values into the stored form of a row, the counterpart of what RowView reads. Values
 * go through coerceValue() first, because encodeRow() takes each one out of its variant by the
 * column's type. encodeRow() then builds the fixed area, the variable fields and the mask
 * separately and joins them at the end. Long values above the inline limit go through
 * writeLongValue() to pages of their own during encoding, so the file is already modified before
 * the row's final size is known. If the joined row is too long, inline long values are moved out
 * as well until it fits or none are left.
 */
#include "row_writer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "data_page.h"
#include "error.h"
#include "row.h"
#include "text.h"
#include "usage_map.h"

namespace jet {

namespace {

std::string describe(const TableDef& t, const Column& c) {
    return "column " + toUtf8(c.name) + " of table " + toUtf8(t.name);
}

// Text is quoted in full, but binary data is given only as a byte count to keep messages readable.
// Anything that matches no branch prints as null.
std::string valueText(const Value& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<double>(&v)) return formatDouble(*p);
    if (auto p = std::get_if<float>(&v)) return formatFloat(*p);
    if (auto p = std::get_if<std::u16string>(&v)) return "\"" + toUtf8(*p) + "\"";
    if (auto p = std::get_if<Decimal>(&v)) return formatDecimal(*p);
    if (auto p = std::get_if<Currency>(&v)) return formatCurrency(*p);
    if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? "true" : "false";
    if (std::holds_alternative<DateTime>(v)) return formatDateTime(std::get<DateTime>(v));
    if (std::holds_alternative<Binary>(v))
        return std::to_string(std::get<Binary>(v).size()) + " bytes";
    if (std::holds_alternative<Guid>(v)) return formatGuid(std::get<Guid>(v));
    return "null";
}

// The case numbers are positions in the Value variant, so reordering or inserting an alternative
// there means changing them here too. Both floating-point alternatives, 4 and 5, read as "a
// number".
const char* kindOf(const Value& v) {
    switch (v.index()) {
        case 1:
            return "a Yes/No value";
        case 2:
            return "a whole number";
        case 3:
            return "a Currency value";
        case 4:
        case 5:
            return "a number";
        case 6:
            return "a date";
        case 7:
            return "text";
        case 8:
            return "binary data";
        case 9:
            return "a GUID";
        case 10:
            return "a Decimal value";
    }
    return "null";
}

// Overwrites two bytes that must already exist; the vector is not grown.
void putLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Writes the low bytes first and drops the rest, so a negative number cast to unsigned keeps its
// two's complement form: -2 in two bytes is FE FF.
void putLe(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

uint128 pow10(unsigned n) {
    uint128 r = 1;
    while (n--) r *= 10;
    return r;
}

}  // namespace

// Conversions that would lose a fraction or leave the column's range are refused instead of
// rounded or clipped, except that floating-point targets may round. A null passes through for the
// other types, with no check on whether the column requires a value.
Value coerceValue(const TableDef& t, const Column& c, const Value& v) {
    if (isNull(v)) {
        // encodeRow() reads a Yes/No value as a bool without testing for null, so null has to
        // become false here.
        if (c.type == ColumnType::Boolean) return false;  // Yes/No has no null
        return v;
    }
    // Throws on each call; the Value return type only lets callers write "return refuse(...)"
    // inside the switch.
    auto refuse = [&](const std::string& why) -> Value {
        throw Error("cannot store " + valueText(v) + " in " + describe(t, c) + ": " + why);
    };
    auto wrongKind = [&]() -> Value {
        return refuse(std::string(kindOf(v)) + " where " + typeName(c.type) + " belongs");
    };
    const auto* whole = std::get_if<std::int64_t>(&v);
    switch (c.type) {
        case ColumnType::Boolean:
            if (auto b = std::get_if<bool>(&v)) return *b;
            // Any nonzero number counts as true, so both 1 and -1 are accepted.
            if (whole) return *whole != 0;
            return wrongKind();
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long: {
            // A double is refused even when it has no fraction, such as 3.0; only the whole-number
            // alternative is taken.
            if (!whole) return wrongKind();
            std::int64_t lo = c.type == ColumnType::Byte ? 0
                              : c.type == ColumnType::Integer
                                  ? -32768
                                  : std::numeric_limits<std::int32_t>::min();
            std::int64_t hi = c.type == ColumnType::Byte ? 255
                              : c.type == ColumnType::Integer
                                  ? 32767
                                  : std::numeric_limits<std::int32_t>::max();
            if (*whole < lo || *whole > hi)
                return refuse("outside the range of " + typeName(c.type) + " (" +
                              std::to_string(lo) + " to " + std::to_string(hi) + ")");
            return *whole;
        }
        case ColumnType::Currency:
            if (auto cur = std::get_if<Currency>(&v)) return *cur;
            if (whole) {
                // Currency counts ten-thousandths in 64 bits. 922337203685477 * 10000 still fits,
                // while the next whole number would overflow the multiplication below.
                if (*whole > 922337203685477 || *whole < -922337203685477)
                    return refuse("outside the range of Currency");
                return Currency{*whole * 10000};
            }
            return wrongKind();
        case ColumnType::Single:
            if (auto f = std::get_if<float>(&v)) return *f;
            if (auto d = std::get_if<double>(&v)) {
                // Only finite numbers are held to the range, so 1e39 is refused while infinity and
                // NaN pass through to the cast.
                if (std::isfinite(*d) && std::fabs(*d) > std::numeric_limits<float>::max())
                    return refuse("outside the range of Single");
                return static_cast<float>(*d);
            }
            // A float keeps 24 significant bits, so large whole numbers may round: 16777217
            // becomes 16777216.
            if (whole) return static_cast<float>(*whole);
            return wrongKind();
        case ColumnType::Double:
            if (auto d = std::get_if<double>(&v)) return *d;
            if (auto f = std::get_if<float>(&v)) return static_cast<double>(*f);
            if (whole) return static_cast<double>(*whole);
            return wrongKind();
        case ColumnType::DateTime:
            // The finite test is needed because NaN compares false with both limits. The upper
            // limit is exclusive so that times during the last day pass: 2958465.75 is accepted,
            // 2958466.0 is not.
            if (auto d = std::get_if<DateTime>(&v)) {
                // Access's range: years 100 to 9999.
                if (!std::isfinite(d->days) || d->days < -657434.0 || d->days >= 2958466.0)
                    return refuse("outside the dates Access stores (years 100 to 9999)");
                return *d;
            }
            return wrongKind();
        case ColumnType::Text:
        case ColumnType::Memo: {
            auto s = std::get_if<std::u16string>(&v);
            if (!s) return wrongKind();
            // A Text column's length is in bytes at two per UTF-16 unit, so a length of 510 allows
            // 255 units. A character outside the basic plane counts as two.
            std::size_t limit = c.type == ColumnType::Text ? c.length / 2 : (std::size_t{1} << 29);
            if (s->size() > limit)
                throw Error("cannot store text of " + std::to_string(s->size()) +
                            " characters in " + describe(t, c) + ", which holds at most " +
                            std::to_string(limit));
            return *s;
        }
        case ColumnType::Binary:
        case ColumnType::Ole:
        case ColumnType::Attachment: {
            auto b = std::get_if<Binary>(&v);
            if (!b) return wrongKind();
            std::size_t limit = c.type == ColumnType::Ole ? (std::size_t{1} << 30) : c.length;
            if (b->size() > limit)
                throw Error("cannot store " + std::to_string(b->size()) + " bytes in " +
                            describe(t, c) + ", which holds at most " + std::to_string(limit));
            return *b;
        }
        case ColumnType::Guid:
            if (std::holds_alternative<Guid>(v)) return v;
            return wrongKind();
        case ColumnType::Numeric: {
            // For a negative whole number, one is added before negating and added back in 128
            // bits, because the lowest 64-bit value has no positive counterpart: -5 becomes 4,
            // then 5.
            Decimal d;
            if (auto p = std::get_if<Decimal>(&v))
                d = *p;
            else if (whole)
                d = {*whole < 0,
                     static_cast<uint128>(*whole < 0 ? -(*whole + 1) + uint128{1}
                                                     : static_cast<uint128>(*whole)),
                     0};
            else
                return wrongKind();
            if (d.scale < c.scale) {
                // Scaling up appends zeros: 1.5 is 15 at scale 1 and becomes 150 for a column of
                // scale 2.
                d.magnitude *= pow10(c.scale - d.scale);
            } else if (d.scale > c.scale) {
                uint128 div = pow10(d.scale - c.scale);
                // Scaling down may remove only zeros. For a column of scale 1, 1.50 goes from 150
                // to 15, but 1.55 leaves a remainder and is refused.
                if (d.magnitude % div != 0)
                    return refuse("more than " + std::to_string(c.scale) + " decimal places");
                d.magnitude /= div;
            }
            d.scale = c.scale;
            // Checked after rescaling, since the limit covers the digits as stored: precision 5
            // with scale 2 allows a magnitude up to 99999, which is 999.99.
            if (c.precision > 0 && c.precision <= 28 && d.magnitude >= pow10(c.precision))
                return refuse("more than " + std::to_string(c.precision) + " digits");
            return d;
        }
    }
    return wrongKind();
}

// Produces either the mark FF FE with one byte per character, or two bytes per character, low byte
// first. The where argument is used only in the error message.
std::vector<std::uint8_t> encodeText(const std::u16string& text, bool compressible,
                                     const std::string& where) {
    std::vector<std::uint8_t> out;
    // The mark costs two bytes, so the short form gains nothing until three characters: 5 bytes
    // against 6. Text above 1024 units is stored wide.
    bool narrow = text.size() > 2 && text.size() <= 1024;
    // The short form has one byte per character, so anything above U+00FF rules it out. So does
    // U+0000, because a zero byte there switches the reader to two-byte units.
    for (char16_t ch : text)
        if (ch == 0 || ch > 0xFF) narrow = false;
    if (compressible && narrow) {
        out.reserve(text.size() + 2);
        out.push_back(0xFF);
        out.push_back(0xFE);
        for (char16_t ch : text) out.push_back(static_cast<std::uint8_t>(ch));
        return out;
    }
    out.reserve(text.size() * 2 + 3);
    if (!text.empty() && text[0] == 0xFEFF) {
        // Plain text starting with U+FEFF would read as the compressed mark; store it as a
        // compressed value that switches to two-byte units at once. Readers then take each
        // unit whose low byte is 0 as a switch, so such units cannot follow.
        for (char16_t ch : text)
            if ((ch & 0xFF) == 0)
                throw Error("cannot store " + where +
                            ": text starting with U+FEFF and holding characters such as U+" +
                            std::to_string(static_cast<unsigned>(ch)) + " has no stored form");
        // The mark and the switch byte come in front of the text, and the loop below still writes
        // U+FEFF itself: U+FEFF followed by "A" is stored as FF FE 00 FF FE 41 00.
        out = {0xFF, 0xFE, 0x00};
    }
    for (char16_t ch : text) {
        out.push_back(static_cast<std::uint8_t>(ch));
        out.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
    return out;
}

namespace {

// Places one long-value row on a page of the column's own map with room, or a new page.
RowPointer placeLongValueRow(PageFile& file, const TableDef& t, const Column& c,
                             const std::vector<std::uint8_t>& bytes, bool freshPage) {
    // Both maps are required, since a new page has to be entered in the owned map and in the free
    // map.
    if (!c.lvOwnedMap || !c.lvFreeMap)
        throw Error("cannot store a long value in " + describe(t, c) +
                    ": the table keeps no page map for it (an older file layout)");
    if (!freshPage) {
        auto pages = readUsageMap(file, *c.lvFreeMap).pages;
        if (!pages.empty()) {
            // Only the last page in the free map is tried, not the whole list. The map is treated
            // as a hint: the page must still be a data page tagged LVAL with room for this row.
            std::uint32_t candidate = pages.back();
            Page page;
            file.read(candidate, page);
            if (page[0] == kPageTypeData &&
                std::equal(page.begin() + 4, page.begin() + 8, "LVAL") &&
                rowFits(page, bytes.size())) {
                unsigned row = appendRow(file, candidate, Bytes(bytes.data(), bytes.size()));
                return {candidate, static_cast<std::uint8_t>(row)};
            }
        }
    }
    std::uint32_t pageNo = allocatePage(file);
    // The page is initialised as a data page before a row is appended to it, and it is entered in
    // both maps so that later values can find it and share it.
    initDataPage(file.modify(pageNo), 0, true);
    setUsageBit(file, *c.lvOwnedMap, pageNo, true);
    setUsageBit(file, *c.lvFreeMap, pageNo, true);
    unsigned row = appendRow(file, pageNo, Bytes(bytes.data(), bytes.size()));
    return {pageNo, static_cast<std::uint8_t>(row)};
}

// Four bytes, the row number and then the page number low byte first: row 5 on page 0x123 is 05 23
// 01 00.
void putPointer(std::uint8_t* p, RowPointer ptr) {
    p[0] = ptr.row;
    putLe(p + 1, ptr.page, 3);
}

}  // namespace

// Stores the data outside the row and builds the header readLongValue() decodes: length and kind
// in the first four bytes, the pointer in the next four, and the last four left zero.
std::vector<std::uint8_t> writeLongValue(PageFile& file, const TableDef& t, const Column& c,
                                         const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> header(12, 0);
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    // Up to 4076 bytes fit in one row, flagged 0x40000000, which may share a page with other
    // values.
    if (data.size() <= kMaxLongValueRow) {
        RowPointer at = placeLongValueRow(file, t, c, data, false);
        putLe(header.data(), length | 0x40000000u, 4);
        putPointer(header.data() + 4, at);
        return header;
    }
    // A chain: each piece is a pointer to the next (zero on the last) and up to 4072 bytes,
    // each on a page of its own. Written last piece first so each knows its successor.
    constexpr std::size_t kChunk = kMaxLongValueRow - 4;
    // Rounds up: 4077 bytes take two pieces, of 4072 and 5 bytes, and 10000 bytes take three, the
    // last holding 1856.
    std::size_t pieces = (data.size() + kChunk - 1) / kChunk;
    RowPointer next{};
    // Testing before the decrement lets the unsigned index reach 0 without wrapping. After the
    // loop, next points to the first piece.
    for (std::size_t i = pieces; i-- > 0;) {
        std::size_t from = i * kChunk;
        std::size_t n = std::min(kChunk, data.size() - from);
        std::vector<std::uint8_t> piece(4 + n);
        putPointer(piece.data(), next);
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(from),
                  data.begin() + static_cast<std::ptrdiff_t>(from + n), piece.begin() + 4);
        next = placeLongValueRow(file, t, c, piece, true);
    }
    // No flag bits are set: kind 0 in the top two bits is what tells the reader to follow a chain.
    putLe(header.data(), length, 4);
    putPointer(header.data() + 4, next);
    return header;
}

// The row is laid out as column count, fixed area, variable data, offset table, variable count and
// mask. The values must match table.columns by position, as nothing here checks the number passed.
std::vector<std::uint8_t> encodeRow(PageFile& file, const TableDef& t,
                                    const std::vector<Value>& values) {
    // The count comes from maxColumns, not from the number of columns listed, because mask bits
    // are addressed by column number and each number must lie below it.
    const std::size_t C = t.maxColumns;
    std::size_t maskLen = (C + 7) / 8;
    std::size_t fixedSizeTotal = 0;
    // The fixed area ends where the farthest column ends, so gaps between offsets are kept: 4
    // bytes at offset 0 and 8 at offset 10 make 18. Yes/No columns take no room in it.
    for (const auto& c : t.columns)
        if (c.fixed() && c.type != ColumnType::Boolean)
            fixedSizeTotal = std::max<std::size_t>(fixedSizeTotal, c.fixedOffset + fixedSize(c));

    std::vector<std::uint8_t> mask(maskLen, 0);
    // Zero-filled, so a null fixed column leaves zeros in its place and the columns after it keep
    // their offsets.
    std::vector<std::uint8_t> row(2 + fixedSizeTotal, 0);
    putLe16(row, 0, static_cast<std::uint16_t>(C));
    // One entry per variable column, found by varIndex; entries for null columns stay empty but
    // still get an offset.
    std::vector<std::vector<std::uint8_t>> var(t.varColumns);
    std::vector<bool> longInline(t.columns.size(), false);

    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        const Value& v = values[i];
        // Column number 10 is bit 2 of mask byte 1, the same place RowView::present() looks.
        auto setBit = [&] {
            mask[c.number / 8] =
                static_cast<std::uint8_t>(mask[c.number / 8] | (1u << (c.number % 8)));
        };
        // The mask bit is the value itself, so a false Yes/No column looks just like a cleared
        // null bit.
        if (c.type == ColumnType::Boolean) {
            if (std::get<bool>(v)) setBit();
            continue;
        }
        if (isNull(v)) continue;
        // Set even when no bytes follow; this bit alone tells an empty text from a null.
        setBit();
        std::vector<std::uint8_t> bytes;
        switch (c.type) {
            case ColumnType::Byte:
                bytes = {static_cast<std::uint8_t>(std::get<std::int64_t>(v))};
                break;
            case ColumnType::Integer:
            case ColumnType::Long: {
                bytes.resize(c.type == ColumnType::Integer ? 2 : 4);
                putLe(bytes.data(), static_cast<std::uint64_t>(std::get<std::int64_t>(v)),
                      static_cast<int>(bytes.size()));
                break;
            }
            case ColumnType::Currency:
                bytes.resize(8);
                putLe(bytes.data(),
                      static_cast<std::uint64_t>(std::get<Currency>(v).tenThousandths), 8);
                break;
            case ColumnType::Single: {
                float f = std::get<float>(v);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                bytes.resize(4);
                putLe(bytes.data(), bits, 4);
                break;
            }
            case ColumnType::Double:
            case ColumnType::DateTime: {
                double d =
                    c.type == ColumnType::Double ? std::get<double>(v) : std::get<DateTime>(v).days;
                std::uint64_t bits;
                std::memcpy(&bits, &d, 8);
                bytes.resize(8);
                putLe(bytes.data(), bits, 8);
                break;
            }
            case ColumnType::Guid: {
                const auto& g = std::get<Guid>(v).bytes;
                bytes.assign(g.begin(), g.end());
                break;
            }
            case ColumnType::Numeric: {
                const Decimal& d = std::get<Decimal>(v);
                bytes.assign(17, 0);
                // A zero magnitude is stored without the sign bit, so there is no negative zero.
                bytes[0] = d.negative && d.magnitude != 0 ? 0x80 : 0x00;
                // The most significant word goes first, with the bytes inside each word low first:
                // a magnitude of 1 puts 01 in byte 13 and zeros in the others.
                for (int w = 0; w < 4; ++w)
                    putLe(bytes.data() + 1 + 4 * w,
                          static_cast<std::uint32_t>(d.magnitude >> (32 * (3 - w))), 4);
                break;
            }
            case ColumnType::Text:
                bytes = encodeText(std::get<std::u16string>(v), c.compressible(), describe(t, c));
                break;
            case ColumnType::Memo:
            case ColumnType::Ole: {
                std::vector<std::uint8_t> data =
                    c.type == ColumnType::Memo
                        ? encodeText(std::get<std::u16string>(v), c.compressible(), describe(t, c))
                        : std::get<Binary>(v);
                // Small data stays in the row behind a 12-byte header flagged 0x80000000, so 20
                // bytes of data take 32. The field is noted in longInline because it may have to
                // move out later.
                if (data.size() <= kMaxInlineLongValue) {
                    bytes.assign(12, 0);
                    putLe(bytes.data(), static_cast<std::uint32_t>(data.size()) | 0x80000000u, 4);
                    bytes.insert(bytes.end(), data.begin(), data.end());
                    longInline[i] = true;
                } else {
                    bytes = writeLongValue(file, t, c, data);
                }
                break;
            }
            default:
                bytes = std::get<Binary>(v);
                break;
        }
        if (c.fixed()) {
            std::size_t size = fixedSize(c);
            // Brings the field to exactly the column's width, padding with zero bytes, so the copy
            // cannot touch a neighbouring column.
            bytes.resize(size, 0);
            std::copy(bytes.begin(), bytes.end(), row.begin() + 2 + c.fixedOffset);
        } else {
            // at() throws if varIndex does not lie below the table's varColumns, instead of
            // writing outside the vector.
            var.at(c.varIndex) = std::move(bytes);
        }
    }

    // Leaves row, var and mask untouched, so it can be run again after a field has been replaced.
    auto assemble = [&] {
        std::vector<std::uint8_t> out = row;
        if (t.varColumns > 0) {
            std::vector<std::uint16_t> offsets;
            for (const auto& v : var) {
                // Offsets count from the start of the row. An empty field gets the same offset as
                // the one after it, which gives it a length of zero.
                offsets.push_back(static_cast<std::uint16_t>(out.size()));
                out.insert(out.end(), v.begin(), v.end());
            }
            std::size_t eod = out.size();
            std::size_t at = out.size();
            out.resize(at + 2 + 2 * var.size() + 2);
            putLe16(out, at, static_cast<std::uint16_t>(eod));
            at += 2;
            // Offsets go in reverse because RowView::raw() steps backwards from the count. Fields
            // of 5, 0 and 7 bytes starting at 10 give the table 22, 15, 15, 10 and then the count
            // 3.
            for (std::size_t k = var.size(); k-- > 0;) {
                putLe16(out, at, offsets[k]);
                at += 2;
            }
            putLe16(out, at, static_cast<std::uint16_t>(var.size()));
        }
        // The mask must come last: the reader finds it by its length from the end of the row, and
        // the variable count just before it.
        out.insert(out.end(), mask.begin(), mask.end());
        return out;
    };
    std::vector<std::uint8_t> out = assemble();
    // Too long with long values inline: move them out, largest first.
    while (out.size() > kMaxRowSize) {
        // The column count serves as "none found". On equal sizes the earlier column wins.
        std::size_t best = t.columns.size();
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            if (longInline[i] &&
                (best == t.columns.size() ||
                 var[t.columns[i].varIndex].size() > var[t.columns[best].varIndex].size()))
                best = i;
        // Nothing is left to move, so the size check after the loop reports the row.
        if (best == t.columns.size()) break;
        const Column& c = t.columns[best];
        auto& slot = var[c.varIndex];
        // The inline header is cut off, as writeLongValue() makes a new one. A 64-byte value
        // shrinks in the row from 76 bytes to 12.
        std::vector<std::uint8_t> data(slot.begin() + 12, slot.end());
        slot = writeLongValue(file, t, c, data);
        // Clearing the flag means a column is moved at most once, which is what ends the loop. The
        // row is then joined again because later offsets have shifted.
        longInline[best] = false;
        out = assemble();
    }
    if (out.size() > kMaxRowSize)
        throw Error("cannot store the row in table " + toUtf8(t.name) + ": it takes " +
                    std::to_string(out.size()) + " bytes, more than the " +
                    std::to_string(kMaxRowSize) + " a row may hold");
    if (out.size() > 0xFFFF) throw Error("row too long");
    return out;
}

}  // namespace jet
