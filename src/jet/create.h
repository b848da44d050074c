// Describing tables for a new database file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table_def.h"

namespace jet {

struct ColumnLayout {
    std::u16string name;
    ColumnType type = ColumnType::Text;
    std::uint16_t length = 255;   // Text: characters (1..255); Binary: bytes (1..255)
    bool autoNumber = false;      // Long Integer filled by the engine
    std::uint8_t precision = 18;  // Decimal
    std::uint8_t scale = 0;       // Decimal
};

struct IndexColumnLayout {
    std::u16string column;
    bool ascending = true;
};

struct IndexLayout {
    std::u16string name;
    std::vector<IndexColumnLayout> columns;
    bool primaryKey = false;  // implies unique and required
    bool unique = false;
    bool ignoreNulls = false;
};

struct TableLayout {
    std::u16string name;
    std::vector<ColumnLayout> columns;
    std::vector<IndexLayout> indexes;
};

}  // namespace jet
