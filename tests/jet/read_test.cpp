// Reading real Access files: catalog, definitions and every kind of stored value.
#include <gtest/gtest.h>

#include <map>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/text.h"
#include "jet/usage_map.h"
#include "support/fixtures.h"

using namespace testing_support;

namespace {

// Opening read-only means a test cannot write to a fixture that other tests share; a file that
// cannot be opened throws from here and fails the calling test.
std::unique_ptr<jet::Database> openFixture(const std::string& name) {
    return jet::Database::open(fixture(name), jet::OpenMode::ReadOnly);
}

// All rows of a table keyed by the text form of one column.
std::map<std::string, std::map<std::string, jet::Value>> rowsBy(const jet::Database& db,
                                                                 const std::u16string& table,
                                                                 const std::u16string& key) {
    // The key column must hold whole numbers or text: an ID of 3 is filed under "3". A null or any
    // other type makes std::get throw. Two rows with the same key leave only the later one, so
    // callers check the map's size before looking at values.
    std::map<std::string, std::map<std::string, jet::Value>> out;
    auto def = db.table(table);
    jet::RowCursor rows(db, def);
    while (rows.next()) {
        std::map<std::string, jet::Value> row;
        // Reading the columns through the definition means a deleted column never appears in the
        // inner map.
        for (const auto& c : def->columns) row[jet::toUtf8(c.name)] = rows.value(c);
        jet::Value k = rows.value(key);
        std::string ks = std::holds_alternative<std::int64_t>(k)
                             ? std::to_string(std::get<std::int64_t>(k))
                             : jet::toUtf8(std::get<std::u16string>(k));
        out[ks] = std::move(row);
    }
    return out;
}

}  // namespace

// The listing and the lookup follow different rules: tableNames() leaves system tables out, while
// table() finds them when asked by name.
TEST(Catalog, ListsUserTablesOnlyAndFindsAnyTableIgnoringCase) {
    REQUIRE_FIXTURES();
    struct Case {
        std::string file;
        std::vector<std::u16string> tables;
    } cases[] = {
        {"adox_jet4.mdb", {}},
        {"jackcess_template_empty2003.mdb", {}},  // MSysNavPane* are hidden system tables
        {"testV2000.mdb", {u"Table1", u"Table2", u"Table3", u"Table4"}},
        {"ucanaccess_weirdObjectNames.mdb", {u"19 MB 01 BEZAHLT ???"}},
        {"indexTestV2000.mdb", {u"Table1", u"Table2", u"Table3"}},
    };
    for (const auto& c : cases) {
        auto db = openFixture(c.file);
        // The lists are compared as vectors, so the order of the names counts as well as the names
        // themselves.
        EXPECT_EQ(db->tableNames(), c.tables) << c.file;
    }
    auto db = openFixture("testV2000.mdb");
    // The definition carries the spelling stored in the file, not the one that was asked for.
    EXPECT_EQ(db->table(u"tAbLe1")->name, u"Table1");
    // MSysObjects, the catalog itself, has its definition on page 2 in a Jet file. It is absent
    // from the lists above, yet it can still be opened by name.
    EXPECT_EQ(db->table(u"msysobjects")->page, 2u);
    try {
        db->table(u"Tema");
        FAIL() << "a missing table was found";
    } catch (const jet::Error& e) {
        // The message has to name the table, so an unrelated jet::Error does not pass for the
        // right one.
        EXPECT_NE(std::string(e.what()).find("no table named Tema"), std::string::npos);
    }
}

// A column keeps its number when a neighbour is deleted, and rows are laid out by number. Reading
// by position in the column list would shift the values that follow a gap.
TEST(TableDefinition, DeletedColumnsLeaveGapsThatRowsRespect) {
    REQUIRE_FIXTURES();
    auto db = openFixture("delColTestV2003.mdb");
    auto t = db->table(u"Table1");
    // Six numbers have been given out but four columns remain, so two of them belong to deleted
    // columns.
    EXPECT_EQ(t->maxColumns, 6);
    EXPECT_EQ(t->varColumns, 3);
    ASSERT_EQ(t->columns.size(), 4u);
    std::vector<std::uint16_t> numbers;
    for (const auto& c : t->columns) numbers.push_back(c.number);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    // Four columns numbered from 0 without a gap would end at 3, so a different last number shows
    // that the list was not renumbered.
    EXPECT_NE(numbers.back(), 3) << "column numbers should keep the gaps of deleted columns";
    auto rows = rowsBy(*db, u"Table1", u"id");
    ASSERT_EQ(rows.size(), 2u);
    // These two values come out right only if the reader steps over the slots of the deleted
    // columns.
    EXPECT_EQ(std::get<std::int64_t>(rows["3"]["id2"]), 5);
    EXPECT_EQ(std::get<std::u16string>(rows["3"]["data2"]), u"bar2");
}

TEST(TableDefinition, MultiPageDefinitionsAndIndexKinds) {
    REQUIRE_FIXTURES();
    {
        auto db = openFixture("test2V2000.mdb");
        auto t = db->table(u"MSP_PROJECTS");
        EXPECT_EQ(t->columns.size(), 74u);
        // With 74 columns the definition does not fit on one page, so the reader has to follow the
        // chain and join the pieces before parsing them.
        EXPECT_GE(t->pages.size(), 2u);
        int longValues = 0;
        for (const auto& c : t->columns)
            if (jet::isLongValue(c.type)) {
                ++longValues;
                // Pages holding long values are tracked per column, so a Memo or Ole column
                // without its map points to a misread tail of the definition.
                EXPECT_TRUE(c.lvOwnedMap.has_value()) << jet::toUtf8(c.name);
            }
        EXPECT_EQ(longValues, 10);
    }
    {
        auto db = openFixture("testV2000.mdb");
        EXPECT_EQ(db->table(u"Table2")->columns.size(), 89u);
        auto t4 = db->table(u"Table4");
        EXPECT_TRUE(t4->findColumn(u"data")->type == jet::ColumnType::Guid);
        EXPECT_TRUE(t4->findColumn(u"data")->guidAutoNumber());
    }
    {
        auto db = openFixture("indexTestV2000.mdb");
        auto t = db->table(u"Table2");
        int fks = 0, pks = 0;
        for (const auto& li : t->indexes) {
            // The flags are bools added up as 0 or 1, which makes these counts of indexes.
            fks += li.foreignKey();
            pks += li.primaryKey();
        }
        EXPECT_EQ(fks, 1);
        EXPECT_EQ(pks, 1);
    }
    {
        auto db = openFixture("testIndexPropertiesV2000.mdb");
        auto t = db->table(u"TableIgnoreNulls1");
        bool ignoreNulls = false;
        // One index with the flag is enough; the others may lack it.
        for (const auto& ri : t->realIndexes) ignoreNulls |= ri.ignoreNulls();
        EXPECT_TRUE(ignoreNulls);
    }
    {
        auto db = openFixture("jackcess_generated_multipage.mdb");
        auto t = db->table(u"Items");
        const jet::Column* dec = t->findColumn(u"dec");
        ASSERT_NE(dec, nullptr);
        EXPECT_EQ(dec->precision, 18);
        EXPECT_EQ(dec->scale, 4);
        EXPECT_TRUE(t->findColumn(u"ID")->autoNumber());
        // This is the last number handed out, not the row count: deleted rows leave the table
        // smaller than its counter.
        EXPECT_EQ(t->lastAutoNumber, 3005u);
        // The generated file keeps its owned pages in a reference map.
        EXPECT_EQ(jet::readUsageMap(db->file(), t->ownedPages).type, 1);
        EXPECT_EQ(jet::readUsageMap(db->file(), t->ownedPages).pages.size(), 146u);
    }
}

// Values are compared without tolerance, doubles included, because decoding should only
// reinterpret the stored bits.
TEST(Rows, EverySimpleTypeDecodesExactly) {
    REQUIRE_FIXTURES();
    auto db = openFixture("testV2000.mdb");
    auto rows = rowsBy(*db, u"Table1", u"A");
    ASSERT_EQ(rows.size(), 2u);
    auto& r = rows["abcdefg"];
    EXPECT_EQ(std::get<std::u16string>(r["B"]), u"hijklmnop");
    EXPECT_EQ(std::get<std::int64_t>(r["C"]), 2);          // Byte
    EXPECT_EQ(std::get<std::int64_t>(r["D"]), 222);        // Integer
    EXPECT_EQ(std::get<std::int64_t>(r["E"]), 333333333);  // Long
    EXPECT_EQ(std::get<double>(r["F"]), 444.555);
    EXPECT_EQ(jet::formatDateTime(std::get<jet::DateTime>(r["G"])), "1974-09-21T00:00:00");
    // Currency is a 64-bit count of ten-thousandths, so 35000 means 3.5.
    EXPECT_EQ(std::get<jet::Currency>(r["H"]).tenThousandths, 35000);
    EXPECT_EQ(std::get<bool>(r["I"]), true);
    EXPECT_EQ(std::get<bool>(rows["a"]["I"]), false);
}

TEST(Rows, GeneratedTableWithMovedDeletedAndLongValues) {
    REQUIRE_FIXTURES();
    auto db = openFixture("jackcess_generated_multipage.mdb");
    auto def = db->table(u"Items");
    jet::RowCursor rows(*db, def);
    std::size_t count = 0, moved = 0, chained = 0, bigBlobs = 0;
    // Home positions seen so far. A moved row has a pointer at its home and its data elsewhere;
    // listing both would show up as a repeated position or a wrong count.
    std::set<std::pair<std::uint32_t, unsigned>> ids;
    std::int64_t lastId = 0;
    bool ascendingIds = true;
    while (rows.next()) {
        ++count;
        moved += rows.moved();
        EXPECT_TRUE(ids.insert({rows.rowId().page, rows.rowId().row}).second);
        auto id = std::get<std::int64_t>(rows.value(u"ID"));
        // In this file the ids up to 3000 that divide by 7 were deleted; the few rows above 3000
        // are outside that rule.
        if (id <= 3000) {
            EXPECT_NE(id % 7, 0) << "deleted row " << id << " was listed";
        }
        ascendingIds &= id > lastId;
        lastId = id;
        jet::Value body = rows.value(u"Body"), blob = rows.value(u"Blob");
        // A null value makes get_if return a null pointer and is simply not counted. 6000 code
        // units take 12000 bytes as UTF-16, and a blob here has 9000 bytes, so blobs of that size
        // need more than one long-value page.
        if (auto* text = std::get_if<std::u16string>(&body)) chained += text->size() == 6000;
        if (auto* bytes = std::get_if<jet::Binary>(&blob)) bigBlobs += bytes->size() == 9000;
        if (id == 97) {
            // The date lies before the 1899-12-30 epoch, where the fraction is added away from
            // zero: -497.25 is 497 days back, at 06:00 of that day, not 18:00 of the day before.
            EXPECT_EQ(jet::formatDateTime(std::get<jet::DateTime>(rows.value(u"Created"))),
                      "1898-08-20T06:00:00");
            EXPECT_EQ(jet::formatDecimal(std::get<jet::Decimal>(rows.value(u"Dec"))), "-97.0097");
            EXPECT_EQ(jet::formatGuid(std::get<jet::Guid>(rows.value(u"Uid"))),
                      "{2D95CAAC-53B2-4F34-C6EC-BC9BA821DB61}");
            EXPECT_EQ(std::get<std::int64_t>(rows.value(u"Small")), -1403);
        }
    }
    // Ids run to 3005. Of the first 3000, 428 divide by 7 and are gone, which leaves 2572, and the
    // five after 3000 make 2577.
    EXPECT_EQ(count, 2577u);
    EXPECT_EQ(count, def->rowCount);
    EXPECT_EQ(moved, 89u);
    EXPECT_TRUE(ascendingIds) << "moved rows must keep their home position";
    EXPECT_GT(chained, 0u);
    EXPECT_EQ(bigBlobs, 52u);
}

// Jet stores text either as plain UTF-16 or in a compressed form that drops zero high bytes; both
// must come back as the same kind of string.
TEST(Rows, TextInBothStoredForms) {
    REQUIRE_FIXTURES();
    auto db = openFixture("testUnicodeCompV2003.mdb");
    auto rows = rowsBy(*db, u"Table", u"ID");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(std::get<std::u16string>(rows["2"]["Unicode"]), u"ääkkösiä");  // compressed
    EXPECT_EQ(std::get<std::u16string>(rows["3"]["Unicode"]), u"Мир");       // plain UTF-16
    EXPECT_EQ(std::get<std::u16string>(rows["5"]["Unicode"]), u"漢字仮名交じり文");
    // Every character from U+0001 to U+00FF in one value.
    const auto& all = std::get<std::u16string>(rows["8"]["Unicode"]);
    // The search is per character, so the order inside the value does not matter. The cast to int
    // makes a failure print the number.
    for (char16_t c = 1; c <= 0xFF; ++c)
        EXPECT_NE(all.find(c), std::u16string::npos) << "missing U+" << std::hex << int(c);
}

TEST(Rows, DeletedSlotsAreSkippedAndCountsMatchEveryUserTable) {
    REQUIRE_FIXTURES();
    for (const auto& path : jet4Fixtures()) {
        std::unique_ptr<jet::Database> db;
        try {
            // Only UnsupportedError is forgiven. A damaged or misread fixture throws something
            // else and fails the test.
            db = jet::Database::open(path, jet::OpenMode::ReadOnly);
        } catch (const jet::UnsupportedError&) {
            continue;  // password-protected fixtures
        }
        for (const auto& name : db->tableNames()) {
            auto def = db->table(name);
            jet::RowCursor rows(*db, def);
            std::uint32_t n = 0;
            while (rows.next()) {
                // The value is thrown away, but decoding it is part of the check: an exception
                // from any column fails the test.
                for (const auto& c : def->columns) (void)rows.value(c);
                ++n;
            }
            // The count kept in the definition is independent of the walk over the data pages, so
            // a deleted slot listed by mistake, or a live row missed, makes the two differ.
            EXPECT_EQ(n, def->rowCount) << path.filename() << " " << jet::toUtf8(name);
        }
    }
}
