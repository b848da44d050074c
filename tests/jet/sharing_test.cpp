// One file shared by several processes: writers that take turns without losing or repeating
// a row, readers that only ever see whole writes, and a writer that gives up with a plain
// message when another holds the file too long.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string_view>

#include "app_schema.h"
#include "jet/database.h"
#include "jet/journal.h"
#include "jet/write.h"
#include "sharing_support.h"
#include "support/fixtures.h"
#include "writer_rows.h"

using namespace testing_support;

namespace {

// Scans never exceed this many, so the test ends even if a child hangs on.
constexpr int kMaxScans = 200000;

TEST(Sharing, FourWritersAndAScannerAgreeOnEveryRow) {
    constexpr std::uint32_t kWriters = 4, kRowsEach = 250;
    TempDir dir;
    auto file = dir / "database.mdb";
    std::size_t before;
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        sinov::addDemoContent(*db);
        before = db->table(u"Mytable")->rowCount;
    }
    std::vector<std::unique_ptr<sharing::Child>> writers;
    for (std::uint32_t k = 1; k <= kWriters; ++k) {
        writers.push_back(std::make_unique<sharing::Child>(std::vector<std::string>{
            "count", file.string(), std::to_string(k), std::to_string(kRowsEach)}));
    }
    for (auto& w : writers) ASSERT_EQ(w->report(), 0u) << "a writer did not start";
    for (auto& w : writers) w->release();

    // The fifth process is this one: it reads the table whole, again and again, under a
    // shared lock. Each writer commits its rows one by one in order, so a consistent state
    // holds, for every writer, exactly its rows 0 .. n-1 for some n.
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    std::size_t lastCount = before;
    int scans = 0, partial = 0;
    auto anyRunning = [&] {
        bool any = false;
        for (auto& w : writers) any |= w->running();
        return any;
    };
    for (; scans < kMaxScans && anyRunning() && !HasFailure(); ++scans) {
        jet::ReadLock lock(*db);
        auto def = db->table(u"Mytable");
        std::map<std::uint32_t, std::set<std::uint32_t>> seen;
        std::set<std::int64_t> ids;
        std::size_t count = 0, demo = 0;
        for (jet::RowCursor c(*db, def); c.next(); ++count) {
            ASSERT_TRUE(ids.insert(std::get<std::int64_t>(c.value(u"id"))).second)
                << "scan " << scans << ": AutoNumber repeated at " << c.rowId().str();
            auto row = writer_rows::rowAt(c);
            if (c.value(u"tema") != jet::Value{u"sharing"}) {
                ++demo;
                continue;
            }
            auto tag = writer_rows::parse(*def, row);
            ASSERT_TRUE(tag) << "scan " << scans << ": torn row at " << c.rowId().str();
            ASSERT_TRUE(seen[tag->writer].insert(tag->seq).second)
                << "scan " << scans << ": row repeated";
        }
        ASSERT_EQ(def->rowCount, count)
            << "scan " << scans << ": the count disagrees with the rows";
        ASSERT_EQ(demo, before) << "scan " << scans;
        for (const auto& [writer, seqs] : seen)
            ASSERT_EQ(*seqs.rbegin() + 1, seqs.size())
                << "scan " << scans << ": writer " << writer << " has a gap before its last row";
        ASSERT_GE(count, lastCount) << "scan " << scans << ": rows went missing";
        lastCount = count;
        partial += count > before && count < before + kWriters * kRowsEach;
    }
    for (auto& w : writers) {
        int st = w->wait();
        EXPECT_EQ(st, 0) << "a writer failed: " << sharing::describeStatus(st);
    }
    std::printf("%d scans, %d of them while rows were being added\n", scans, partial);

    auto rw = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
    auto problems = sharing::checkDatabase(*rw);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    jet::ReadLock lock(*rw);
    auto def = rw->table(u"Mytable");
    std::map<std::uint32_t, std::set<std::uint32_t>> rows;
    std::set<std::int64_t> ids;
    for (jet::RowCursor c(*rw, def); c.next();) {
        ids.insert(std::get<std::int64_t>(c.value(u"id")));
        if (auto tag = writer_rows::parse(*def, writer_rows::rowAt(c)))
            rows[tag->writer].insert(tag->seq);
    }
    EXPECT_EQ(def->rowCount, before + kWriters * kRowsEach);
    EXPECT_EQ(ids.size(), before + kWriters * kRowsEach) << "AutoNumbers are not all distinct";
    for (std::uint32_t k = 1; k <= kWriters; ++k)
        EXPECT_EQ(rows[k].size(), kRowsEach) << "writer " << k;
    if (sharing::mdbtoolsPresent()) {
        EXPECT_EQ(sharing::mdbExportRows(file, "Mytable"), before + kWriters * kRowsEach);
    }
}

// The records table after the flip writer's write `g`: rows 0 .. base+g-1, every one with
// degree g and the text for g. Returns g, failing the test on any other state.
std::uint32_t flipState(const jet::Database& db, std::size_t base, const std::string& who) {
    jet::ReadLock lock(db);
    auto def = db.table(u"records");
    std::vector<std::vector<jet::Value>> rows;
    for (jet::RowCursor c(db, def); c.next();) rows.push_back(writer_rows::rowAt(c));
    EXPECT_EQ(def->rowCount, rows.size()) << who << ": the count disagrees with the rows";
    if (rows.empty()) {
        ADD_FAILURE() << who << ": no rows";
        return 0;
    }
    std::size_t degree = 0, userId = 0;
    for (std::size_t i = 0; i < def->columns.size(); ++i) {
        if (def->columns[i].name == u"degree") degree = i;
        if (def->columns[i].name == u"user_id") userId = i;
    }
    auto g = static_cast<std::uint32_t>(std::get<std::int64_t>(rows[0][degree]));
    EXPECT_EQ(rows.size(), base + g) << who << ": rows of write " << g;
    std::set<std::int64_t> ids;
    for (const auto& r : rows) {
        auto id = std::get<std::int64_t>(r[userId]);
        ids.insert(id);
        EXPECT_EQ(r, writer_rows::flipValues(*def, g, id)) << who << ": a row not of write " << g;
    }
    EXPECT_EQ(ids.size(), rows.size()) << who;
    return g;
}

// Opened read-only as a program started meanwhile would be, but waiting as long as a writer
// needs: opening itself waits the default time, so a busy file is tried again.
std::unique_ptr<jet::Database> openPatiently(const std::filesystem::path& file) {
    for (int tries = 1;; ++tries) {
        try {
            auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
            db->file().setLockTimeout(std::chrono::minutes(2));
            return db;
        } catch (const jet::Error& e) {
            if (tries == 24 || std::string_view(e.what()).find("is busy") == std::string_view::npos)
                throw;
        }
    }
}

TEST(Sharing, ReadOnlyOpenersSeeOneWholeStateAtATime) {
    constexpr std::uint32_t kBase = 80, kWrites = 120;
    TempDir dir;
    auto file = dir / "database.mdb";
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        jet::Write w(*db);
        auto def = db->table(u"records");
        for (std::int64_t i = 0; i < kBase; ++i)
            w.insert(*def, writer_rows::flipValues(*def, 0, i));
        w.commit();
    }
    sharing::Child writer({"flip", file.string(), std::to_string(kWrites)});
    ASSERT_EQ(writer.report(), 0u) << "the writer did not start";
    // One reader stays open across the writes (its cached definitions must follow them);
    // the other is opened afresh for every read, as a program started meanwhile would be.
    // What is asked is what a reader sees, not how long it waits: on a loaded machine (a
    // sanitizer build among other builds) one write has been seen to take over the default
    // five seconds (openPatiently).
    auto kept = openPatiently(file);
    std::uint32_t keptLast = 0, freshLast = 0;
    writer.release();
    for (int scans = 0; scans < kMaxScans && writer.running() && !HasFailure(); ++scans) {
        std::uint32_t g = flipState(*kept, kBase, "reader kept open");
        EXPECT_GE(g, keptLast);
        keptLast = g;
        auto fresh = openPatiently(file);
        g = flipState(*fresh, kBase, "reader opened afresh");
        EXPECT_GE(g, freshLast);
        freshLast = g;
    }
    int st = writer.wait();
    EXPECT_EQ(st, 0) << "the writer failed: " << sharing::describeStatus(st);
    EXPECT_EQ(flipState(*kept, kBase, "reader kept open"), kWrites);
    auto rw = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
    auto problems = sharing::checkDatabase(*rw);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// Another connection holds the write lock: in this process (a second open of the file) or in
// another process. Whoever waits for it gives up after its timeout with the plain message,
// writes nothing, and gets the file once the holder lets go.
TEST(Sharing, WaitingForTheWriteLockEndsWithAPlainMessage) {
    enum class Holder { ThisProcess, OtherProcess };
    enum class Waiter { Writer, Reader };
    for (Holder holder : {Holder::ThisProcess, Holder::OtherProcess}) {
        for (Waiter waiter : {Waiter::Writer, Waiter::Reader}) {
            SCOPED_TRACE(
                std::string(holder == Holder::ThisProcess ? "this process" : "other process") +
                " holds, " + (waiter == Waiter::Writer ? "writer" : "reader") + " waits");
            TempDir dir;
            auto file = dir / "database.mdb";
            jet::Database::create(file, sinov::applicationTables());
            auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
            db->file().setLockTimeout(std::chrono::milliseconds(50));
            auto bytes = readFile(file);

            std::unique_ptr<jet::Database> other;
            std::unique_ptr<jet::Write> held;
            std::unique_ptr<sharing::Child> child;
            if (holder == Holder::ThisProcess) {
                other = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
                held = std::make_unique<jet::Write>(*other);
                held->insert(u"records",
                             {std::int64_t{1}, std::u16string(u"held"), std::int64_t{1}});
            } else {
                child = std::make_unique<sharing::Child>(
                    std::vector<std::string>{"hold", file.string()});
                ASSERT_EQ(child->report(), 1u) << "the holder did not start";
            }

            std::string expected = std::filesystem::absolute(file).lexically_normal().string() +
                                   " is busy: another program is writing it";
            try {
                if (waiter == Waiter::Writer) {
                    jet::Write w(*db);
                    w.insert(u"records",
                             {std::int64_t{2}, std::u16string(u"waited"), std::int64_t{2}});
                    w.commit();
                } else {
                    jet::ReadLock lock(*db);
                }
                ADD_FAILURE() << "got the lock another connection holds";
            } catch (const jet::Error& e) {
                EXPECT_EQ(e.what(), expected);
            }
            EXPECT_EQ(readFile(file), bytes) << "the file changed";
            EXPECT_FALSE(std::filesystem::exists(jet::journal::pathFor(file.string())));

            held.reset();
            if (child) {
                child->release();
                EXPECT_TRUE(child->exitedCleanly());
            }
            {
                jet::Write w(*db);
                w.insert(u"records", {std::int64_t{3}, std::u16string(u"after"), std::int64_t{3}});
                w.commit();
            }
            jet::ReadLock lock(*db);
            EXPECT_EQ(db->table(u"records")->rowCount, 1u)
                << "only the write made after the holder let go";
        }
    }
}

}  // namespace
