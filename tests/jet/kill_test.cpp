// A writer killed at random instants, over and over: after every kill the file opens (rolling
// back what the journal says), read-only as well as for writing, checks clean at once, holds
// every write whose commit had returned, and holds each write whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "app_schema.h"
#include "jet/database.h"
#include "jet/journal.h"
#include "jet/write.h"
#include "sharing_support.h"
#include "support/fixtures.h"
#include "writer_rows.h"

using namespace testing_support;

namespace {

struct Content {
    std::uint32_t rows = 0;    // rows with seq 0 .. rows-1, no gaps, no repeats
    std::uint32_t writes = 0;  // writes 0 .. writes-1, each with all of its rows
};

// Reads the appended rows and proves they are whole writes in order; fails the test otherwise.
Content readContent(const jet::Database& db) {
    jet::ReadLock lock(db);
    auto def = db.table(u"Mytable");
    std::vector<writer_rows::Tag> tags;
    std::set<std::int64_t> ids;
    const jet::Column* id = def->findColumn(u"id");
    for (jet::RowCursor c(db, def); c.next();) {
        auto tag = writer_rows::parse(*def, writer_rows::rowAt(c));
        EXPECT_TRUE(tag) << "torn row at " << c.rowId().str();
        if (tag) tags.push_back(*tag);
        EXPECT_TRUE(ids.insert(std::get<std::int64_t>(c.value(*id))).second)
            << "AutoNumber repeated at " << c.rowId().str();
    }
    EXPECT_EQ(def->rowCount, tags.size()) << "row count in the table definition";
    std::sort(tags.begin(), tags.end(), [](const auto& x, const auto& y) { return x.seq < y.seq; });
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> writes;  // rows, expected
    for (std::uint32_t i = 0; i < tags.size(); ++i) {
        if (tags[i].seq != i) {
            ADD_FAILURE() << "row " << i << " missing or repeated";
            break;
        }
        auto& w = writes[tags[i].write];
        ++w.first;
        w.second = tags[i].rowsInWrite;
    }
    std::uint32_t expectWrite = 0;
    for (const auto& [write, counts] : writes) {
        EXPECT_EQ(write, expectWrite++) << "a whole write is missing";
        EXPECT_EQ(counts.first, counts.second) << "write " << write << " is partly in the file";
    }
    return {static_cast<std::uint32_t>(tags.size()), expectWrite};
}

jet::journal::State journalState(const std::filesystem::path& file) {
    jet::Page page0{};
    std::ifstream(file, std::ios::binary)
        .read(reinterpret_cast<char*>(page0.data()), jet::kPageSize);
    return jet::journal::inspect(jet::journal::pathFor(file.string()), page0).state;
}

// Runs `sinov-db check` on `file`; its exit status, and its output in `out`.
int runCheck(const std::filesystem::path& file, std::string& out) {
    std::string cmd = std::string("'") + SINOV_DB + "' check '" + file.string() + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Kill, WritesSurviveWholeOrNotAtAll) {
    constexpr int kRounds = 200;
    constexpr int kRoundsPerFile = 25;  // a fresh file now and then keeps the checks quick
    constexpr int kSyncEvery = 5;       // the other rounds run without fsync, which is faster
    TempDir dir;
    bool mdbtools = sharing::mdbtoolsPresent();
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::map<jet::journal::State, int> leftBehind;
    std::uint32_t rows = 0, writes = 0;
    using Clock = std::chrono::steady_clock;
    using Micros = std::chrono::duration<double, std::micro>;
    double writeTime[2] = {2000, 10000};  // µs per write without and with fsync, as seen

    std::filesystem::path file;
    Content now;
    // What every file must pass once its writers are done: the next writer removes a journal
    // that never became valid, the tool finds it clean, and mdbtools reads all its rows.
    auto finish = [&] {
        {
            auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
            jet::Write w(*db);
            w.commit();
        }
        EXPECT_EQ(journalState(file), jet::journal::State::Absent);
        std::string cmd =
            std::string("'") + SINOV_DB + "' check '" + file.string() + "' >/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "sinov-db check " << file;
        if (mdbtools) {
            EXPECT_EQ(sharing::mdbExportRows(file, "Mytable"), now.rows) << "mdb-export " << file;
        }
        rows += now.rows;
        writes += now.writes;
    };

    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % kRoundsPerFile == 0) {
            if (round > 0) finish();
            file = dir / ("database" + std::to_string(round / kRoundsPerFile) + ".mdb");
            jet::Database::create(file, sinov::applicationTables());
            now = {};
        }
        bool sync = round % kSyncEvery == kSyncEvery - 1;
        sharing::Child child({"append", file.string(), sync ? "1" : "0", std::to_string(rng()),
                              std::to_string(now.rows), std::to_string(now.writes)});
        ASSERT_EQ(child.report(), now.rows) << "the writer did not start";
        // Any instant of the write loop, inside a write, its journal or its commit: after
        // none or one returned write, a random part of about two writes' time. That time is
        // learnt as the rounds go, so the kills spread over the writes on slow builds too.
        std::uint32_t returned = now.rows;
        auto start = Clock::now();
        int waitFor = std::uniform_int_distribution<int>(0, 1)(rng);
        for (int i = 0; i < waitFor; ++i) {
            auto r = child.report();
            ASSERT_TRUE(r) << "the writer stopped";
            returned = *r;
        }
        double& perWrite = writeTime[sync];
        if (waitFor > 0)
            perWrite = 0.7 * perWrite + 0.3 * Micros(Clock::now() - start).count() / waitFor;
        ::usleep(
            std::uniform_int_distribution<unsigned>(0, static_cast<unsigned>(2 * perWrite))(rng));
        child.kill();
        int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status))
            << "the writer ended by itself: " << sharing::describeStatus(status);
        while (auto r = child.report()) returned = *r;

        const jet::journal::State found = journalState(file);
        ++leftBehind[found];
        const bool hot = found == jet::journal::State::Hot;
        // The first to open the file after the kill is a reader, now and then the tool's check
        // (a process of its own, so fewer), else a read-only connection: either rolls a hot
        // journal back itself and reads whole writes.
        if (round % 4 == 0) {
            std::string out;
            const int status = runCheck(file, out);
            EXPECT_EQ(status, 0) << "sinov-db check right after the kill:\n" << out;
            EXPECT_EQ(out.find("an interrupted write was rolled back first") != std::string::npos,
                      hot)
                << out;
        } else {
            try {
                auto reader = jet::Database::open(file, jet::OpenMode::ReadOnly);
                Content c = readContent(*reader);
                EXPECT_GE(c.rows, returned) << "a write that had returned is lost";
                EXPECT_EQ(reader->file().rollbacks(), hot ? 1 : 0);
            } catch (const std::exception& e) {
                FAIL() << "a read-only opening right after the kill: " << e.what();
            }
        }
        EXPECT_NE(journalState(file), jet::journal::State::Hot)
            << "the reader left a journal that must be rolled back";
        try {
            auto db = jet::Database::open(file, jet::OpenMode::ReadWriteShared);
            auto after = journalState(file);
            EXPECT_TRUE(after == jet::journal::State::Absent ||
                        after == jet::journal::State::Unfinished)
                << "a journal that must be rolled back is still there";
            Content c = readContent(*db);
            EXPECT_GE(c.rows, returned) << "a write that had returned is lost";
            EXPECT_GE(c.rows, now.rows);
            auto problems = sharing::checkDatabase(*db);
            EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
            now = c;
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    if (!HasFailure()) finish();
    std::printf(
        "%u rows in %u writes; journals found after a kill: %d hot, %d unfinished, %d none\n", rows,
        writes, leftBehind[jet::journal::State::Hot], leftBehind[jet::journal::State::Unfinished],
        leftBehind[jet::journal::State::Absent]);
}

// `sinov-db import` killed at a random instant of its run: `sinov-db check`, read-only as it
// is, passes at once, and the table holds the whole import or none of it.
TEST(Kill, AnImportKilledAnywhereIsWholeOrAbsent) {
    constexpr int kRounds = 12;
    constexpr std::uint32_t kRows = 600;
    TempDir dir;
    const auto csv = dir / "questions.csv";
    {
        std::ofstream out(csv);
        out << "question,a,b,c,d,answer,tema\n";
        for (std::uint32_t i = 0; i < kRows; ++i)
            out << "Savol " << i << ",bir,ikki,uch,to'rt,bir,Matematika\n";
    }
    const auto empty = dir / "empty.mdb";
    jet::Database::create(empty, sinov::applicationTables());
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);

    auto start = [&](const std::filesystem::path& file) {
        std::filesystem::copy_file(empty, file, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> words{SINOV_DB, "import", file.string(), "Mytable", csv.string()};
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, SINOV_DB, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    auto rowsIn = [](const std::filesystem::path& file) {
        auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
        jet::ReadLock lock(*db);
        std::uint32_t rows = 0;
        for (jet::RowCursor c(*db, db->table(u"Mytable")); c.next();) ++rows;
        return rows;
    };

    // One whole import first: its time spreads the kills over the run.
    const auto whole = dir / "whole.mdb";
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(start(whole), &status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - began)
                          .count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the import failed";
    ASSERT_EQ(rowsIn(whole), kRows);

    double aim = static_cast<double>(took) * 0.9;  // µs
    int all = 0, none = 0, rolledBack = 0;
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto file = dir / "database.mdb";
        const pid_t pid = start(file);
        // Around the instant the one write seems to end, learnt as the rounds go: a kill that
        // found the import whole came after it, one that found none before.
        const double delay = aim * std::uniform_real_distribution<double>(0.8, 1.2)(rng);
        ::usleep(static_cast<unsigned>(delay));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        const bool hot = journalState(file) == jet::journal::State::Hot;
        std::string out;
        EXPECT_EQ(runCheck(file, out), 0) << "sinov-db check right after the kill:\n" << out;
        EXPECT_EQ(out.find("an interrupted write was rolled back first") != std::string::npos, hot)
            << out;
        rolledBack += hot;
        const std::uint32_t rows = rowsIn(file);
        EXPECT_TRUE(rows == 0 || rows == kRows) << rows << " of " << kRows << " rows imported";
        (rows == 0 ? none : all) += 1;
        aim = 0.7 * aim + 0.3 * delay * (rows == 0 ? 1.1 : 0.9);
    }
    std::printf("%d imports killed: %d whole, %d absent, %d rolled back by the check\n", kRounds,
                all, none, rolledBack);
}

}  // namespace
