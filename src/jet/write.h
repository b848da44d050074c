// Changing rows. One Write groups any number of inserts, updates and deletes; its page
// changes reach the file together at commit(), and nothing does if it is abandoned.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "database.h"
#include "index_writer.h"

namespace jet {

class Write {
public:
    explicit Write(Database& db);
    ~Write();  // abandons the write unless committed
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;

    // Adds a row. `values` has one entry per column of the table's definition, in its
    // column order; null leaves a column without a value. AutoNumber columns are filled
    // by the engine and must be left null. Returns where the row lives.
    RowPointer insert(std::u16string_view table, const std::vector<Value>& values);
    RowPointer insert(const TableDef& table, const std::vector<Value>& values);

    // Replaces the values of the row whose home is `row` (AutoNumber values stay).
    void update(std::u16string_view table, RowPointer row, const std::vector<Value>& values);
    void update(const TableDef& table, RowPointer row, const std::vector<Value>& values);

    // Deletes the row whose home is `row`.
    void remove(std::u16string_view table, RowPointer row);
    void remove(const TableDef& table, RowPointer row);

    // Creates a table: its definition, usage maps and empty index trees, and its rows in
    // the catalog. `system` makes it a system table as the engine's own are.
    TableDef createTable(const TableLayout& design, bool system = false);

    // Copying a whole file (compaction). copyTable defines an empty table with the columns and
    // indexes of `source`, another file's, on pages of this file, and adds no catalog row;
    // its foreign keys still name the source's tables until rewriteDefinition is given the
    // definition with theirs here. copyRow adds a row as another file holds it: AutoNumber
    // values are kept as given and enforced relationships are not checked (the source keeps
    // them). raiseLastAutoNumber makes the next AutoNumber follow at least `last`.
    TableDef copyTable(const TableDef& source);
    void rewriteDefinition(TableDef& table);
    RowPointer copyRow(const TableDef& table, const std::vector<Value>& values);
    void raiseLastAutoNumber(const TableDef& table, std::uint32_t last);

    void commit();

private:
    struct TableState {
        std::uint32_t lastDataPage = 0;
    };

    TableDef fresh(const TableDef& table);
    TableDef defineTable(const TableLayout& design, bool system);
    RowPointer add(const TableDef& table, const std::vector<Value>& given, bool copy);
    std::uint32_t newIndexRoot(std::uint32_t owner);
    // Writes `t`'s definition to t.page and its continuation pages (t.pages), allocating
    // more when it grew, and returns it as read back.
    TableDef writeDefinition(TableDef t);
    RowPointer newMapRow(std::uint32_t page);
    std::uint32_t mapPage_ = 0;
    bool tablesCreated_ = false;
    friend class Database;
    void checkWritable(const TableDef& def, bool allIndexes, const std::vector<Value>* before,
                       const std::vector<Value>* after, bool copy = false);
    void checkKeys(const TableDef& def, const std::vector<Value>& values, RowPointer self,
                   const std::vector<Value>* before = nullptr);
    RowPointer placeRow(const TableDef& def, const std::vector<std::uint8_t>& bytes,
                        std::uint16_t flags);
    void setCounts(const TableDef& def, std::int64_t rowDelta, std::uint32_t lastAutoNumber);

    Database& db_;
    PageFile& file_;
    bool done_ = false;
    bool locked_ = true;
    std::map<std::uint32_t, TableState> tables_;
    IndexPages indexPages_;
};

}  // namespace jet
