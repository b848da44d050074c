/*
 * Rewrites a database into a file beside it, compares the two and then puts the copy in the
 * original's place. compactFile holds the source open exclusively while writeCompacted,
 * checkCompacted and the replacement run in that order, and a failure in them removes the copy.
 * Writing takes two passes: the table definitions, which yield maps from old pages and ids to new
 * ones, then the rows, whose catalog ids are translated through a map. Tables are taken in the
 * order of tablesOf throughout, so the check can pair them by position.
 */
#include "compact.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "error.h"
#include "index.h"
#include "journal.h"
#include "os_file.h"
#include "text.h"
#include "usage_map.h"
#include "write.h"

namespace jet {

namespace {

// A write's changed pages stay in memory until it commits; a copy is written in pieces of
// about this many pages (32 MB), since nobody else sees it before it is checked.
constexpr std::size_t kPagesPerWrite = 8192;

// The local tables of the catalog by the place of their definitions, so the catalog's own
// (page 2) comes first and takes page 2 again.
std::vector<CatalogEntry> tablesOf(const Database& db) {
    std::vector<CatalogEntry> tables;
    for (const auto& e : db.catalog())
        if (e.isTable()) tables.push_back(e);
    std::sort(tables.begin(), tables.end(), [](const CatalogEntry& a, const CatalogEntry& b) {
        return a.tableDefPage() < b.tableDefPage();
    });
    // After the sort, tables that share a page are neighbours, so one pass finds them. The page is
    // the key of the maps built while copying, where a second table on it would be lost.
    for (std::size_t i = 1; i < tables.size(); ++i)
        if (tables[i].tableDefPage() == tables[i - 1].tableDefPage())
            throw CorruptError(db.file().name() + ": tables " + toUtf8(tables[i - 1].name) + " and " +
                               toUtf8(tables[i].name) + " share the definition at page " +
                               std::to_string(tables[i].tableDefPage()));
    // writeCompacted looks the catalog up under page 2, so a source without it there is refused
    // before the target is created.
    if (tables.empty() || tables.front().tableDefPage() != 2)
        throw CorruptError(db.file().name() + ": the catalog is not the table at page 2");
    return tables;
}

// Keeps the top byte of the id and replaces the low three with the page: id 0x01000050 moved to
// page 0x20 becomes 0x01000020. The page has to fit in 24 bits, or it would spill into the top
// byte.
std::int32_t movedId(std::int32_t id, std::uint32_t page) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(id) & 0xFF000000u) | page);
}

// The column of a system table that holds catalog ids (the catalog's own, the permissions'),
// or -1.
int idColumn(const TableDef& t) {
    const Column* c = nullptr;
    // The type is tested along with the name, so an ordinary table that happens to have one of
    // these names keeps its values unchanged.
    if (t.tableType == 'S' && equalsIgnoreCase(t.name, u"MSysObjects"))
        c = t.findColumn(u"Id");
    else if (t.tableType == 'S' && equalsIgnoreCase(t.name, u"MSysACEs"))
        c = t.findColumn(u"ObjectId");
    if (!c || c->type != ColumnType::Long) return -1;
    // The position is wanted rather than the column itself, because a row's values are held in a
    // vector in the order of the columns.
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (&t.columns[i] == c) return static_cast<int>(i);
    return -1;
}

void remapId(std::vector<Value>& values, int column, const std::map<std::int32_t, std::int32_t>& ids) {
    if (column < 0) return;
    // A null, or a value held as another type, is not a 64-bit integer here and stays as it is.
    auto* v = std::get_if<std::int64_t>(&values[static_cast<std::size_t>(column)]);
    if (!v) return;
    auto it = ids.find(static_cast<std::int32_t>(*v));
    // The map holds only the ids of local tables, so ids of other catalog entries pass through
    // unchanged.
    if (it != ids.end()) *v = it->second;
}

// Equal as stored: floating-point values by their bits, so a stored NaN equals itself.
bool sameValue(const Value& a, const Value& b) {
    // Comparing bits also tells 0.0 from -0.0, which == takes as equal. If `b` holds another type,
    // the pointer is null and the values differ.
    if (auto* x = std::get_if<double>(&a)) {
        auto* y = std::get_if<double>(&b);
        return y && std::memcmp(x, y, sizeof *x) == 0;
    }
    if (auto* x = std::get_if<float>(&a)) {
        auto* y = std::get_if<float>(&b);
        return y && std::memcmp(x, y, sizeof *x) == 0;
    }
    if (auto* x = std::get_if<DateTime>(&a)) {
        auto* y = std::get_if<DateTime>(&b);
        return y && std::memcmp(&x->days, &y->days, sizeof x->days) == 0;
    }
    return a == b;
}

// For the long-value map only its presence is compared, since its place may change in the copy.
bool sameColumn(const Column& a, const Column& b) {
    return a.name == b.name && a.type == b.type && a.number == b.number &&
           a.varIndex == b.varIndex && a.fixedOffset == b.fixedOffset && a.length == b.length &&
           a.flags == b.flags && a.extraFlags == b.extraFlags && a.precision == b.precision &&
           a.scale == b.scale && a.sortLcid == b.sortLcid && a.sortVersion == b.sortVersion &&
           a.lvOwnedMap.has_value() == b.lvOwnedMap.has_value();
}

bool sameRealIndex(const RealIndex& a, const RealIndex& b) {
    // The sizes are compared first, so the loop can use one position in both lists.
    if (a.columns.size() != b.columns.size() || a.flags != b.flags) return false;
    for (std::size_t i = 0; i < a.columns.size(); ++i)
        if (a.columns[i].columnNumber != b.columns[i].columnNumber ||
            a.columns[i].ascending != b.columns[i].ascending)
            return false;
    return true;
}

bool sameLogicalIndex(const LogicalIndex& a, const LogicalIndex& b,
                      const std::map<std::uint32_t, std::uint32_t>& pages) {
    // The source's page is translated to the related table's new place before the comparison. A
    // page that is not in the map, such as 0 for an index without a related table, is compared as
    // it stands.
    std::uint32_t related = a.relatedTablePage;
    if (auto it = pages.find(related); it != pages.end()) related = it->second;
    return a.name == b.name && a.number == b.number && a.realIndex == b.realIndex &&
           a.kind == b.kind && a.relatedSide == b.relatedSide &&
           a.relatedIndex == b.relatedIndex && related == b.relatedTablePage &&
           a.relationBytes[0] == b.relationBytes[0] && a.relationBytes[1] == b.relationBytes[1];
}

}  // namespace

void writeCompacted(const Database& source, const std::filesystem::path& target) {
    const std::string name = os::utf8(target);
    std::vector<CatalogEntry> tables = tablesOf(source);
    ReadLock sourceLock(source);

    Page header;
    source.file().readFromFile(0, header);
    std::unique_ptr<Database> copy = Database::blank(target, header);
    copy->header_ = source.header();
    // Nobody opens the copy before it is complete; only its last write waits for the disk.
    copy->file().setSync(false);

    // Every table first, empty, so that foreign keys can name their tables' new places.
    std::map<std::uint32_t, TableDef> made;  // by the source's definition page
    std::map<std::uint32_t, std::uint32_t> pages;
    std::map<std::int32_t, std::int32_t> ids;
    {
        Write w(*copy);
        for (const auto& e : tables) {
            auto def = source.table(e.name);
            TableDef t = w.copyTable(*def);
            // The new page is known only once copyTable has run. `pages` later corrects the
            // relations between tables, and `ids` the rows that name tables by id.
            pages[def->page] = t.page;
            ids[e.id] = movedId(e.id, t.page);
            made.emplace(def->page, std::move(t));
        }
        // The catalog sorts first and is made first in the blank file, so it should land on page
        // 2; tablesOf would refuse the copy otherwise.
        if (made.at(2).page != 2)
            throw Error(name + ": internal error: the catalog is not on page 2");
        // This needs a loop of its own, as an index may relate to a table made after its own, and
        // only now does `pages` hold them all. Definitions without relations are already right and
        // are not written again.
        for (auto& [from, t] : made) {
            bool related = false;
            for (auto& li : t.indexes) {
                if (li.relatedTablePage == 0) continue;
                auto it = pages.find(li.relatedTablePage);
                if (it == pages.end())
                    throw CorruptError(source.file().name() + ": table " + toUtf8(t.name) +
                                       ": index " + toUtf8(li.name) +
                                       " relates to a table at page " +
                                       std::to_string(li.relatedTablePage) + ", which is none");
                li.relatedTablePage = it->second;
                related = true;
            }
            if (related) w.rewriteDefinition(t);
        }
        w.commit();
    }

    // Held by pointer so that one write can end and the next begin in the middle of a table.
    auto w = std::make_unique<Write>(*copy);
    for (const auto& e : tables) {
        auto def = source.table(e.name);
        const TableDef& to = made.at(def->page);
        int ids_at = idColumn(*def);
        RowCursor cursor(source, def);
        std::vector<Value> values(def->columns.size());
        while (cursor.next()) {
            for (std::size_t i = 0; i < def->columns.size(); ++i)
                values[i] = cursor.value(def->columns[i]);
            // Without this the catalog and permission rows of the copy would still name tables by
            // their old places.
            remapId(values, ids_at, ids);
            w->copyRow(to, values);
            // The test follows a whole row, so no row is split between two writes. The new Write
            // is constructed before the old one is destroyed, which is why the old one is
            // committed first.
            if (copy->file().changedPageCount() >= kPagesPerWrite) {
                w->commit();
                w = std::make_unique<Write>(*copy);
            }
        }
        // The rows alone do not show the counter: if it stands at 10 and rows 8 to 10 were
        // deleted, the highest number copied is 7, and numbers already used would be given out
        // again.
        w->raiseLastAutoNumber(to, def->lastAutoNumber);
    }
    // Has to come before the commit, as afterwards no write would be left to wait for the disk.
    copy->file().setSync(true);
    w->commit();
}

void checkCompacted(const Database& source, const Database& copy) {
    ReadLock a(source), b(copy);
    // Each call throws, so the code after it may rely on what was just compared; that is why sizes
    // are tested before the loops that index both sides.
    auto differ = [&](const std::string& what) {
        throw Error(copy.file().name() + ": the compacted copy differs from " +
                    source.file().name() + ": " + what);
    };
    std::vector<CatalogEntry> from = tablesOf(source), to = tablesOf(copy);
    if (from.size() != to.size()) differ("it has " + std::to_string(to.size()) + " tables, not " +
                                         std::to_string(from.size()));
    std::map<std::uint32_t, std::uint32_t> pages;
    std::map<std::int32_t, std::int32_t> ids;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i].name != to[i].name) differ("table " + toUtf8(to[i].name) + " in place of " +
                                               toUtf8(from[i].name));
        // These maps are built anew from the two files, so the check does not lean on the ones
        // used in writing.
        pages[from[i].tableDefPage()] = to[i].tableDefPage();
        ids[from[i].id] = to[i].id;
    }
    for (std::size_t i = 0; i < from.size(); ++i) {
        auto s = source.table(from[i].name);
        auto c = copy.table(to[i].name);
        const std::string table = "table " + toUtf8(s->name);
        if (s->tableType != c->tableType || s->maxColumns != c->maxColumns ||
            s->varColumns != c->varColumns || s->columns.size() != c->columns.size() ||
            s->realIndexes.size() != c->realIndexes.size() ||
            s->indexes.size() != c->indexes.size())
            differ(table + ": its definition");
        for (std::size_t k = 0; k < s->columns.size(); ++k)
            if (!sameColumn(s->columns[k], c->columns[k]))
                differ(table + ": column " + toUtf8(s->columns[k].name));
        for (std::size_t k = 0; k < s->realIndexes.size(); ++k)
            if (!sameRealIndex(s->realIndexes[k], c->realIndexes[k]))
                differ(table + ": index " + std::to_string(k));
        for (std::size_t k = 0; k < s->indexes.size(); ++k)
            if (!sameLogicalIndex(s->indexes[k], c->indexes[k], pages))
                differ(table + ": index " + toUtf8(s->indexes[k].name));
        // A counter that is further on merely skips numbers, so only one that is behind counts as
        // a difference.
        if (c->lastAutoNumber < s->lastAutoNumber) differ(table + ": its AutoNumber counter");

        int ids_at = idColumn(*s);
        RowCursor one(source, s), two(copy, c);
        std::vector<Value> values(s->columns.size());
        std::size_t row = 0;
        for (;; ++row) {
            // Both cursors move once in each round, so they must end in the same one. With five
            // rows in the source and four in the copy, the fifth round finds `more` true and the
            // copy at its end, hence "fewer". Rows are paired by order, so the same rows in
            // another order also differ.
            bool more = one.next();
            if (more != two.next())
                differ(table + ": it has " + (more ? "fewer" : "more") + " rows");
            if (!more) break;
            for (std::size_t k = 0; k < s->columns.size(); ++k)
                values[k] = one.value(s->columns[k]);
            // The copy already holds the new ids, so the source's are translated before the two
            // are compared.
            remapId(values, ids_at, ids);
            for (std::size_t k = 0; k < s->columns.size(); ++k)
                if (!sameValue(values[k], two.value(c->columns[k])))
                    differ(table + ", row " + std::to_string(row + 1) + ": column " +
                           toUtf8(s->columns[k].name));
        }
        // By now `row` is the number of rows matched, and the stored count is held against it
        // except in system tables.
        if (c->tableType != 'S' && c->rowCount != row)
            differ(table + ": its definition counts " + std::to_string(c->rowCount) + " rows");
        // Equal rows do not show that the indexes lead to them, so the indexes are checked
        // separately, and the first problem found ends the check.
        for (const auto& problem : verifyIndexes(copy, c))
            differ(table + ": " + problem);
    }
}

CompactResult compactFile(const std::filesystem::path& path) {
    auto source = Database::open(path, OpenMode::Exclusive);
    // Refused before anything beside the file is removed or written.
    if (!source->file().journalNote().empty())
        throw Error(source->file().name() + ": not compacted, as " +
                    source->file().journalNote());
    std::filesystem::path target = path;
    target += ".compacting";
    // A copy left by a compaction that was stopped is of no use (this file was not replaced),
    // and its journal would be rolled back into the new copy, which has the same first page.
    const std::filesystem::path copyJournal = os::fromUtf8(
        journal::pathFor(os::utf8(std::filesystem::absolute(target).lexically_normal())));
    for (const auto& stale : {target, copyJournal})
        if (!os::remove(stale))
            throw Error(os::utf8(stale) + ": cannot remove what a stopped compaction left: " +
                        os::lastError());
    CompactResult result;
    // Taken now, while the file still has its old pages.
    result.pagesBefore = source->file().pageCount();
    try {
        writeCompacted(*source, target);
        {
            // Opened anew, so what is checked is the copy as it reads back from its file. The
            // block ends before the replacement, so this opening is closed by then.
            auto copy = Database::open(target, OpenMode::ReadOnly);
            checkCompacted(*source, *copy);
            result.pagesAfter = copy->file().pageCount();
            ReadLock lock(*copy);
            for (const auto& e : copy->catalog()) {
                if (!e.isTable()) continue;
                ++result.tables;
                result.rows += copy->table(e.name)->rowCount;
            }
        }
        // Done while the original still has its name, so a failure here leaves it in place.
        if (!os::copyAccess(path, target))
            throw Error(os::utf8(target) + ": cannot give it the rights of " +
                        source->file().name() + ": " + os::lastError());
        source->file().replaceWith(target);
    } catch (...) {
        // Leaving the try block has already closed the copy. The result of the removal is not
        // looked at, so the caller gets the error that stopped the compaction.
        os::remove(target);
        throw;
    }
    return result;
}

}  // namespace jet
