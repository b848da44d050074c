// An open Jet 4 database: its header, its catalog of objects and the tables in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "create.h"
#include "header.h"
#include "page_file.h"
#include "row.h"
#include "table_def.h"

namespace jet {

// One row of MSysObjects.
struct CatalogEntry {
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    std::u16string name;
    std::int16_t type = 0;
    std::uint32_t flags = 0;

    static constexpr std::int32_t kTablesContainer = 0x0F000001;
    bool isTable() const { return (type & 0x7F) == 1; }
    bool isUserTable() const {
        return isTable() && parentId == kTablesContainer && (flags & 0x8000000A) == 0;
    }
    std::uint32_t tableDefPage() const { return static_cast<std::uint32_t>(id) & 0x00FFFFFF; }
};

class Database {
public:
    // Opens and validates the file; throws Error (with the absolute path) when it cannot be
    // opened or is not a Jet 4 database this engine reads.
    static std::unique_ptr<Database> open(const std::filesystem::path& path, OpenMode mode);

    // Writes a new Jet 4 file holding the system catalog and `tables`, and opens it for
    // reading and writing. Refuses to replace an existing file.
    static std::unique_ptr<Database> create(const std::filesystem::path& path,
                                            const std::vector<TableLayout>& tables);

    const PageFile& file() const { return *file_; }
    PageFile& file() { return *file_; }
    const Header& header() const { return header_; }
    const std::vector<CatalogEntry>& catalog() const { return catalog_; }

    // User tables (system and hidden ones left out), in catalog order.
    std::vector<std::u16string> tableNames() const;
    // Any local table by name, letter case ignored; throws Error naming the table if absent.
    std::shared_ptr<const TableDef> table(std::u16string_view name) const;
    bool hasTable(std::u16string_view name) const;

    // The values of the row at `row` (its home slot), one per column of the definition;
    // throws Error when no live row is there.
    std::vector<Value> readRow(const TableDef& table, RowPointer row) const;

    // Definitions are re-read after a write changed them.
    void forgetDefinitions() const { defs_.clear(); }
    // Re-reads the catalog (after tables were created).
    void reloadCatalog();
    // Drops what was read from the file if another process changed it since; called with
    // a lock held (ReadLock and Write do it).
    void revalidate() const;

private:
    friend void writeCompacted(const Database& source, const std::filesystem::path& target);
    Database(std::unique_ptr<PageFile> file, bool readCatalog);
    // A new file of `header` and an empty global map, open for writing, its catalog unread.
    static std::unique_ptr<Database> blank(const std::filesystem::path& path, const Page& header);
    std::shared_ptr<const TableDef> load(const CatalogEntry& entry) const;

    std::unique_ptr<PageFile> file_;
    Header header_;
    mutable std::vector<CatalogEntry> catalog_;
    mutable std::map<std::uint32_t, std::shared_ptr<const TableDef>> defs_;
    mutable std::uint64_t seenGeneration_ = 0;
    mutable std::uint64_t seenExternalGeneration_ = 0;
    bool catalogLoaded_ = false;  // not yet while the file is being created
};

// Holds a shared lock on the file for as long as it lives, so that what is read meanwhile is
// one consistent state that no writer changes half-way. Catalog and definitions read before
// another process changed the file are dropped on entry.
class ReadLock {
public:
    explicit ReadLock(const Database& db);
    ~ReadLock();
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    const Database& db_;
};

// Walks a table's rows in the order the file holds them: data pages in page order, slots
// in slot order. A row that was moved keeps its place (its home slot) and its row id.
class RowCursor {
public:
    RowCursor(const Database& db, std::shared_ptr<const TableDef> table);
    // Walks only `pages` (a part of pagesOf(), in its order), so parts of one table can be
    // read by separate threads: reading shares nothing mutable while no write is in progress.
    RowCursor(const Database& db, std::shared_ptr<const TableDef> table,
              std::vector<std::uint32_t> pages);
    // The pages a cursor over the whole table visits, in order.
    static std::vector<std::uint32_t> pagesOf(const Database& db, const TableDef& table);
    RowCursor(const RowCursor&) = delete;  // holds a pointer into itself
    RowCursor& operator=(const RowCursor&) = delete;

    // Advances to the next live row; false at the end.
    bool next();

    const TableDef& table() const { return *table_; }
    RowPointer rowId() const { return rowId_; }
    const RowView& row() const { return row_; }
    Value value(const Column& column) const { return row_.value(column); }
    Value value(std::u16string_view column) const;
    // True when the current row was moved and is read from its overflow copy.
    bool moved() const { return moved_; }

private:
    void loadPage();

    const PageFile& file_;
    std::shared_ptr<const TableDef> table_;
    std::vector<std::uint32_t> pages_;
    std::size_t pageIndex_ = 0;
    unsigned slot_ = 0;
    Page page_{};
    Page overflow_{};
    // Consecutive data pages are read ahead together: pages_[runFirst_ .. runFirst_+runCount_).
    std::vector<Page> run_;         // contiguous, so read in one call
    const Page* current_ = &page_;  // the page being walked: page_ or one of run_
    std::size_t runFirst_ = 0;
    std::size_t runCount_ = 0;
    std::uint64_t runGeneration_ = 0;
    bool pageLoaded_ = false;
    RowPointer rowId_;
    RowView row_;
    bool moved_ = false;
};

}  // namespace jet
