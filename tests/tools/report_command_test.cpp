// sinov-db report on a file: the rows it reads are the rows that were written (its CSV is
// the one the figures of those rows give), and its arguments are checked before anything
// is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "../report/small_class.h"
#include "app_schema.h"
#include "report/figures.h"
#include "report/write.h"
#include "support/attempt_tables.h"
#include "support/fixtures.h"
#include "support/run_tool.h"

using testing_support::TempDir;

namespace {

using Outcome = testing_support::ToolOutcome;

using testing_support::sinovDb;

using testing_support::readText;

// The expected text comes from the same report code, run here on rows in memory. A difference
// therefore points to how the tool stored, read or selected the rows; wrong figures would be the
// same on both sides.
std::string csvOf(const report::Rows& rows, const report::Selection& s) {
    std::ostringstream out;
    report::writeCsv(report::computeFigures(rows, s), out);
    return out.str();
}

TEST(ReportCommand, ReadsWhatWasWritten) {
    TempDir dir;
    const auto file = dir / "database.mdb";
    const report::Rows rows = report_test::smallClass();
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        testing_support::addAttemptTables(*db);
        testing_support::writeReportRows(*db, rows);
    }
    // Each case pairs options with the selection they must amount to: topics, start, end. A
    // repeated --topic adds to the list, and a time of day is allowed after the date.
    struct {
        std::vector<std::string> options;
        report::Selection selection;
    } cases[] = {
        {{}, {}},
        {{"--topic", "Fizika", "--topic", "Algebra"}, {{"Fizika", "Algebra"}, {}, {}}},
        {{"--from", "2024-05-07", "--to", "2024-05-13 11:00"},
         {{}, report::parseStamp("2024-05-07"), report::parseStamp("2024-05-13 11:00")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"report", file.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The same out.csv is written for each case, so each run must replace the last one's text.
        args.insert(args.end(), {"--csv", (dir / "out.csv").string()});
        const Outcome r = sinovDb(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readText(dir / "out.csv"), csvOf(rows, c.selection));
    }
    // The page and the workbook come out too.
    for (const char* kind : {"--html", "--xlsx"}) {
        // kind + 2 steps over the two dashes, so "--html" gives out.html.
        const auto out = dir / (std::string("out.") + (kind + 2));
        const Outcome r = sinovDb(dir, {"report", file.string(), kind, out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // Only shows that something of a fair size was written; the contents are not looked at
        // here.
        EXPECT_GT(std::filesystem::file_size(out), 1000u) << kind;
    }
}

// A file made before the attempt tables: every records row is an old result, undated.
TEST(ReportCommand, FileWithoutAttemptTables) {
    TempDir dir;
    const auto file = dir / "old.mdb";
    report::Rows rows = report_test::smallClass();
    // Cleared in memory as well, so that the expected CSV is worked out from just what the old
    // file can hold.
    rows.attempts.clear();
    rows.answers.clear();
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        testing_support::writeReportRows(*db, rows);
    }
    const Outcome r = sinovDb(dir, {"report", file.string(), "--csv", (dir / "o.csv").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = readText(dir / "o.csv");
    EXPECT_EQ(csv, csvOf(rows, {}));
    // One heading line and ten rows. This number is fixed by hand, so it would also catch a fault
    // that csvOf shares with the tool.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 10);
}

TEST(ReportCommand, RefusesWrongArguments) {
    TempDir dir;
    const auto file = dir / "database.mdb";
    jet::Database::create(file, sinov::applicationTables());
    const std::string db = file.string(), out = (dir / "r.html").string();
    // Status 2 is for arguments refused as such, 1 for a file that cannot be read or written.
    // 2024-02-30 is refused although 2024 is a leap year, as February then ends on the 29th.
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"report", db}, 2, "--html, --xlsx or --csv"},
        {{"report", db, "--html", out, "--csv", out}, 2, "only one of"},
        {{"report", db, "--from", "2024-02-30", "--html", out}, 2, "not a date"},
        {{"report", db, "--from", "2024-05-10", "--to", "2024-05-01", "--html", out},
         2,
         "before --from"},
        {{"report", db, "--colour", "red", "--html", out}, 2, "unknown option"},
        {{"report", db, "--html"}, 2, "a value is missing"},
        {{"report", (dir / "none.mdb").string(), "--html", out}, 1, "none.mdb"},
        {{"report", db, "--html", (dir / "no" / "r.html").string()}, 1, "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome r = sinovDb(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The cases share this path, so a report left by one of them would show up here; a refused
        // command must write none.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
