// Decoding one stored row: the column count, fixed area, variable area with its offset
// table, and the null mask (which also holds Yes/No values). Long values (Memo, OLE) are
// fetched from their pages only when their column is asked for.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "page_file.h"
#include "table_def.h"
#include "value.h"

namespace jet {

// Size in the fixed area of a fixed column.
inline std::size_t fixedSize(const Column& c) {
    switch (c.type) {
        case ColumnType::Boolean:
            return 0;
        case ColumnType::Byte:
            return 1;
        case ColumnType::Integer:
            return 2;
        case ColumnType::Long:
        case ColumnType::Single:
            return 4;
        case ColumnType::Currency:
        case ColumnType::Double:
        case ColumnType::DateTime:
            return 8;
        case ColumnType::Guid:
            return 16;
        case ColumnType::Numeric:
            return 17;
        default:
            return c.length;
    }
}

class RowView {
public:
    RowView() = default;
    // `data` must stay valid while the view is used. Throws CorruptError when the row's own
    // layout is impossible.
    RowView(const PageFile& file, const TableDef& table, Bytes data, RowPointer where);
    // The same, in place: a cursor moves one view from row to row without copying it.
    void reset(const PageFile& file, const TableDef& table, Bytes data, RowPointer where);

    Value value(const Column& column) const;
    bool isNull(const Column& column) const {
        if (column.type == ColumnType::Boolean) return column.number >= count_;
        if (!present(column)) return true;
        return !column.fixed() && column.varIndex >= varCount_;
    }
    // The raw stored bytes of a non-null, non-boolean column (for Memo/OLE, the 12-byte
    // header and any inline data).
    // Inline: export calls it for every cell.
    Bytes raw(const Column& column) const {
        if (column.fixed()) {
            std::size_t size = fixedSize(column);
            std::size_t start = 2 + static_cast<std::size_t>(column.fixedOffset);
            if (start + size > fixedEnd_) tooShort(column);
            return data_.subspan(start, size);
        }
        std::size_t k = column.varIndex;
        if (k >= varCount_) return {};
        const std::uint8_t* offsets = data_.data() + maskStart_ - 4;
        std::size_t begin = le16(offsets - 2 * k);
        std::size_t end = le16(offsets - 2 * (k + 1));
        std::size_t eod = le16(offsets - 2 * varCount_);
        if (begin > end || end > eod) badBounds(column, begin, end);
        return data_.subspan(begin, end - begin);
    }
    std::uint16_t columnCount() const { return count_; }
    Bytes bytes() const { return data_; }

private:
    bool present(const Column& column) const {
        if (column.number >= count_) return false;  // row written before the column existed
        return (data_[maskStart_ + column.number / 8] >> (column.number % 8)) & 1;
    }
    [[noreturn]] void bad(const char* what) const;
    [[noreturn]] void bad(const std::string& what) const;
    [[noreturn]] void rowTooShort() const;
    [[noreturn]] void tooShort(const Column& column) const;
    [[noreturn]] void badBounds(const Column& column, std::size_t begin, std::size_t end) const;

    const PageFile* file_ = nullptr;
    const TableDef* table_ = nullptr;
    Bytes data_;
    RowPointer where_;
    std::uint16_t count_ = 0;
    std::size_t maskStart_ = 0;
    std::size_t varCount_ = 0;
    std::size_t fixedEnd_ = 0;  // first byte past the fixed area / start of var data
};

// Inline: a cursor comes here for every row it reads.
inline void RowView::reset(const PageFile& file, const TableDef& table, Bytes data,
                           RowPointer where) {
    file_ = &file;
    table_ = &table;
    data_ = data;
    where_ = where;
    // Nothing of the previous row survives a row that turns out to be damaged.
    count_ = 0;
    maskStart_ = fixedEnd_ = varCount_ = 0;
    if (data_.size() < 3) rowTooShort();
    count_ = le16(data_.data());
    std::size_t maskLen = (static_cast<std::size_t>(count_) + 7) / 8;
    if (maskLen + 2 > data_.size()) bad("has a null mask longer than the row");
    maskStart_ = data_.size() - maskLen;
    fixedEnd_ = maskStart_;
    if (table.varColumns > 0) {
        if (maskStart_ < 4) bad("has no room for its variable-column table");
        varCount_ = le16(data_.data() + maskStart_ - 2);
        std::size_t tableBytes = 2 + 2 * (varCount_ + 1);  // count, offsets, end-of-data
        if (tableBytes + 2 > maskStart_) bad("has a variable-column table longer than the row");
        std::size_t eodPos = maskStart_ - 4 - 2 * varCount_;
        std::size_t eod = le16(data_.data() + eodPos);
        std::size_t firstVar = varCount_ > 0 ? le16(data_.data() + maskStart_ - 4) : eod;
        if (eod > eodPos || firstVar > eod || firstVar < 2)
            bad("has variable data outside the row");
        fixedEnd_ = firstVar;
    }
}

// Reads a Memo or OLE value from its 12-byte header (+ inline data), following pages.
Value readLongValue(const PageFile& file, ColumnType type, Bytes stored, const std::string& where);

}  // namespace jet
