// Appending the rows of a CSV file to a table, all or nothing.
#pragma once

#include <cstddef>
#include <functional>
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

// Runs `read` on the CSV file named `path` (UTF-8; on Windows opened by its wide name, so a
// name outside the ANSI code page opens too), or on standard input when path is null. Throws
// "PATH: cannot open" when the file cannot be opened.
std::size_t withCsvInput(const char* path, const std::function<std::size_t(std::istream&)>& read);

}  // namespace sinov
