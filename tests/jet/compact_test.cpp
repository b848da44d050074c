// Compaction: the file written anew holds every table, row, query and AutoNumber counter of
// the old one, without the pages that replaced and deleted values left behind, and takes the
// old one's place only when whole; while another program has the file open it is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app_schema.h"
#include "data/own_tables.h"
#include "jet/compact.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "jet/text.h"
#include "jet/write.h"
#include "support/fixtures.h"
#include "support/long_values.h"

using namespace testing_support;

namespace {

using Rows = std::vector<std::vector<jet::Value>>;

// What a reader sees of the file: the user tables' rows in order, the saved queries and the
// relationships, the catalog's objects (ids aside: a table's id is its place) and each
// table's AutoNumber counter.
std::map<std::string, Rows> contents(const std::filesystem::path& file) {
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    jet::ReadLock lock(*db);
    std::map<std::string, Rows> out;
    auto names = db->tableNames();
    for (const char16_t* system : {u"MSysQueries", u"MSysRelationships"})
        if (db->hasTable(system)) names.push_back(system);
    for (const auto& name : names) {
        auto def = db->table(name);
        Rows& rows = out[jet::toUtf8(name)];
        rows.push_back({std::int64_t{def->lastAutoNumber}});
        for (jet::RowCursor c(*db, def); c.next();) {
            rows.emplace_back();
            for (const auto& col : def->columns) rows.back().push_back(c.value(col));
        }
    }
    Rows& catalog = out["(catalog)"];
    for (const auto& e : db->catalog())
        catalog.push_back({e.name, std::int64_t{e.type}, std::int64_t{e.parentId},
                           std::int64_t{e.flags}});
    return out;
}

std::uint64_t sizeOf(const std::filesystem::path& p) {
    return std::filesystem::file_size(p);
}

std::filesystem::path unfinishedCopy(const std::filesystem::path& p) {
    auto copy = p;
    copy += ".compacting";
    return copy;
}

// sinov's database with questions whose pictures were replaced again and again, and a
// question deleted with its pictures: pages nothing refers to any more.
std::filesystem::path usedDatabase(const TempDir& dir) {
    auto file = dir / "sinf.mdb";
    auto tables = sinov::applicationTables();
    const auto& own = data::ownTableLayouts();
    tables.insert(tables.end(), own.begin(), own.end());
    auto db = jet::Database::create(file, tables);
    {
        jet::Write w(*db);
        for (int q = 1; q <= 6; ++q) {
            w.insert(u"Mytable", {{}, jet::fromUtf8("Savol " + std::to_string(q) + " — савол"),
                                  u"A", u"B", u"C", u"D", u"A", u"Geometriya"});
            for (const char* part : {"question", "a"})
                w.insert(u"sinov_pictures",
                         {std::int64_t{q}, jet::fromUtf8(part), u"png", std::int64_t{800},
                          std::int64_t{600}, bytesOf(150000, static_cast<std::uint32_t>(q))});
        }
        w.commit();
    }
    for (std::uint32_t round = 1; round <= 4; ++round) {
        jet::Write w(*db);
        auto def = db->table(u"sinov_pictures");
        std::vector<std::pair<jet::RowPointer, std::vector<jet::Value>>> rows;
        for (jet::RowCursor c(*db, def); c.next();) {
            std::vector<jet::Value> v;
            for (const auto& col : def->columns) v.push_back(c.value(col));
            v[5] = bytesOf(150000 + round, round * 100);
            rows.emplace_back(c.rowId(), v);
        }
        for (const auto& [at, v] : rows) w.update(*def, at, v);
        w.commit();
    }
    {
        // The last question goes with its pictures, as the administrator deletes one.
        jet::Write w(*db);
        for (const char16_t* table : {u"Mytable", u"sinov_pictures"}) {
            auto def = db->table(table);
            std::vector<jet::RowPointer> doomed;
            for (jet::RowCursor c(*db, def); c.next();)
                if (c.value(def->columns[0]) == jet::Value(std::int64_t{6})) doomed.push_back(c.rowId());
            for (auto at : doomed) w.remove(*def, at);
        }
        w.commit();
    }
    return file;
}

}  // namespace

TEST(Compact, GivesBackWhatReplacedPicturesLeftAndKeepsEveryRowAndCounter) {
    TempDir dir;
    auto file = usedDatabase(dir);
    auto before = contents(file);
    std::uint64_t grown = sizeOf(file);

    jet::CompactResult r = jet::compactFile(file);
    EXPECT_EQ(std::uint64_t{r.pagesBefore} * jet::kPageSize, grown);
    EXPECT_EQ(std::uint64_t{r.pagesAfter} * jet::kPageSize, sizeOf(file));
    // Ten live pictures of 150 KB, where fifty were written: about a fifth remains.
    EXPECT_LT(sizeOf(file), grown / 3);
    EXPECT_GT(sizeOf(file), 10u * 150000);
    EXPECT_EQ(contents(file), before);
    EXPECT_FALSE(std::filesystem::exists(unfinishedCopy(file)));

    // The deleted question's number is not given again, as before compaction.
    auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
    jet::Write w(*db);
    jet::RowPointer at =
        w.insert(u"Mytable", {{}, u"Yangi", u"A", u"B", u"C", u"D", u"A", u"Geometriya"});
    w.commit();
    auto def = db->table(u"Mytable");
    EXPECT_EQ(db->readRow(*def, at)[0], jet::Value(std::int64_t{7}));
}

#ifndef _WIN32
TEST(Compact, TheFileKeepsWhoMayUseIt) {
    TempDir dir;
    auto file = usedDatabase(dir);
    // A classroom's shared file: the group writes it too, others do not even read it.
    const auto shared = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                        std::filesystem::perms::group_read | std::filesystem::perms::group_write;
    std::filesystem::permissions(file, shared);
    jet::compactFile(file);
    EXPECT_EQ(std::filesystem::status(file).permissions(), shared);
}
#endif

TEST(Compact, RealAccessFilesKeepTheirTablesQueriesAndCatalog) {
    auto fixtures = jet4Fixtures();
    if (fixtures.empty()) GTEST_SKIP() << "fixtures folder absent";
    TempDir dir;
    std::size_t compacted = 0;
    for (const auto& source : fixtures) {
        SCOPED_TRACE(source.filename().string());
        auto file = dir / source.filename().string();
        std::filesystem::copy_file(source, file);
        std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::map<std::string, Rows> before;
        try {
            before = contents(file);
        } catch (const jet::UnsupportedError&) {
            continue;  // a file the engine does not open (a password) is not compacted either
        }
        jet::CompactResult r = jet::compactFile(file);
        EXPECT_LE(r.pagesAfter, r.pagesBefore);
        EXPECT_EQ(contents(file), before);
        ++compacted;
    }
    EXPECT_GE(compacted, 15u);
}

TEST(Compact, WhatAStoppedCompactionLeftIsClearedFirst) {
    TempDir dir;
    auto file = usedDatabase(dir);
    auto before = contents(file);
    // The copy and the journal of its last write, as a compaction killed in that write
    // leaves them: the journal's first page is the file's own, so it would be taken for the
    // new copy's.
    auto copy = unfinishedCopy(file);
    writeFile(copy, std::vector<unsigned char>(3 * jet::kPageSize, 0xAB));
    jet::Page first, junk;
    {
        jet::PageFile f(file, jet::OpenMode::ReadOnly);
        f.readFromFile(0, first);
    }
    junk.fill(0xCD);
    jet::journal::write(jet::journal::pathFor(std::filesystem::absolute(copy).string()), first, 3,
                        {{2, junk}}, false);

    jet::compactFile(file);
    EXPECT_EQ(contents(file), before);
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST(Compact, RefusedWhileAnotherProgramHasTheFileOpen) {
    TempDir dir;
    auto file = usedDatabase(dir);
    auto bytes = readFile(file);
    {
        auto reader = jet::Database::open(file, jet::OpenMode::ReadOnly);
        try {
            jet::compactFile(file);
            FAIL() << "compacted while open";
        } catch (const jet::Error& e) {
            EXPECT_NE(std::string(e.what()).find("is open in another program; close it there first"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_FALSE(std::filesystem::exists(unfinishedCopy(file)));

    // And while it is being compacted, nobody else opens it.
    jet::PageFile alone(file, jet::OpenMode::Exclusive);
    EXPECT_THROW(jet::Database::open(file, jet::OpenMode::ReadOnly), jet::Error);
}

TEST(Compact, ACopyThatCannotBeMadeLeavesTheFileAsItWas) {
    TempDir dir;
    auto file = dir / "tartib.mdb";
    {
        jet::TableLayout t{u"Sozlar", {{u"soz", jet::ColumnType::Text, 50}}, {}};
        t.indexes.push_back({u"soz", {{u"soz"}}, false, false, false});
        auto db = jet::Database::create(file, {t});
        jet::Write w(*db);
        w.insert(u"Sozlar", {jet::Value(std::u16string(u"olma"))});
        w.commit();
    }
    {
        // The column's sort order becomes Uzbek (Latin), whose keys this engine does not
        // compute, so its index cannot be written again.
        auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
        auto def = db->table(u"Sozlar");
        jet::Page page;
        db->file().read(def->page, page);
        const std::uint8_t descriptor[] = {0x0A, 0x59, 0x06, 0x00, 0x00, 0x00, 0x00};
        auto at = std::search(page.begin(), page.end(), std::begin(descriptor), std::end(descriptor));
        ASSERT_NE(at, page.end());
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(def->page * jet::kPageSize) + (at - page.begin()) + 11);
        f.put(0x43).put(0x04);
    }
    auto bytes = readFile(file);
    try {
        jet::compactFile(file);
        FAIL() << "compacted a table whose index cannot be written";
    } catch (const jet::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Uzbek (Latin)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_FALSE(std::filesystem::exists(unfinishedCopy(file)));
}
