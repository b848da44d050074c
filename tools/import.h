// Appending the rows of a CSV file to a table, all or nothing.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "jet/database.h"
#include "jet/value.h"

namespace sinov {

// Reads a header naming the columns, then one row per record, and appends them all in one
// write. The first bad value refuses the whole file (message with line and column) and
// nothing is written. Returns the number of rows added.
std::size_t importCsv(jet::Database& db, const std::u16string& table, std::istream& in);

// Parses one CSV field's text as a value for `column` (the forms `sinov-db export` writes).
jet::Value parseField(const jet::Column& column, const std::string& text, bool quoted);

}  // namespace sinov
