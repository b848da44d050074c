/*
 * Adds, replaces and deletes rows inside one exclusive write, keeping index entries and the
 * table's counts in step with them. Constructing a Write locks the file and begins the write;
 * commit flushes the index pages and commits the file, while destruction without commit rolls
 * back. Adding, updating and removing each reread the table definition, refuse what cannot be
 * written and compute the index keys before they touch rows or indexes. indexPages_ and tables_
 * carry state from one change to the next within the write.
 */
#include "write.h"

#include <random>

#include "error.h"
#include "index.h"
#include "index_writer.h"
#include "row_writer.h"
#include "text.h"
#include "usage_map.h"

namespace jet {

namespace {

// Stores v lowest byte first: 0x01020304 becomes 04 03 02 01.
void put32(Page& page, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) page[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Guid randomGuid() {
    // Each thread has its own generator, seeded on first use, so calls from several threads need
    // no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    Guid g;
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t r = rng();
        for (int k = 0; k < 8; ++k)
            g.bytes[static_cast<std::size_t>(i + k)] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    // The third field is stored little-endian, so byte 7 is its high byte and formatGuid prints it
    // first in that group: 0xAB becomes 0x4B.
    g.bytes[7] = static_cast<std::uint8_t>((g.bytes[7] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10, the variant that goes with the version: 0xFF becomes 0xBF.
    g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

// True when `before` and `after` differ in a column of the index.
bool indexColumnsChange(const TableDef& def, const RealIndex& ri, const std::vector<Value>& before,
                        const std::vector<Value>& after) {
    // An index names its columns by number, while row values are held by position in def.columns,
    // so the position has to be searched for. Two nulls compare equal; a null and a value differ.
    for (const auto& ic : ri.columns)
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].number == ic.columnNumber && before[i] != after[i]) return true;
    return false;
}

// The index's values in `values`, as a message quotes them: "ali", 5.
std::string keyValues(const TableDef& def, const RealIndex& ri, const std::vector<Value>& values) {
    std::string out;
    for (const auto& ic : ri.columns)
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            if (def.columns[i].number != ic.columnNumber) continue;
            if (!out.empty()) out += ", ";
            out += std::visit(
                [](const auto& x) -> std::string {
                    using T = std::decay_t<decltype(x)>;
                    // The branches must be chosen at compile time, since a call such as
                    // std::to_string(x) does not compile for every alternative. Binary reaches the
                    // last branch and is shown by its size alone.
                    if constexpr (std::is_same_v<T, std::monostate>)
                        return "null";
                    else if constexpr (std::is_same_v<T, bool>)
                        return x ? "Yes" : "No";
                    else if constexpr (std::is_same_v<T, std::int64_t>)
                        return std::to_string(x);
                    else if constexpr (std::is_same_v<T, Currency>)
                        return formatCurrency(x);
                    else if constexpr (std::is_same_v<T, float>)
                        return formatFloat(x);
                    else if constexpr (std::is_same_v<T, double>)
                        return formatDouble(x);
                    else if constexpr (std::is_same_v<T, DateTime>)
                        return formatDateTime(x);
                    else if constexpr (std::is_same_v<T, std::u16string>)
                        return "\"" + toUtf8(x) + "\"";
                    else if constexpr (std::is_same_v<T, Guid>)
                        return formatGuid(x);
                    else if constexpr (std::is_same_v<T, Decimal>)
                        return formatDecimal(x);
                    else
                        return std::to_string(x.size()) + " bytes";
                },
                values[i]);
        }
    return out;
}

std::string indexName(const TableDef& def, const RealIndex& ri) {
    // Several named indexes may refer to one real index; the first match gives the name, and the
    // number stands in when there is none.
    for (const auto& li : def.indexes)
        if (li.realIndex == ri.number) return toUtf8(li.name);
    return std::to_string(ri.number);
}

}  // namespace

// The key of `values` in `ri`, with a message naming table, index and column when this
// engine cannot compute it.
std::optional<std::vector<std::uint8_t>> keyFor(const TableDef& def, const RealIndex& ri,
                                                const std::vector<Value>& values) {
    try {
        // An empty result is passed on as it is: callers then neither look for an entry nor add or
        // remove one.
        return indexKeyOf(def, ri, values);
    } catch (const UnsupportedKeyError& e) {
        throw Error("cannot write to table " + toUtf8(def.name) + ": its index " +
                    indexName(def, ri) + " on text column " + e.column() + ": " + e.what());
    }
}

// The lock comes first, so that what revalidate checks and what the write then reads cannot be
// changed by another holder in between. Definitions are forgotten last, so that later lookups read
// them again under the lock.
Write::Write(Database& db) : db_(db), file_(db.file()) {
    file_.lockExclusive();
    try {
        db_.revalidate();
        file_.beginWrite();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the lock has to be
        // released here.
        file_.unlock();
        throw;
    }
    db_.forgetDefinitions();
}

// Without a commit the file is rolled back, and the definitions read during the write are dropped
// because they may describe changes that no longer exist. Exceptions from reloading and unlocking
// are swallowed, since one leaving a destructor would end the program.
Write::~Write() {
    if (!done_) {
        file_.rollback();
        db_.forgetDefinitions();
        // The tables this write created are gone with it.
        if (tablesCreated_) {
            try {
                db_.reloadCatalog();
            } catch (...) {
            }
        }
    }
    if (locked_) {
        try {
            file_.unlock();
        } catch (...) {
        }
    }
}

void Write::commit() {
    if (done_) throw Error(file_.name() + ": write already finished");
    // From here on a second commit is refused.
    done_ = true;
    db_.forgetDefinitions();
    try {
        // Index changes gather in indexPages_ and must be handed to the file before it commits, or
        // the rows would be stored without their index entries.
        indexPages_.flush(file_);
        file_.commit();
        if (tablesCreated_) db_.reloadCatalog();
        db_.revalidate();
    } catch (...) {
        // Cleared before unlocking, so that the destructor does not unlock a second time.
        locked_ = false;
        file_.unlock();
        throw;
    }
    // The lock ends with the write, not with this object, so others may go on at once.
    locked_ = false;
    file_.unlock();
}

TableDef Write::fresh(const TableDef& table) {
    // Earlier steps of this write may have changed the definition's counts.
    return readTableDef(file_, table.page, table.name);
}

RowPointer Write::insert(std::u16string_view table, const std::vector<Value>& values) {
    return insert(*db_.table(table), values);
}

void Write::update(std::u16string_view table, RowPointer row, const std::vector<Value>& values) {
    update(*db_.table(table), row, values);
}

void Write::remove(std::u16string_view table, RowPointer row) {
    remove(*db_.table(table), row);
}

// Refuses a change before anything is written. With allIndexes each real index must have
// computable keys, as adding and removing a row touch them all; otherwise only indexes whose
// columns differ between before and after count. With copy set, enforced relationships do not stop
// the write.
void Write::checkWritable(const TableDef& def, bool allIndexes, const std::vector<Value>* before,
                          const std::vector<Value>* after, bool copy) {
    std::string table = toUtf8(def.name);
    for (const auto& li : def.indexes)
        if (li.foreignKey() && !copy)
            throw Error("cannot write to table " + table +
                        ": it takes part in an enforced relationship (index " + toUtf8(li.name) +
                        "), which is not supported yet");
    for (const auto& ri : def.realIndexes) {
        if (keyComputable(def, ri)) continue;
        // An update may go ahead beside an index this engine cannot compute, provided the indexed
        // values stay the same and its entry can stay as it is.
        bool changes = allIndexes;
        if (!changes && before && after)
            for (const auto& ic : ri.columns)
                for (std::size_t i = 0; i < def.columns.size(); ++i)
                    if (def.columns[i].number == ic.columnNumber && (*before)[i] != (*after)[i])
                        changes = true;
        if (!changes) continue;
        // Finds the column that makes the key impossible, so that the message can name it.
        for (const auto& ic : ri.columns) {
            const Column* c = def.columnByNumber(ic.columnNumber);
            if (!c || keyComputable(*c)) continue;
            std::string what =
                "cannot write to table " + table + ": its index " + indexName(def, ri) + " on ";
            // The exception object is built only for its explanatory text; what is thrown is an
            // Error with the table and index in front.
            if (c->type == ColumnType::Text)
                throw Error(what + "text column " + toUtf8(c->name) + ": " +
                            UnsupportedKeyError(*c).what());
            throw Error(what + typeName(c->type) + " column " + toUtf8(c->name) +
                        " is not supported yet");
        }
    }
}

// Enforces required and unique indexes for the new values. The argument self names the row being
// changed, whose own entry is no duplicate: changing "Ali" to "ali" alters the column but not the
// key. For a new row add passes page 0xFFFFFFFF, which matches no row.
void Write::checkKeys(const TableDef& def, const std::vector<Value>& values, RowPointer self,
                      const std::vector<Value>* before) {
    for (const auto& ri : def.realIndexes) {
        // A row keeps its own key in an index whose columns it does not change.
        if (before && !indexColumnsChange(def, ri, *before, values)) continue;
        // Both flags are gathered over all columns of the index, because the two tests below ask
        // different questions: required fails on one null, while the unique test is skipped only
        // if all are null.
        bool anyNull = false, allNull = true;
        for (const auto& ic : ri.columns)
            for (std::size_t i = 0; i < def.columns.size(); ++i)
                if (def.columns[i].number == ic.columnNumber) {
                    bool n = isNull(values[i]);
                    anyNull |= n;
                    allNull &= n;
                }
        if (ri.required() && anyNull)
            throw Error("cannot write to table " + toUtf8(def.name) + ": index " +
                        indexName(def, ri) + " requires a value in every one of its columns");
        // A unique index may thus hold many rows that are null throughout, but ("ali", null) is
        // still looked up.
        if (!ri.unique() || allNull || !keyComputable(def, ri)) continue;
        auto key = keyFor(def, ri, values);
        if (key && indexHasKey(file_, indexPages_, def, ri, *key, self)) {
            // Equal text keys can come from different texts, so with a text column the message
            // says "equal to" rather than claiming the same value.
            bool text = false;
            for (const auto& ic : ri.columns)
                if (const Column* c = def.columnByNumber(ic.columnNumber))
                    text |= c->type == ColumnType::Text;
            throw Error("cannot write to table " + toUtf8(def.name) + ": index " +
                        indexName(def, ri) + " allows no duplicates and already holds " +
                        (text ? "a value equal to " : "") + keyValues(def, ri, values) +
                        (text ? " (its keys ignore letter case and trailing spaces)" : ""));
        }
    }
}

// Puts the encoded row on the table's last data page or, if it does not fit there, on a new page.
// Room on earlier pages is not searched for. The page found is remembered per table for the rest
// of the write, with 0 meaning not known yet.
RowPointer Write::placeRow(const TableDef& def, const std::vector<std::uint8_t>& bytes,
                           std::uint16_t flags) {
    TableState& st = tables_[def.page];
    Page page;
    if (st.lastDataPage == 0) {
        auto pages = readUsageMap(file_, def.ownedPages).pages;
        // The map lists pages in ascending order, so walking it backwards finds the highest one
        // first. The type and owner are checked because a set bit alone does not show that the
        // page holds rows of this table.
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
            file_.read(*it, page);
            if (page[0] == kPageTypeData && le32(page.data() + 4) == def.page) {
                st.lastDataPage = *it;
                break;
            }
        }
    }
    if (st.lastDataPage != 0) {
        file_.read(st.lastDataPage, page);
        if (rowFits(page, bytes.size())) {
            unsigned row =
                appendRow(file_, st.lastDataPage, Bytes(bytes.data(), bytes.size()), flags);
            return {st.lastDataPage, static_cast<std::uint8_t>(row)};
        }
    }
    std::uint32_t fresh = allocatePage(file_);
    initDataPage(file_.modify(fresh), def.page);
    // The owned-pages map is where the search above looks, so without this bit a later write would
    // not find the page or its rows' neighbours.
    setUsageBit(file_, def.ownedPages, fresh, true);
    setUsageBit(file_, def.freeSpacePages, fresh, true);
    st.lastDataPage = fresh;
    unsigned row = appendRow(file_, fresh, Bytes(bytes.data(), bytes.size()), flags);
    return {fresh, static_cast<std::uint8_t>(row)};
}

// Writes the row count and the last AutoNumber into the definition page. The count is worked out
// from def and not from the page, so def must come from fresh: with a stale one, two inserts in
// one write would count as one.
void Write::setCounts(const TableDef& def, std::int64_t rowDelta, std::uint32_t lastAutoNumber) {
    Page& page = file_.modify(def.page);
    put32(page, 16, static_cast<std::uint32_t>(static_cast<std::int64_t>(def.rowCount) + rowDelta));
    put32(page, 20, lastAutoNumber);
}

RowPointer Write::insert(const TableDef& table, const std::vector<Value>& given) {
    return add(table, given, false);
}

// Differs from insert in that AutoNumber values are kept as given and enforced relationships do
// not block the row. Required and unique indexes are still checked.
RowPointer Write::copyRow(const TableDef& table, const std::vector<Value>& values) {
    return add(table, values, true);
}

// Only ever raises the counter; a lower or equal value leaves the page untouched.
void Write::raiseLastAutoNumber(const TableDef& table, std::uint32_t last) {
    TableDef def = fresh(table);
    if (last > def.lastAutoNumber) setCounts(def, 0, last);
}

// Shared path of insert and copyRow. Values are completed and checked first, then keys are
// computed, and only then is the row encoded, placed and indexed.
RowPointer Write::add(const TableDef& table, const std::vector<Value>& given, bool copy) {
    TableDef def = fresh(table);
    if (given.size() != def.columns.size())
        throw Error("cannot add a row to table " + toUtf8(def.name) + ": " +
                    std::to_string(given.size()) + " values for " +
                    std::to_string(def.columns.size()) + " columns");
    checkWritable(def, true, nullptr, nullptr, copy);
    std::vector<Value> values(given.size());
    // Counted in a local and stored by setCounts at the end, so a row refused on the way uses up
    // no number.
    std::uint32_t autoNumber = def.lastAutoNumber;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& c = def.columns[i];
        if ((c.autoNumber() || c.guidAutoNumber()) && !copy) {
            if (!isNull(given[i]))
                throw Error("cannot set column " + toUtf8(c.name) + " of table " +
                            toUtf8(def.name) + ": it is an AutoNumber, which the database assigns");
            if (c.guidAutoNumber()) {
                values[i] = randomGuid();
            } else {
                // The comparison is unsigned, so a stored counter with its top bit set is refused
                // as well.
                if (autoNumber >= 0x7FFFFFFFu)
                    throw Error("cannot add a row to table " + toUtf8(def.name) +
                                ": its AutoNumber has reached the largest Long Integer");
                values[i] = std::int64_t{++autoNumber};
            }
            continue;
        }
        values[i] = coerceValue(def, c, given[i]);
        // A copied number moves the counter up, so later inserts do not reuse it: with the counter
        // at 7, a copied 12 makes it 12 and a copied 3 leaves it at 7. Negative numbers and zero
        // do not count.
        if (c.autoNumber() && std::holds_alternative<std::int64_t>(values[i])) {
            auto n = static_cast<std::uint32_t>(std::get<std::int64_t>(values[i]));
            if (std::get<std::int64_t>(values[i]) > 0 && n > autoNumber) autoNumber = n;
        }
    }
    checkKeys(def, values, RowPointer{0xFFFFFFFF, 0});
    // Every key before anything is placed, so a key the engine cannot compute leaves the
    // write as it was.
    std::vector<std::optional<std::vector<std::uint8_t>>> keys;
    for (const auto& ri : def.realIndexes) keys.push_back(keyFor(def, ri, values));
    std::vector<std::uint8_t> bytes = encodeRow(file_, def, values);
    RowPointer at = placeRow(def, bytes, 0);
    // keys runs parallel to def.realIndexes, so k picks both the index and its key. Entries need
    // the row's address and therefore follow placeRow.
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k])
            insertIndexEntry(file_, indexPages_, def, def.realIndexes[k],
                             {std::move(*keys[k]), at});
    setCounts(def, +1, autoNumber);
    return at;
}

namespace {

// Where a row is found: its home slot, whose address is the row's lasting identity, and the copy
// that holds the data once the row has moved.
struct Located {
    Slot home;
    RowPointer copyAt;  // where the data lives when the row was moved
    bool moved = false;
};

Located locate(PageFile& file, const TableDef& def, RowPointer row) {
    Page page;
    file.read(row.page, page);
    // A row address comes from the caller and may be stale, so page type, owning table and slot
    // number are all checked before the slot is read.
    if (page[0] != kPageTypeData || le32(page.data() + 4) != def.page || row.row >= slotCount(page))
        throw Error(file.name() + ": table " + toUtf8(def.name) + " has no row at " + row.str());
    Located l;
    l.home = readSlot(file, page, row.page, row.row);
    // This also keeps a second remove of the same row from lowering the row count again.
    if (l.home.deleted())
        throw Error(file.name() + ": the row at " + row.str() + " of table " + toUtf8(def.name) +
                    " has been deleted");
    if (l.home.overflow()) {
        // The pointer takes four bytes, so the size is checked before it is decoded.
        if (l.home.size() < 4) file.corrupt("moved row " + row.str() + " has no forward pointer");
        l.moved = true;
        l.copyAt = RowPointer::decode(page.data() + l.home.start);
    }
    return l;
}

}  // namespace

// Replaces all values of a row while its address stays the same. The old values are read first,
// because the AutoNumber rule, the checks and the old index keys all depend on them.
void Write::update(const TableDef& table, RowPointer row, const std::vector<Value>& given) {
    TableDef def = fresh(table);
    if (given.size() != def.columns.size())
        throw Error("cannot change a row of table " + toUtf8(def.name) + ": " +
                    std::to_string(given.size()) + " values for " +
                    std::to_string(def.columns.size()) + " columns");
    Located where = locate(file_, def, row);
    std::vector<Value> before = db_.readRow(def, row);
    std::vector<Value> values(given.size());
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& c = def.columns[i];
        if (c.autoNumber() || c.guidAutoNumber()) {
            // Null here means "leave as it is"; giving the present value back is accepted too, so
            // a row that was read can be passed in again.
            if (!isNull(given[i]) && given[i] != before[i])
                throw Error("cannot change column " + toUtf8(c.name) + " of table " +
                            toUtf8(def.name) + ": it is an AutoNumber");
            values[i] = before[i];
            continue;
        }
        values[i] = coerceValue(def, c, given[i]);
    }
    checkWritable(def, false, &before, &values);
    checkKeys(def, values, row, &before);
    // The keys of the indexes whose columns change, all computed before anything is written.
    struct KeyChange {
        // Points into def.realIndexes, so def must stay alive and unchanged until the entries have
        // been written below.
        const RealIndex* index;
        std::optional<std::vector<std::uint8_t>> from, to;
    };
    std::vector<KeyChange> keyChanges;
    for (const auto& ri : def.realIndexes) {
        // An index whose keys cannot be computed can be passed over, since checkWritable has
        // already refused the update if its columns change.
        if (!keyComputable(def, ri) || !indexColumnsChange(def, ri, before, values)) continue;
        auto oldKey = keyFor(def, ri, before);
        auto newKey = keyFor(def, ri, values);
        // Differing values can still give the same key, as with text that changes only in letter
        // case; the entry then stays.
        if (oldKey != newKey) keyChanges.push_back({&ri, std::move(oldKey), std::move(newKey)});
    }

    // Long values of the old row are left where they are, unreferenced, as Access and
    // Jackcess do; compacting the file in Access reclaims them.
    std::vector<std::uint8_t> bytes = encodeRow(file_, def, values);
    // The old copy is emptied before the home page is read, so if both lie on one page its space
    // already counts as free. The row gets a new copy below only if it still does not fit at home.
    if (where.moved)
        rewriteRow(file_, where.copyAt.page, where.copyAt.row, {}, kSlotDeleted | kSlotOverflow);
    Page page;
    file_.read(row.page, page);
    // Adds up what the other rows take plus two bytes for each slot, leaving out this row's old
    // bytes because they are replaced. With three slots and other rows of 100 and 200 bytes, used
    // is 306.
    std::size_t used = 0;
    for (unsigned i = 0; i < slotCount(page); ++i)
        if (i != row.row) used += readSlot(file_, page, row.page, i).size();
    used += 2 * slotCount(page);
    if (used + bytes.size() <= kPageSize - kDataPageHeader) {
        rewriteRow(file_, row.page, row.row, Bytes(bytes.data(), bytes.size()), 0);
    } else {
        // Too big for its page: the copy goes elsewhere, marked so scans skip it, and the
        // home slot points to it, so row ids and index entries stay valid.
        RowPointer copy = placeRow(def, bytes, kSlotDeleted);
        // The row number comes first, then the page in three bytes, lowest first: row 7 on page
        // 0x012345 gives 07 45 23 01. The page number must therefore fit 24 bits.
        std::uint8_t ptr[4] = {copy.row, static_cast<std::uint8_t>(copy.page),
                               static_cast<std::uint8_t>(copy.page >> 8),
                               static_cast<std::uint8_t>(copy.page >> 16)};
        rewriteRow(file_, row.page, row.row, Bytes(ptr, 4), kSlotOverflow);
    }
    // Entries carry the home address, not that of a copy, so moving a row changes no index. A
    // missing from or to means the row had, or will have, no entry there.
    for (auto& k : keyChanges) {
        if (k.from) removeIndexEntry(file_, indexPages_, def, *k.index, {std::move(*k.from), row});
        if (k.to) insertIndexEntry(file_, indexPages_, def, *k.index, {std::move(*k.to), row});
    }
    setCounts(def, 0, def.lastAutoNumber);
}

// Takes the row out of its indexes, then empties its copy, if it has one, and its home slot. The
// slot itself remains, so the numbers of the other rows on the page do not shift.
void Write::remove(const TableDef& table, RowPointer row) {
    TableDef def = fresh(table);
    Located where = locate(file_, def, row);
    // Each index loses an entry, so all of them need computable keys, not just those an update
    // would change.
    checkWritable(def, true, nullptr, nullptr);
    std::vector<Value> before = db_.readRow(def, row);
    std::vector<std::optional<std::vector<std::uint8_t>>> keys;  // all before any change
    for (const auto& ri : def.realIndexes) keys.push_back(keyFor(def, ri, before));
    // The keys come from the stored values, so they lead to the same entries that were made when
    // the row was written.
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k])
            removeIndexEntry(file_, indexPages_, def, def.realIndexes[k],
                             {std::move(*keys[k]), row});
    // As Access does: the slot is marked deleted and emptied. Long values are left
    // unreferenced (see update).
    if (where.moved)
        rewriteRow(file_, where.copyAt.page, where.copyAt.row, {}, kSlotDeleted | kSlotOverflow);
    rewriteRow(file_, row.page, row.row, {}, kSlotDeleted | kSlotOverflow);
    // The AutoNumber counter is kept, so the number of a deleted row is not given out again.
    setCounts(def, -1, def.lastAutoNumber);
}

}  // namespace jet
