// Describing tables for a new database file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table_def.h"

namespace jet {

struct ColumnSpec {
    std::u16string name;
    ColumnType type = ColumnType::Text;
    std::uint16_t length = 255;   // Text: characters (1..255); Binary: bytes (1..255)
    bool autoNumber = false;      // Long Integer filled by the engine
    std::uint8_t precision = 18;  // Decimal
    std::uint8_t scale = 0;       // Decimal
};

struct IndexColumnSpec {
    std::u16string column;
    bool ascending = true;
};

struct IndexSpec {
    std::u16string name;
    std::vector<IndexColumnSpec> columns;
    bool primaryKey = false;  // implies unique and required
    bool unique = false;
    bool ignoreNulls = false;
};

struct TableSpec {
    std::u16string name;
    std::vector<ColumnSpec> columns;
    std::vector<IndexSpec> indexes;
};

}  // namespace jet
