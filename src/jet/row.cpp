/*
 * Turns the stored bytes of one row into typed values and reports damage as it meets it. value()
 * asks isNull() first and then takes the column's bytes from raw(), which relies on the positions
 * reset() worked out, so a view must be pointed at a row before it is used. Memo and Ole columns
 * go on to readLongValue(), which needs no view and may read further pages. Layout errors end in
 * PageFile::corrupt with the row and table, or the caller's description, in the message.
 */
#include "row.h"

#include <set>

#include "error.h"
#include "text.h"

namespace jet {

RowView::RowView(const PageFile& file, const TableDef& table, Bytes data, RowPointer where) {
    reset(file, table, data, where);
}

void RowView::bad(const char* what) const {
    bad(std::string(what));
}

void RowView::rowTooShort() const {
    bad("is too short (" + std::to_string(data_.size()) + " bytes)");
}

// reset() stores file_, table_ and where_ before its first check, so a row rejected there can
// already be named here.
void RowView::bad(const std::string& what) const {
    file_->corrupt("row " + where_.str() + " of table " + toUtf8(table_->name) + " " + what);
}

void RowView::tooShort(const Column& c) const {
    bad("is too short for column " + toUtf8(c.name) + " at offset " +
        std::to_string(c.fixedOffset));
}

void RowView::badBounds(const Column& c, std::size_t begin, std::size_t end) const {
    bad("has impossible bounds " + std::to_string(begin) + ".." + std::to_string(end) +
        " for column " + toUtf8(c.name));
}

Value RowView::value(const Column& c) const {
    if (c.type == ColumnType::Boolean) {
        // A row stored before the column was added has no bit for it and reads as null, not false.
        if (c.number >= count_) return {};
        return present(c);
    }
    if (isNull(c)) return {};
    Bytes b = raw(c);
    // Guards the fixed-width reads below against a field shorter than its type; extra bytes are
    // ignored.
    auto need = [&](std::size_t n) {
        if (b.size() < n)
            bad("holds " + std::to_string(b.size()) + " bytes for " + typeName(c.type) +
                " column " + toUtf8(c.name) + ", which needs " + std::to_string(n));
    };
    switch (c.type) {
        case ColumnType::Byte:
            need(1);
            return std::int64_t{b[0]};
        case ColumnType::Integer:
            need(2);
            // The signed 16-bit cast comes before widening so the sign survives: FF FF gives -1,
            // not 65535.
            return std::int64_t{static_cast<std::int16_t>(le16(b.data()))};
        case ColumnType::Long:
            need(4);
            return std::int64_t{static_cast<std::int32_t>(le32(b.data()))};
        case ColumnType::Currency:
            need(8);
            return Currency{static_cast<std::int64_t>(le64(b.data()))};
        case ColumnType::Single:
            need(4);
            return leFloat(b.data());
        case ColumnType::Double:
            need(8);
            return leDouble(b.data());
        case ColumnType::DateTime:
            need(8);
            return DateTime{leDouble(b.data())};
        case ColumnType::Guid: {
            need(16);
            Guid g;
            std::copy(b.begin(), b.begin() + 16, g.bytes.begin());
            return g;
        }
        case ColumnType::Numeric: {
            need(17);
            Decimal d;
            d.negative = b[0] & 0x80;
            // The row itself holds no scale: a magnitude of 1234 in a column of scale 2 means
            // 12.34.
            d.scale = c.scale;
            // Four 32-bit little-endian words, most significant first.
            for (int w = 0; w < 4; ++w)
                d.magnitude = (d.magnitude << 32) | le32(b.data() + 1 + 4 * w);
            return d;
        }
        case ColumnType::Text:
            return decodeText(b);
        case ColumnType::Memo:
        case ColumnType::Ole:
            return readLongValue(*file_, c.type, b,
                                 "column " + toUtf8(c.name) + " of row " + where_.str() +
                                     " of table " + toUtf8(table_->name));
        case ColumnType::Boolean:
            break;
        default:
            break;
    }
    return Binary(b.begin(), b.end());
}

Value readLongValue(const PageFile& file, ColumnType type, Bytes stored, const std::string& where) {
    if (stored.size() < 12)
        file.corrupt(where + ": long-value header is " + std::to_string(stored.size()) +
                     " bytes, not 12");
    std::uint32_t word = le32(stored.data());
    // The low 30 bits are the length and the top two the storage kind: 0x40000064 is 100 bytes of
    // kind 0x40.
    std::size_t length = word & 0x3FFFFFFF;
    std::uint8_t kind = static_cast<std::uint8_t>((word >> 24) & 0xC0);
    // Rejects an absurd length before anything is allocated or followed. The product is taken in
    // 64 bits so a large page count cannot wrap it.
    if (length > static_cast<std::uint64_t>(file.pageCount()) * kPageSize)
        file.corrupt(where + ": long value claims " + std::to_string(length) +
                     " bytes, more than the file holds");
    Binary data;
    if (kind == 0x80) {
        if (length > stored.size() - 12)
            file.corrupt(where + ": inline long value runs past the row");
        data.assign(stored.begin() + 12, stored.begin() + 12 + static_cast<std::ptrdiff_t>(length));
    } else if (kind == 0x40 || kind == 0x00) {
        // Reserves at most 1 MiB up front, since the length is still only a claim; longer values
        // grow as pieces arrive.
        data.reserve(std::min<std::size_t>(length, 1 << 20));
        RowPointer next = RowPointer::decode(stored.data() + 4);
        std::set<std::pair<std::uint32_t, unsigned>> seen;
        Page page;
        // A zero length skips the loop, so its pointer is never followed. A pointer met twice
        // means a loop in the chain.
        while (data.size() < length) {
            if (next.isNull() || !seen.insert({next.page, next.row}).second)
                file.corrupt(where + ": long-value chain ends or loops at " + next.str() +
                             " after " + std::to_string(data.size()) + " of " +
                             std::to_string(length) + " bytes");
            file.read(next.page, page);
            if (page[0] != kPageTypeData)
                file.corrupt(where + ": long value points to page " + std::to_string(next.page) +
                             ", which is not a data page");
            Slot s = readSlot(file, page, next.page, next.row);
            const std::uint8_t* p = page.data() + s.start;
            std::size_t size = s.size();
            // Kind 0x40 keeps the whole value in one row with no leading pointer; bytes past the
            // length are dropped.
            if (kind == 0x40) {
                if (size < length)
                    file.corrupt(where + ": long-value row " + next.str() + " holds " +
                                 std::to_string(size) + " of " + std::to_string(length) + " bytes");
                data.assign(p, p + length);
                break;
            }
            // A piece starts with a 4-byte pointer to the next and must add at least one byte, so
            // each pass makes progress.
            if (size <= 4) file.corrupt(where + ": long-value piece " + next.str() + " is empty");
            std::size_t take = std::min(size - 4, length - data.size());
            data.insert(data.end(), p + 4, p + 4 + take);
            next = RowPointer::decode(p);
        }
    } else {
        file.corrupt(where + ": unknown long-value storage type");
    }
    if (type == ColumnType::Memo) return decodeText(data);
    return data;
}

}  // namespace jet
