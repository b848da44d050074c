/*
 * Holds a fetched result by column. Each ColumnCells keeps a null flag per row and one store
 * picked by column type: 32-bit numbers, a shared character buffer with end offsets, or plain
 * values. Result adds the row count and either the row identities or, for a join, the position of
 * each row's partner in the joined columns, so a partner shared by many rows is stored once. Rows
 * are filled by pushing their cells and then ending the row, which keeps the stores equally long.
 */
#include "data/result.h"

#include "jet/text.h"

namespace data {

ColumnCells::ColumnCells(jet::ColumnType type) {
    switch (type) {
        case jet::ColumnType::Byte:
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long:
            // These three types fit in 32 bits, so a cell needs four bytes instead of a whole
            // jet::Value.
            kind_ = Kind::Whole;
            break;
        case jet::ColumnType::Text:
        case jet::ColumnType::Memo:
            kind_ = Kind::Text;
            break;
        default:
            kind_ = Kind::Other;
    }
}

void ColumnCells::reserve(std::size_t rows) {
    nulls_.reserve(rows);
    if (kind_ == Kind::Whole) whole_.reserve(rows);
    // Only the offsets can be sized from the row count; how many characters will come is not
    // known.
    if (kind_ == Kind::Text) textEnd_.reserve(rows);
    if (kind_ == Kind::Other) other_.reserve(rows);
}

void ColumnCells::push(const jet::Value& value) {
    bool null = jet::isNull(value);
    nulls_.push_back(null);
    switch (kind_) {
        case Kind::Whole:
            // A null takes a slot too, so that a row number means the same in every store.
            whole_.push_back(null ? 0 : static_cast<std::int32_t>(std::get<std::int64_t>(value)));
            break;
        case Kind::Text:
            if (!null) chars_ += std::get<std::u16string>(value);
            // Each entry is where its text ends and the next begins: "ab", null, "c" give the
            // characters "abc" and the ends 2, 2, 3.
            textEnd_.push_back(static_cast<std::uint32_t>(chars_.size()));
            break;
        case Kind::Other:
            other_.push_back(value);
    }
}

void ColumnCells::push(const jet::RowView& row, const jet::Column& column) {
    if (kind_ == Kind::Text && column.type == jet::ColumnType::Text && !row.isNull(column)) {
        // Appends the text straight to the shared buffer, with no string in between; nulls, Memo
        // and the other types take the general path below.
        jet::appendText(chars_, row.raw(column));
        nulls_.push_back(false);
        textEnd_.push_back(static_cast<std::uint32_t>(chars_.size()));
        return;
    }
    push(row.value(column));
}

jet::Value ColumnCells::get(std::size_t row) const {
    // Must come first: the stores hold a null number as 0 and a null text as no characters, which
    // would read as real values.
    if (nulls_[row]) return {};
    switch (kind_) {
        case Kind::Whole:
            return std::int64_t{whole_[row]};
        case Kind::Text: {
            std::size_t start = textStart(row);
            return chars_.substr(start, textEnd_[row] - start);
        }
        case Kind::Other:
            break;
    }
    return other_[row];
}

std::u16string_view ColumnCells::text(std::size_t row) const {
    // For Text and Memo columns only, as the others have no offsets. A null looks like an empty
    // text here, and the view is lost at the next push, set or erase.
    const std::size_t start = textStart(row);
    return std::u16string_view(chars_).substr(start, textEnd_[row] - start);
}

void ColumnCells::set(std::size_t row, const jet::Value& value) {
    bool null = jet::isNull(value);
    nulls_[row] = null;
    switch (kind_) {
        case Kind::Whole:
            whole_[row] = null ? 0 : static_cast<std::int32_t>(std::get<std::int64_t>(value));
            break;
        case Kind::Text: {
            std::size_t start = textStart(row);
            std::size_t oldLen = textEnd_[row] - start;
            const std::u16string& text = null ? std::u16string() : std::get<std::u16string>(value);
            chars_.replace(start, oldLen, text);
            // Signed, since a shorter text moves the ends back. With ends 2, 2, 3, setting row 0
            // to four characters gives a delta of 2 and the ends 4, 4, 5.
            auto delta = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(oldLen);
            for (std::size_t i = row; i < textEnd_.size(); ++i)
                textEnd_[i] = static_cast<std::uint32_t>(textEnd_[i] + delta);
            break;
        }
        case Kind::Other:
            other_[row] = value;
    }
}

void ColumnCells::erase(std::size_t row) {
    nulls_.erase(nulls_.begin() + static_cast<std::ptrdiff_t>(row));
    switch (kind_) {
        case Kind::Whole:
            whole_.erase(whole_.begin() + static_cast<std::ptrdiff_t>(row));
            break;
        case Kind::Text: {
            // Start and length are read before the row's offset goes. Erasing row 0 from ends 2,
            // 2, 3 removes two characters and leaves 0, 1.
            std::size_t start = textStart(row);
            std::size_t len = textEnd_[row] - start;
            chars_.erase(start, len);
            textEnd_.erase(textEnd_.begin() + static_cast<std::ptrdiff_t>(row));
            for (std::size_t i = row; i < textEnd_.size(); ++i)
                textEnd_[i] = static_cast<std::uint32_t>(textEnd_[i] - len);
            break;
        }
        case Kind::Other:
            other_.erase(other_.begin() + static_cast<std::ptrdiff_t>(row));
    }
}

namespace {

// Gives back spare room only when it is worth a copy: more than an eighth unused.
template <typename C>
void trim(C& c) {
    // With a capacity of 80, 70 used is left alone and 69 used is trimmed.
    if (c.capacity() - c.size() > c.capacity() / 8) c.shrink_to_fit();
}

}  // namespace

void ColumnCells::shrink() {
    trim(nulls_);
    trim(whole_);
    trim(textEnd_);
    trim(chars_);
    trim(other_);
}

std::size_t ColumnCells::bytes() const {
    // Capacity, not size, so spare room counts until shrink() gives it back. Memory that a value
    // in other_ holds outside itself is not included.
    return nulls_.capacity() / 8 + whole_.capacity() * sizeof(std::int32_t) +
           textEnd_.capacity() * sizeof(std::uint32_t) + chars_.capacity() * sizeof(char16_t) +
           other_.capacity() * sizeof(jet::Value);
}

Result::Result(std::vector<ResultColumn> columns, bool keepRowIds)
    : columns_(std::move(columns)), keepRowIds_(keepRowIds) {
    cells_.reserve(columns_.size());
    for (const auto& c : columns_) cells_.emplace_back(c.type);
    // -1 means the column's values are in cells_; setJoined() replaces it for the columns of the
    // joined table.
    joinedIndex_.assign(columns_.size(), -1);
}

const ColumnCells& Result::cellsOf(std::size_t row, std::size_t column, std::size_t& at) const {
    const int j = joinedIndex_[column];
    if (j < 0) {
        at = row;
        return cells_[column];
    }
    // If joinedRows_ is 4, 4, 7, rows 0 and 1 both read cell 4 of the joined column.
    at = joinedRows_[row];
    return joined_[static_cast<std::size_t>(j)];
}

jet::Value Result::value(std::size_t row, std::size_t column) const {
    std::size_t at = 0;
    return cellsOf(row, column, at).get(at);
}

bool Result::isNull(std::size_t row, std::size_t column) const {
    std::size_t at = 0;
    return cellsOf(row, column, at).isNull(at);
}

std::u16string_view Result::text(std::size_t row, std::size_t column) const {
    std::size_t at = 0;
    return cellsOf(row, column, at).text(at);
}

void Result::setJoined(std::vector<ColumnCells> columns) {
    joined_ = std::move(columns);
    int next = 0;
    // The columns passed in must follow the order of columns_: sources 0, 1, 0, 1 give the indexes
    // -1, 0, -1, 1.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].source == 1) joinedIndex_[i] = next++;
}

void Result::endJoinedRow(std::uint32_t joinedRow) {
    // Takes the place of endRow() in a join; one call per row keeps joinedRows_ in step with
    // rows_.
    joinedRows_.push_back(joinedRow);
    ++rows_;
}

int Result::findColumn(const QString& name) const {
    // Called for every cell a window reads: compared in place, without copies.
    auto view = [](const QString& s) {
        // QString holds UTF-16 units, so they can be viewed in place; the view is good only while
        // the string lives.
        return std::u16string_view(reinterpret_cast<const char16_t*>(s.constData()),
                                   static_cast<std::size_t>(s.size()));
    };
    const std::u16string_view wanted = view(name);
    // Code names a field as the file spells it nearly always; no two names differ only in case.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (view(columns_[i].name) == wanted) return static_cast<int>(i);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (jet::equalsIgnoreCase(view(columns_[i].name), wanted)) return static_cast<int>(i);
    return -1;
}

std::vector<jet::Value> Result::row(std::size_t row) const {
    std::vector<jet::Value> out;
    out.reserve(cells_.size());
    // Goes through value(), so joined columns are included.
    for (std::size_t c = 0; c < cells_.size(); ++c) out.push_back(value(row, c));
    return out;
}

void Result::setRow(std::size_t row, const std::vector<jet::Value>& values) {
    // Writes to cells_ directly, as appendRow() and removeRow() do, so all three are for a result
    // of one table. `values` needs an entry for each column, in column order.
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i].set(row, values[i]);
}

void Result::appendRow(const std::vector<jet::Value>& values, RowId id) {
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i].push(values[i]);
    endRow(id);
}

void Result::removeRow(std::size_t row) {
    // Later rows move down by one, so the caller has to correct any row number it holds, as
    // TADOQuery::Delete does with current_.
    for (auto& c : cells_) c.erase(row);
    if (keepRowIds_) rowIds_.erase(rowIds_.begin() + static_cast<std::ptrdiff_t>(row));
    --rows_;
}

void Result::reserve(std::size_t rows) {
    // Joined columns are skipped, as their cells are in joined_.
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (columns_[i].source == 0) cells_[i].reserve(rows);
    if (keepRowIds_) rowIds_.reserve(rows);
    if (!keepRowIds_) joinedRows_.reserve(rows);
}

void Result::endRow(RowId id) {
    // Without kept identities the id is dropped and the row only counted.
    if (keepRowIds_) rowIds_.push_back(id);
    ++rows_;
}

void Result::shrink() {
    // May move the buffers, so no view from text() should be held across this call.
    for (auto& c : cells_) c.shrink();
    for (auto& c : joined_) c.shrink();
    trim(rowIds_);
    trim(joinedRows_);
}

std::size_t Result::bytes() const {
    std::size_t total =
        rowIds_.capacity() * sizeof(RowId) + joinedRows_.capacity() * sizeof(std::uint32_t);
    for (const auto& c : cells_) total += c.bytes();
    for (const auto& c : joined_) total += c.bytes();
    return total;
}

}  // namespace data
