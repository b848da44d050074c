// Index trees (node pages 0x03, leaf pages 0x04): reading every entry back, and computing
// the key the format prescribes for a row's values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data_page.h"
#include "error.h"
#include "page_file.h"
#include "row.h"
#include "table_def.h"

namespace jet {

class Database;

// A key this engine does not compute: text in a sort order other than General. Writes that
// need it are refused.
class UnsupportedKeyError : public Error {
public:
    explicit UnsupportedKeyError(const Column& column);
    const std::string& column() const { return column_; }

private:
    std::string column_;
};

struct IndexEntry {
    std::vector<std::uint8_t> key;  // the encoded key, without the row pointer
    RowPointer row;
    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// All entries of the index, in tree order. Throws CorruptError when the tree is not well
// formed: wrong page types or owner, cycles, entries out of order, node entries that do not
// match their child's last entry.
std::vector<IndexEntry> readIndexEntries(const PageFile& file, const TableDef& table,
                                         const RealIndex& index);

// True when this engine computes the index keys of the column's values: numbers, dates,
// Yes/No, and text in the General sort order.
bool keyComputable(const Column& column);

// True when it computes them for every column of the index.
bool keyComputable(const TableDef& table, const RealIndex& index);

// A text column's sort order in words: "sort order 1053 (Swedish/Finnish)", its version
// added when not 0.
std::string sortOrderName(std::uint16_t lcid, std::uint8_t version);

// The key of `row` in `index`; nullopt when the row gets no entry (an ignore-nulls index
// and all key columns null). Requires keyComputable().
std::optional<std::vector<std::uint8_t>> indexKey(const TableDef& table, const RealIndex& index,
                                                  const RowView& row);

// The same, from values given per column (e.g. a row about to be written).
std::optional<std::vector<std::uint8_t>> indexKeyOf(const TableDef& table, const RealIndex& index,
                                                    const std::vector<Value>& valuesByColumn);

// Encodes one column value the way index keys store it (flag byte included).
void appendKeyValue(std::vector<std::uint8_t>& out, const Column& column, const Value& value,
                    bool ascending);

// Compares every index of the table with its rows; returns one line per problem found.
// Indexes whose keys are not computed (other sort orders, memo, binary...) are checked for
// row coverage only.
std::vector<std::string> verifyIndexes(const Database& db, std::shared_ptr<const TableDef> table);

// The entries of one index page as stored: key and row pointer (and, on node pages, the
// child page), with the shared prefix restored. `context` names the index in messages.
std::vector<std::vector<std::uint8_t>> parseIndexPage(const PageFile& file, const Page& page,
                                                      std::uint32_t number,
                                                      const std::string& context);

inline constexpr std::size_t kIndexEntriesOffset = 0x1E0;
inline constexpr std::size_t kIndexEntryCapacity = kPageSize - kIndexEntriesOffset;

// Entry order: key bytes, then row pointer (page, then row), both as unsigned bytes.
bool entryLess(const IndexEntry& a, const IndexEntry& b);

}  // namespace jet
