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

std::string fileText(const std::filesystem::path& p) {
    auto bytes = testing_support::readFile(p);
    return {bytes.begin(), bytes.end()};
}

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
    server.copyFrom(file);
    {
        // The tables of ours as the program makes them on a server, then the rows.
        pg::Connection c(server.conninfo());
        pg::addOwnTables(c);
        auto when = [](const std::optional<report::Stamp>& s) -> pg::Param {
            if (!s) return std::nullopt;
            char buf[8];
            std::snprintf(buf, sizeof buf, ":%02lld",
                          static_cast<long long>((s->seconds % 60 + 60) % 60));
            return report::formatStamp(*s) + buf;
        };
        for (const auto& a : rows.attempts)
            c.exec(
                "INSERT INTO sinov_attempts (id, user_id, tema, degree, questions, started, "
                "finished, timed_out, computer) OVERRIDING SYSTEM VALUE "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 'PC-1')",
                {std::to_string(a.id), std::to_string(a.userId), a.topic, std::to_string(a.degree),
                 std::to_string(a.questions), when(a.started), when(a.finished),
                 a.timedOut ? "true" : "false"});
        int position = 0;
        for (const auto& a : rows.answers)
            c.exec(
                "INSERT INTO sinov_answers (attempt_id, question_id, position, chosen, correct) "
                "VALUES ($1, $2, $3, $4, $5)",
                {std::to_string(a.attemptId), std::to_string(a.questionId),
                 std::to_string(++position), rows.choices[a.chosen], a.correct ? "true" : "false"});
    }
    for (const char* kind : {"--csv", "--html"}) {
        SCOPED_TRACE(kind);
        const auto fromFile = dir / "file.out", fromServer = dir / "server.out";
        ASSERT_EQ(sinovDb(dir, {"report", file.string(), kind, fromFile.string()}), 0)
            << fileText(dir / "err");
        ASSERT_EQ(sinovDb(dir, {"report", server.conninfo(), "--from", "2024-05-06", kind,
                                fromServer.string()}),
                  0)
            << fileText(dir / "err");
        ASSERT_EQ(sinovDb(dir, {"report", file.string(), "--from", "2024-05-06", kind,
                                fromFile.string()}),
                  0);
        EXPECT_EQ(fileText(fromServer), fileText(fromFile));
    }
    // And the figures are those of the rows.
    ASSERT_EQ(sinovDb(dir, {"report", server.conninfo(), "--csv", (dir / "all.csv").string()}), 0);
    std::ostringstream expected;
    report::writeCsv(report::computeFigures(rows, {}), expected);
    EXPECT_EQ(fileText(dir / "all.csv"), expected.str());
}

}  // namespace
