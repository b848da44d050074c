// The rows a query holds between Open and Close, stored compactly by column: whole numbers
// as 32-bit integers, text as one UTF-16 buffer with offsets, anything else as engine values.
// A held row then costs about what it costs in the file, not a heap object per value. In a
// join, the joined table's columns are held once per row of that table, and each result row
// keeps the number of the row it met. A result of one table keeps each row's identity, as the
// provider that read it defines it (provider.h).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "jet/row.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace data {

// A row's identity in its table, opaque above the provider that gave it.
using RowId = std::uint64_t;

class ColumnCells {
public:
    explicit ColumnCells(jet::ColumnType type);

    std::size_t size() const { return nulls_.size(); }
    void reserve(std::size_t rows);
    void push(const jet::Value& value);
    // Adds the cell of `column` in `row`; text is decoded straight into the buffer.
    void push(const jet::RowView& row, const jet::Column& column);
    jet::Value get(std::size_t row) const;
    bool isNull(std::size_t row) const { return nulls_[row]; }
    // A cell of a Text or Memo column in place, without a copy; valid until the cells change.
    // Empty for a null.
    std::u16string_view text(std::size_t row) const;
    void set(std::size_t row, const jet::Value& value);
    void erase(std::size_t row);
    void shrink();
    std::size_t bytes() const;

private:
    enum class Kind { Whole, Text, Other };
    Kind kind_;
    std::vector<bool> nulls_;
    std::vector<std::int32_t> whole_;
    std::vector<std::uint32_t> textEnd_;  // end offset of each row's text in chars_
    std::u16string chars_;
    std::vector<jet::Value> other_;

    std::size_t textStart(std::size_t row) const { return row == 0 ? 0 : textEnd_[row - 1]; }
};

struct ResultColumn {
    QString name;    // as the result exposes it: the column's name, or table.column when two
                     // columns of a join share it
    int source = 0;  // 0: the table after FROM; 1: the joined table
    QString table;   // the table's name as the file spells it
    QString column;  // the column's name as the file spells it
    jet::ColumnType type{};
    bool autoNumber = false;
    int length = 0;  // the characters a text column holds; 0 for any other column
};

class Result {
public:
    Result(std::vector<ResultColumn> columns, bool keepRowIds);

    const std::vector<ResultColumn>& columns() const { return columns_; }
    // The table a result of one table reads, as the database spells it; empty for a join.
    const QString& table() const { return table_; }
    void setTable(QString table) { table_ = std::move(table); }
    // Index of the column whose exposed name matches (letter case ignored), or -1.
    int findColumn(const QString& name) const;

    std::size_t rowCount() const { return rows_; }
    bool hasRowIds() const { return keepRowIds_; }
    RowId rowId(std::size_t row) const { return rowIds_[row]; }

    jet::Value value(std::size_t row, std::size_t column) const;
    bool isNull(std::size_t row, std::size_t column) const;
    // A cell of a Text or Memo column in place (see ColumnCells::text); valid until the result
    // changes.
    std::u16string_view text(std::size_t row, std::size_t column) const;
    std::vector<jet::Value> row(std::size_t row) const;
    void setRow(std::size_t row, const std::vector<jet::Value>& values);
    // A provider may move a row when it changes it.
    void setRowId(std::size_t row, RowId id) { rowIds_[row] = id; }
    void appendRow(const std::vector<jet::Value>& values, RowId id = 0);
    void removeRow(std::size_t row);

    // Building: rows are added column by column, then counted with endRow(). For a join,
    // setJoined() first hands over the joined table's columns (those of source 1, in result
    // order), and endJoinedRow() ends a row that met row `joinedRow` of them.
    ColumnCells& cells(std::size_t column) { return cells_[column]; }
    void reserve(std::size_t rows);
    void endRow(RowId id = 0);
    void setJoined(std::vector<ColumnCells> columns);
    void endJoinedRow(std::uint32_t joinedRow);
    void shrink();
    std::size_t bytes() const;

private:
    // The cells holding `column`, and the row of `row` in them.
    const ColumnCells& cellsOf(std::size_t row, std::size_t column, std::size_t& at) const;

    std::vector<ResultColumn> columns_;
    QString table_;
    std::vector<ColumnCells> cells_;
    bool keepRowIds_;
    std::vector<RowId> rowIds_;
    std::size_t rows_ = 0;
    std::vector<int> joinedIndex_;  // per result column: its place in joined_, or -1
    std::vector<ColumnCells> joined_;
    std::vector<std::uint32_t> joinedRows_;
};

}  // namespace data
