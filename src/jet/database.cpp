/*
 * Opens a database file, keeps its catalog and a cache of table definitions in memory, and reads
 * rows either singly by pointer or by walking a table's pages. Opening reads the header, then the
 * catalog, which is itself read with a RowCursor. A lookup by name goes from the catalog entry to
 * load(), which answers from the cache or reads the definition from its page. What is cached is
 * tied to the file's two generation counters: ReadLock takes the shared lock first and then has
 * revalidate() drop what is stale. A caller therefore takes the lock before asking for a table,
 * and holds it while reading rows.
 */
#include "database.h"

#include <cstring>

#include "error.h"
#include "text.h"
#include "usage_map.h"

namespace jet {

namespace {

constexpr std::uint32_t kCatalogPage = 2;
// Bounds the chain of forward pointers in readRow() and RowCursor::next(), so that pointers
// forming a loop end in an error. Eight hops are followed; a ninth is refused.
constexpr int kMaxOverflowHops = 8;

// A null or a value of another type counts as 0, so a catalog row without a usable Type is not
// taken for a table.
std::int64_t asInt(const Value& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    return 0;
}

}  // namespace

// The constructor is private, so std::make_unique could not call it.
std::unique_ptr<Database> Database::open(const std::filesystem::path& path, OpenMode mode) {
    return std::unique_ptr<Database>(new Database(std::make_unique<PageFile>(path, mode), true));
}

Database::Database(std::unique_ptr<PageFile> file, bool readCatalog) : file_(std::move(file)) {
    // A file being created has no catalog yet; create() fills in the header itself.
    if (!readCatalog) return;
    // This first read refuses an unsupported file before a lock is taken. The second one, under
    // the lock, makes the header agree with the catalog read right after it.
    header_ = readHeader(*file_);
    file_->lockShared();
    try {
        header_ = readHeader(*file_);
        reloadCatalog();
    } catch (...) {
        // No ReadLock owns this lock, so it has to be released by hand before the exception
        // leaves.
        file_->unlock();
        throw;
    }
    file_->unlock();
    // Noting both counters lets the next revalidate() keep what was just loaded as long as they
    // have not moved.
    seenGeneration_ = file_->generation();
    seenExternalGeneration_ = file_->externalGeneration();
}

// Works in two steps. A moved generation() drops the definitions; the catalog is re-read only if
// externalGeneration() moved as well. If generation goes from 5 to 6 and the external counter
// stays, the catalog is kept. Callers holding a shared_ptr to a dropped definition keep a valid
// object.
void Database::revalidate() const {
    if (file_->generation() == seenGeneration_) return;
    seenGeneration_ = file_->generation();
    defs_.clear();
    if (file_->externalGeneration() == seenExternalGeneration_) return;
    seenExternalGeneration_ = file_->externalGeneration();
    if (catalogLoaded_) const_cast<Database*>(this)->reloadCatalog();
}

ReadLock::ReadLock(const Database& db) : db_(db) {
    const_cast<PageFile&>(db_.file()).lockShared();
    try {
        db_.revalidate();
    } catch (...) {
        // A destructor does not run for an object whose constructor threw, so the lock would
        // otherwise stay held.
        const_cast<PageFile&>(db_.file()).unlock();
        throw;
    }
}

ReadLock::~ReadLock() {
    try {
        const_cast<PageFile&>(db_.file()).unlock();
    } catch (...) {
        // Releasing a lock cannot meaningfully fail; the descriptor's close releases it too.
    }
}

// The definition of MSysObjects comes straight from its fixed page, because the catalog that would
// normally locate it is what is being built. The cursor is handed that definition and needs no
// catalog entry.
void Database::reloadCatalog() {
    catalog_.clear();
    defs_.clear();
    catalogLoaded_ = true;
    auto msys =
        std::make_shared<const TableDef>(readTableDef(*file_, kCatalogPage, u"MSysObjects"));
    // These pointers lead into `msys`, which must outlive the loop that uses them.
    const Column* id = msys->findColumn(u"Id");
    const Column* parent = msys->findColumn(u"ParentId");
    const Column* name = msys->findColumn(u"Name");
    const Column* type = msys->findColumn(u"Type");
    const Column* flags = msys->findColumn(u"Flags");
    if (!id || !parent || !name || !type || !flags)
        file_->corrupt("the system catalog (MSysObjects) lacks one of its columns");
    RowCursor rows(*this, msys);
    while (rows.next()) {
        CatalogEntry e;
        e.id = static_cast<std::int32_t>(asInt(rows.value(*id)));
        e.parentId = static_cast<std::int32_t>(asInt(rows.value(*parent)));
        Value n = rows.value(*name);
        if (auto s = std::get_if<std::u16string>(&n)) e.name = *s;
        e.type = static_cast<std::int16_t>(asInt(rows.value(*type)));
        e.flags = static_cast<std::uint32_t>(asInt(rows.value(*flags)));
        catalog_.push_back(std::move(e));
    }
    // Saves load() a second read when MSysObjects itself is asked for.
    defs_[kCatalogPage] = msys;
}

std::vector<std::u16string> Database::tableNames() const {
    std::vector<std::u16string> out;
    for (const auto& e : catalog_)
        if (e.isUserTable()) out.push_back(e.name);
    return out;
}

// Flags are not looked at, so system and hidden tables are found here although tableNames() omits
// them.
bool Database::hasTable(std::u16string_view name) const {
    for (const auto& e : catalog_)
        if (e.isTable() && e.parentId == CatalogEntry::kTablesContainer &&
            equalsIgnoreCase(e.name, name))
            return true;
    return false;
}

// With duplicate names the first entry in catalog order wins.
std::shared_ptr<const TableDef> Database::table(std::u16string_view name) const {
    for (const auto& e : catalog_)
        if (e.isTable() && e.parentId == CatalogEntry::kTablesContainer &&
            equalsIgnoreCase(e.name, name))
            return load(e);
    throw Error(file_->name() + ": no table named " + toUtf8(name));
}

std::shared_ptr<const TableDef> Database::load(const CatalogEntry& e) const {
    auto it = defs_.find(e.tableDefPage());
    // The name must match too, since a page may now hold another table's definition. The
    // comparison can be exact because `e.name` is the catalog's own spelling, not the caller's.
    if (it != defs_.end() && it->second->name == e.name) return it->second;
    auto def = std::make_shared<const TableDef>(readTableDef(*file_, e.tableDefPage(), e.name));
    defs_[e.tableDefPage()] = def;
    return def;
}

// Tells a stale pointer from a damaged file: the first gives a plain Error saying the row is gone,
// the second a CorruptError.
std::vector<Value> Database::readRow(const TableDef& table, RowPointer row) const {
    auto missing = [&] {
        return Error(file_->name() + ": table " + toUtf8(table.name) + " has no row at " +
                     row.str() + " (deleted or moved by another program)");
    };
    Page page;
    file_->read(row.page, page);
    // Checking the row number here keeps a stale one from reaching readSlot(), which would report
    // it as corruption.
    if (page[0] != kPageTypeData || le32(page.data() + 4) != table.page ||
        row.row >= slotCount(page))
        throw missing();
    Slot s = readSlot(*file_, page, row.page, row.row);
    if (s.deleted()) throw missing();
    RowPointer at = row;
    for (int hop = 0; s.overflow(); ++hop) {
        if (hop >= kMaxOverflowHops || s.size() < 4)
            file_->corrupt("moved row " + row.str() + " cannot be followed");
        // Decoded before the read below overwrites `page`. Slot bytes 05 2C 01 00 mean row 5 of
        // page 300.
        at = RowPointer::decode(page.data() + s.start);
        file_->read(at.page, page);
        if (page[0] != kPageTypeData)
            file_->corrupt("moved row " + row.str() + " points to a page that is not a data page");
        s = readSlot(*file_, page, at.page, at.row);
        // A copy ends the chain even if its slot is flagged deleted; whether the row exists was
        // settled at its home slot.
        if (!s.overflow() || s.deleted()) break;
    }
    // By now `page` is the one holding the row's bytes, while the view still gets the home
    // pointer.
    RowView view(*file_, table, Bytes(page.data() + s.start, s.size()), row);
    std::vector<Value> out;
    out.reserve(table.columns.size());
    for (const auto& c : table.columns) out.push_back(view.value(c));
    return out;
}

RowCursor::RowCursor(const Database& db, std::shared_ptr<const TableDef> table)
    : file_(db.file()), table_(std::move(table)) {
    // The list is fixed here, so pages the table gains later are not visited.
    pages_ = pagesOf(db, *table_);
}

RowCursor::RowCursor(const Database& db, std::shared_ptr<const TableDef> table,
                     std::vector<std::uint32_t> pages)
    : file_(db.file()), table_(std::move(table)), pages_(std::move(pages)) {}

std::vector<std::uint32_t> RowCursor::pagesOf(const Database& db, const TableDef& table) {
    return readUsageMap(db.file(), table.ownedPages).pages;
}

Value RowCursor::value(std::u16string_view column) const {
    const Column* c = table_->findColumn(column);
    if (!c)
        throw Error(file_.name() + ": table " + toUtf8(table_->name) + " has no column " +
                    toUtf8(column));
    // The name is looked up at each call; a loop over many rows does better to find the Column
    // once and use the other overload.
    return row_.value(*c);
}

// Points current_ at page pages_[pageIndex_], which next() has checked to exist. With pages 10,
// 11, 12, 20, the first call reads 10 to 12 in one go, the next two are served from run_, and 20
// is read alone into page_.
void RowCursor::loadPage() {
    static constexpr std::size_t kMaxRun = 32;
    // Read-ahead is dropped by any write since, ours or another process's.
    if (file_.writing() || file_.generation() != runGeneration_) runCount_ = 0;
    // With runCount_ at 0 this holds for any index, which is how a dropped run forces a fresh
    // read.
    if (pageIndex_ < runFirst_ || pageIndex_ >= runFirst_ + runCount_) {
        // Only pages inside the file join a run, so a bad page number fails where it is met.
        std::uint32_t first = pages_[pageIndex_];
        std::size_t n = 1;
        if (!file_.writing() && first < file_.pageCount())
            while (n < kMaxRun && pageIndex_ + n < pages_.size() &&
                   pages_[pageIndex_ + n] == first + n && first + n < file_.pageCount())
                ++n;
        if (n == 1) {
            runCount_ = 0;
            file_.read(first, page_);
            current_ = &page_;
            return;
        }
        // Resizing can move the pages and leave current_ dangling until it is set again at the
        // end.
        run_.resize(n);
        file_.readRun(first, static_cast<std::uint32_t>(n), run_.front().data());
        runFirst_ = pageIndex_;
        runCount_ = n;
        runGeneration_ = file_.generation();
    }
    current_ = &run_[pageIndex_ - runFirst_];
}

// Resumes from pageIndex_, slot_ and pageLoaded_, and keeps returning false once the pages are
// used up.
bool RowCursor::next() {
    for (;;) {
        if (!pageLoaded_) {
            if (pageIndex_ >= pages_.size()) return false;
            loadPage();
            slot_ = 0;
            pageLoaded_ = true;
            // Pages listed in the map that are not this table's data pages are not read,
            // as other readers do.
            if ((*current_)[0] != kPageTypeData || le32(current_->data() + 4) != table_->page) {
                pageLoaded_ = false;
                ++pageIndex_;
                continue;
            }
        }
        std::uint32_t pageNo = pages_[pageIndex_];
        if (slot_ >= slotCount(*current_)) {
            pageLoaded_ = false;
            ++pageIndex_;
            continue;
        }
        // Advanced before the slot is examined, so that skipping it or returning it both continue
        // with the following one.
        unsigned row = slot_++;
        Slot s = readSlot(file_, *current_, pageNo, row);
        if (s.deleted()) continue;
        const RowPointer here{pageNo, static_cast<std::uint8_t>(row)};
        rowId_ = here;
        moved_ = false;
        if (!s.overflow()) {
            row_.reset(file_, *table_, Bytes(current_->data() + s.start, s.size()), here);
            return true;
        }
        // A moved row: its home slot holds a pointer to the copy, possibly through more hops.
        if (s.size() < 4) file_.corrupt("moved row " + rowId_.str() + " has no forward pointer");
        // Copies go into overflow_, leaving the walked page intact for the next call.
        RowPointer to = RowPointer::decode(current_->data() + s.start);
        for (int hop = 0;; ++hop) {
            if (hop >= kMaxOverflowHops)
                file_.corrupt("moved row " + rowId_.str() + " forwards too many times");
            file_.read(to.page, overflow_);
            if (overflow_[0] != kPageTypeData)
                file_.corrupt("moved row " + rowId_.str() + " points to page " +
                              std::to_string(to.page) + ", which is not a data page");
            Slot t = readSlot(file_, overflow_, to.page, to.row);
            // A copy flagged deleted is still the row's content. The walk skips such a slot on its
            // own page, so the row is returned once, through its home slot.
            bool forwardsAgain = t.overflow() && !t.deleted();
            if (forwardsAgain) {
                if (t.size() < 4)
                    file_.corrupt("moved row " + to.str() + " has no forward pointer");
                to = RowPointer::decode(overflow_.data() + t.start);
                continue;
            }
            row_.reset(file_, *table_, Bytes(overflow_.data() + t.start, t.size()), rowId_);
            moved_ = true;
            return true;
        }
    }
}

}  // namespace jet
