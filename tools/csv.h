// RFC 4180 CSV reading: records of fields, each field knowing whether it was quoted (an
// empty quoted field is empty text, an empty unquoted one is no value).
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace sinov {

struct CsvField {
    std::string text;
    bool quoted = false;
};

class CsvReader {
public:
    explicit CsvReader(std::istream& in) : in_(in) {}
    // The next record, or nullopt at the end. Throws std::runtime_error with the line number
    // on malformed input (a stray quote, an unterminated quoted field).
    std::optional<std::vector<CsvField>> next();
    // Line on which the last record returned started (1-based).
    std::size_t line() const { return recordLine_; }

private:
    std::istream& in_;
    std::size_t line_ = 1;
    std::size_t recordLine_ = 0;
};

}  // namespace sinov
