// sinov-db report --class on a file and on a server: the classes, members, grades and scales
// it reads are those written (its page and workbook are those of the rows), and a class the
// database does not have is refused, naming it, with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_schema.h"
#include "class_tables.h"
#include "report/figures.h"
#include "report/write.h"
#include "support/fixtures.h"
#include "support/run_tool.h"
#ifndef _WIN32
#include "support/server_database.h"
#endif

namespace {

using testing_support::readText;
using testing_support::sinovDb;
using testing_support::TempDir;

// Each test gets its own directory with a database written from twoClasses(). The expected results
// are computed from the same rows in memory, so a difference points to the writing or reading in
// between.
class ReportClassCommand : public testing::Test {
protected:
    // Tables come before the rows that fill them. The database handle goes out of scope at the
    // end, before a test starts the tool on the file.
    void SetUp() override {
        auto db = jet::Database::create(File(), sinov::applicationTables());
        testing_support::addAttemptTables(*db);
        testing_support::writeReportRows(*db, report_test::twoClasses());
        report_test::writeTwoClasses(*db);
    }
    std::filesystem::path File() const { return dir_ / "database.mdb"; }
    // The expected page, worked out in this process without touching the database.
    static std::string PageOf(const report::Selection& s) {
        return report::renderHtml(report::computeFigures(report_test::twoClasses(), s));
    }
    TempDir dir_;
};

TEST_F(ReportClassCommand, ReadsTheClassesAndTheirGrades) {
    const std::string out = (dir_ / "out.html").string();
    report::Selection chosen;
    // The options below mix topics and classes; each kind is expected to be gathered in the order
    // given, Fizika before Algebra and 10-a before 7-B.
    chosen.topics = {"Fizika", "Algebra"};
    chosen.classes = {"10-a", "7-B"};
    const struct {
        std::vector<std::string> options;
        report::Selection selection;
    } cases[] = {
        {{}, {}},
        {{"--class", "10-a", "--topic", "Fizika", "--class", "7-B", "--topic", "Algebra"}, chosen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"report", File().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--html", out});
        const auto r = sinovDb(dir_, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readText(out), PageOf(c.selection));
    }
#ifndef _WIN32
    // The workbook's every cell as openpyxl reads it, the logins of the register sheets too.
    const auto xlsx = dir_ / "out.xlsx", expected = dir_ / "expected.xlsx";
    const auto r = sinovDb(dir_, {"report", File().string(), "--xlsx", xlsx.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    report::writeXlsx(report::computeFigures(report_test::twoClasses(), {}), expected.string());
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python runs it.
    std::ofstream(dir_ / "cells.py") << R"(
import sys, openpyxl
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    print(ws.title, [[c.value for c in row] for row in ws.iter_rows()])
)";
    // Returns one line for each sheet, with its title and cell values, so sheet order counts too.
    // Errors go to the same file as the output, which lets a failed run show its traceback in the
    // message.
    auto cells = [&](const std::filesystem::path& book, const char* name) {
        const std::string cmd = "/usr/bin/python3 " + (dir_ / "cells.py").string() + " " +
                                book.string() + " >" + (dir_ / name).string() + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << readText(dir_ / name);
        return readText(dir_ / name);
    };
    // Checked only after the tool has run, so its exit status is tested even where openpyxl is not
    // installed.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0) {
        const std::string got = cells(xlsx, "got"), want = cells(expected, "want");
        EXPECT_EQ(got, want);
        // Equality alone would also hold if both workbooks lacked the row, so one known row is
        // looked for. None is how Python prints an empty cell.
        EXPECT_NE(got.find("['Karimov', 'Bobur', 'bobur', 3, None, 4]"), std::string::npos) << got;
    } else if (std::getenv("CI")) {
        ADD_FAILURE() << "python3-openpyxl is not installed (CI is set: run scripts/setup)";
    }
#endif
}

TEST_F(ReportClassCommand, AnUnknownClassIsRefusedAndNothingWritten) {
    for (const char* kind : {"--html", "--xlsx", "--csv"}) {
        SCOPED_TRACE(kind);
        const auto out = dir_ / "out";
        // Of the three classes asked for, 7-b is found as 7-B, since case does not matter. Only
        // 7-V and 11 are left for the message, in the order given.
        const auto r = sinovDb(dir_, {"report", File().string(), "--class", "7-b", "--class", "7-V",
                                      "--class", "11", kind, out.string()});
        EXPECT_EQ(r.status, 1);
        // The whole error text is compared, so any further output on that stream fails the test.
        EXPECT_EQ(r.err, "sinov-db: no such class: \"7-V\" \"11\" (classes: 7-B, 10-A)\n");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A file without the class tables has none to choose.
    const auto old = dir_ / "old.mdb";
    // The returned handle is dropped at once, so the tool does not meet a file still held open
    // here.
    jet::Database::create(old, sinov::applicationTables());
    const auto r = sinovDb(
        dir_, {"report", old.string(), "--class", "7-A", "--html", (dir_ / "o.html").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sinov-db: no such class: \"7-A\" (the database has no classes)\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o.html"));
}

#ifndef _WIN32
// The connection string takes the place of the file path in the same command. The server's
// contents are copied from the file SetUp wrote, so the page expected is again that of the rows in
// memory.
TEST_F(ReportClassCommand, OnAServerTheSameAsOfTheFile) {
    REQUIRE_PG_CLUSTER();
    testing_support::ServerDatabase server;
    server.copyFrom(File());
    report::Selection s;
    s.classes = {"10-A"};
    const auto out = dir_ / "server.html";
    const auto r =
        sinovDb(dir_, {"report", server.conninfo(), "--class", "10-A", "--html", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(out), PageOf(s));
}
#endif

}  // namespace
