// sinov-db report on a private PostgreSQL server: the same report as of the same rows in a
// file, attempts and answers read from the server's tables of ours.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>

#include "../report/small_class.h"
#include "app_schema.h"
#include "pg/connection.h"
#include "pg/schema.h"
#include "report/figures.h"
#include "report/write.h"
#include "support/attempt_tables.h"
#include "support/fixtures.h"
#include "support/pg_cluster.h"
#include "support/server_database.h"

using testing_support::TempDir;

namespace {

using testing_support::readText;

int sinovDb(const TempDir& dir, const std::vector<std::string>& args) {
    std::string cmd = "'" + std::string(SINOV_DB) + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>'" + (dir / "err").string() + "'";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(ReportOnServer, SameReportAsTheFile) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    const report::Rows rows = report_test::smallClass();
    const auto file = dir / "database.mdb";
    {
        auto db = jet::Database::create(file, sinov::applicationTables());
        testing_support::addAttemptTables(*db);
        testing_support::writeReportRows(*db, rows);
    }
    testing_support::ServerDatabase server;
    server.copyFrom(file);  // sinov's own tables too, with their rows
    for (const char* kind : {"--csv", "--html"}) {
        SCOPED_TRACE(kind);
        const auto fromFile = dir / "file.out", fromServer = dir / "server.out";
        ASSERT_EQ(sinovDb(dir, {"report", file.string(), kind, fromFile.string()}), 0)
            << readText(dir / "err");
        ASSERT_EQ(sinovDb(dir, {"report", server.conninfo(), "--from", "2024-05-06", kind,
                                fromServer.string()}),
                  0)
            << readText(dir / "err");
        ASSERT_EQ(sinovDb(dir, {"report", file.string(), "--from", "2024-05-06", kind,
                                fromFile.string()}),
                  0);
        EXPECT_EQ(readText(fromServer), readText(fromFile));
    }
    // And the figures are those of the rows.
    ASSERT_EQ(sinovDb(dir, {"report", server.conninfo(), "--csv", (dir / "all.csv").string()}), 0);
    std::ostringstream expected;
    report::writeCsv(report::computeFigures(rows, {}), expected);
    EXPECT_EQ(readText(dir / "all.csv"), expected.str());
}

}  // namespace
