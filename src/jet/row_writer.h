// Encoding a row for storage: values checked against their columns, text in the form the
// column allows, long values placed on the column's own pages, the format's row layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page_file.h"
#include "table_def.h"
#include "value.h"

namespace jet {

inline constexpr std::size_t kMaxRowSize = 4060;
inline constexpr std::size_t kMaxInlineLongValue = 64;
inline constexpr std::size_t kMaxLongValueRow = 4076;

// Checks that `value` can be stored in `column` and returns it in the column's own type
// (a whole number for a Double column becomes a double, a Decimal is rescaled). Throws Error
// naming table and column otherwise.
Value coerceValue(const TableDef& table, const Column& column, const Value& value);

// Text as stored: Unicode-compressed when the column allows it and it is shorter, else
// UTF-16LE.
std::vector<std::uint8_t> encodeText(const std::u16string& text, bool compressible,
                                     const std::string& where);

// Builds the stored row for `values` (one per column of `table.columns`, already coerced).
// Long values that do not stay inline are written to new long-value rows within the current
// write of `file`.
std::vector<std::uint8_t> encodeRow(PageFile& file, const TableDef& table,
                                    const std::vector<Value>& values);

// Writes a long value's bytes to the column's long-value pages (within the current write)
// and returns the 12-byte header that points to them.
std::vector<std::uint8_t> writeLongValue(PageFile& file, const TableDef& table,
                                         const Column& column,
                                         const std::vector<std::uint8_t>& data);

}  // namespace jet
