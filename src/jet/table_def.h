// A table's definition (TDEF pages, type 0x02): columns, real and logical indexes, and the
// usage maps that list its data and long-value pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_page.h"
#include "page_file.h"

namespace jet {

enum class ColumnType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
    Attachment = 0x11,  // only in MSysAccessObjects; read as binary
};

// Readable name of a type ("Long Integer"), or "type 0xNN" for an unknown code.
std::string typeName(ColumnType t);
bool isLongValue(ColumnType t);

struct Column {
    std::u16string name;
    ColumnType type{};
    std::uint16_t number = 0;       // bit in the null mask; gaps where columns were deleted
    std::uint16_t varIndex = 0;     // slot in the row's variable-offset table
    std::uint16_t fixedOffset = 0;  // offset in the row's fixed area
    std::uint16_t length = 0;       // bytes (text: 2 per character)
    std::uint8_t flags = 0;
    std::uint8_t extraFlags = 0;
    std::uint8_t precision = 0;  // Numeric only
    std::uint8_t scale = 0;      // Numeric only
    std::uint16_t sortLcid = 0;  // Text and Memo only
    std::uint8_t sortVersion = 0;
    std::optional<RowPointer> lvOwnedMap;  // Memo and OLE: pages holding its long values
    std::optional<RowPointer> lvFreeMap;

    bool fixed() const { return flags & 0x01; }
    bool autoNumber() const { return flags & 0x04; }
    bool guidAutoNumber() const { return flags & 0x40; }
    bool hyperlink() const { return flags & 0x80; }
    bool compressible() const { return extraFlags & 0x01; }
};

struct IndexColumn {
    std::uint16_t columnNumber = 0;
    bool ascending = true;
};

struct RealIndex {
    unsigned number = 0;
    std::vector<IndexColumn> columns;
    RowPointer usageMap;
    std::uint32_t rootPage = 0;
    std::uint8_t flags = 0;
    std::uint32_t uniqueEntryCount = 0;

    bool unique() const { return flags & 0x01; }
    bool ignoreNulls() const { return flags & 0x02; }
    bool required() const { return flags & 0x08; }
};

struct LogicalIndex {
    std::u16string name;
    std::uint32_t number = 0;
    std::uint32_t realIndex = 0;
    std::uint8_t kind = 0;  // 1 primary key, 2 foreign key, 0 other
    std::uint8_t relatedSide = 0;
    std::int32_t relatedIndex = -1;
    std::uint32_t relatedTablePage = 0;
    bool cascadeUpdates = false;
    bool cascadeDeletes = false;
    bool cascadeNull = false;
    std::uint8_t relationBytes[2] = {0x04, 0x04};  // as stored; the cascade flags for a foreign key

    bool primaryKey() const { return kind == 1; }
    bool foreignKey() const { return kind == 2; }
};

struct TableDef {
    std::u16string name;
    std::uint32_t page = 0;            // first TDEF page; also the table's id in the catalog
    std::vector<std::uint32_t> pages;  // all TDEF pages, first included
    std::uint32_t rowCount = 0;
    std::uint32_t lastAutoNumber = 0;
    std::uint8_t tableType = 0;  // 'N' user, 'S' system
    std::uint16_t maxColumns = 0;
    std::uint16_t varColumns = 0;  // variable slots per row, deleted ones included
    RowPointer ownedPages;
    RowPointer freeSpacePages;
    std::vector<Column> columns;  // in column-number order
    std::vector<RealIndex> realIndexes;
    std::vector<LogicalIndex> indexes;

    const Column* findColumn(std::u16string_view name) const;  // case-insensitive
    const Column* columnByNumber(std::uint16_t number) const;
};

// Reads the definition starting at `page`, following continuation pages.
TableDef readTableDef(const PageFile& file, std::uint32_t page, std::u16string name);

}  // namespace jet
