// The report's rows from a PostgreSQL server, in one read-only transaction. Values come as
// text: numbers in decimal, times as "YYYY-MM-DD HH:MM:SS[.frac]", booleans as t and f.
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "pg/connection.h"
#include "report_rows.h"
#include "tables/tables.h"

namespace sinov {

namespace {

// Null gives nothing, and so does text that is not a whole number from end to end.
std::optional<std::int64_t> whole(const pg::Result& r, int row, int column) {
    if (r.isNull(row, column)) return std::nullopt;
    std::string_view s = r.text(row, column);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // is compared as well: "12x" would otherwise pass as 12. Numbers too large for 64 bits are
    // refused through the error code.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<report::Stamp> when(const pg::Result& r, int row, int column) {
    if (r.isNull(row, column)) return std::nullopt;
    std::string_view s = r.text(row, column);
    // The date, a space and the time take 10 + 1 + 8 = 19 characters, so "2024-05-06 07:08:09.25"
    // is cut to "2024-05-06 07:08:09". Shorter text is passed on whole.
    return report::parseStamp(s.substr(0, 19));  // whole seconds, as Access keeps them
}

bool exists(pg::Connection& c, const char* table) {
    // to_regclass gives null for an unknown table instead of an error, which would abort the open
    // transaction. It reads its argument as an identifier, so the name is quoted even though it is
    // a parameter; unquoted, capital letters would be folded to small ones.
    return !c.exec("SELECT pg_catalog.to_regclass($1)", {c.quoteIdentifier(table)}).isNull(0, 0);
}

// "a", "b": names as the server reads them.
std::string nameList(pg::Connection& c, const std::vector<const char*>& columns) {
    std::string joined;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) joined += ", ";
        joined += c.quoteIdentifier(columns[i]);
    }
    return joined;
}

pg::Result select(pg::Connection& c, const char* table, const std::vector<const char*>& columns,
                  const std::vector<const char*>& orderBy = {}) {
    // For users with id and login this builds SELECT "id", "login" FROM "users". The result's
    // columns follow the order of the list, and callers read them by position, so a change to a
    // list must be matched by the indexes used below it.
    std::string sql = "SELECT " + nameList(c, columns) + " FROM " + c.quoteIdentifier(table);
    if (!orderBy.empty()) sql += " ORDER BY " + nameList(c, orderBy);
    return c.exec(sql);
}

}  // namespace

report::Rows readServerReportRows(const std::string& location) {
    pg::Connection c(location);
    // Under repeatable read all the queries see the snapshot taken by the first, so an attempt and
    // its answers agree even while students are working. If a query throws, the connection is
    // closed with c and the server drops the transaction.
    c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    report::Rows rows;
    {
        // Each result lives only in its own block, so the server's text for one table is freed
        // before the next is fetched.
        pg::Result r = select(c, "Tema", {"tema"});
        for (int i = 0; i < r.rows(); ++i) rows.topics.emplace_back(r.text(i, 0));
    }
    {
        pg::Result r = select(c, "users", {"id", "firstname", "lastname", "login"});
        for (int i = 0; i < r.rows(); ++i)
            rows.addStudent(whole(r, i, 0), std::string(r.text(i, 1)), std::string(r.text(i, 2)),
                            std::string(r.text(i, 3)));
    }
    {
        pg::Result r = select(c, "Mytable", {"id", "tema", "question"});
        for (int i = 0; i < r.rows(); ++i)
            rows.addQuestion(whole(r, i, 0), std::string(r.text(i, 1)), std::string(r.text(i, 2)));
    }
    {
        pg::Result r = select(c, "records", {"user_id", "tema", "degree"});
        for (int i = 0; i < r.rows(); ++i)
            rows.addRecord(whole(r, i, 0), std::string(r.text(i, 1)), whole(r, i, 2));
    }
    namespace attempts = tables::attempts;
    // Tables that may be missing are tested before they are read, since a failed SELECT would end
    // the whole transaction.
    if (exists(c, attempts::table)) {
        pg::Result r = select(
            c, attempts::table,
            {attempts::id, attempts::userId, attempts::tema, attempts::degree, attempts::questions,
             attempts::started, attempts::finished, attempts::timedOut});
        for (int i = 0; i < r.rows(); ++i)
            rows.addAttempt(whole(r, i, 0), whole(r, i, 1), std::string(r.text(i, 2)),
                            whole(r, i, 3), whole(r, i, 4), when(r, i, 5), when(r, i, 6),
                            r.text(i, 7) == "t");
    }
    namespace answers = tables::answers;
    // The order also uses the position column, which is not fetched: within an attempt, answers
    // follow their position.
    if (exists(c, answers::table)) {
        // Grouped by attempt, as the figures read them most quickly.
        pg::Result r =
            select(c, answers::table,
                   {answers::attemptId, answers::questionId, answers::chosen, answers::correct},
                   {answers::attemptId, answers::position});
        for (int i = 0; i < r.rows(); ++i)
            rows.addAnswer(whole(r, i, 0), whole(r, i, 1), r.text(i, 2), r.text(i, 3) == "t");
    }
    namespace classes = tables::classes;
    if (exists(c, classes::table)) {
        pg::Result r = select(c, classes::table, {classes::id, classes::name});
        for (int i = 0; i < r.rows(); ++i) rows.addClass(whole(r, i, 0), std::string(r.text(i, 1)));
    }
    namespace members = tables::members;
    if (exists(c, members::table)) {
        pg::Result r = select(c, members::table, {members::classId, members::userId});
        for (int i = 0; i < r.rows(); ++i) rows.addMember(whole(r, i, 0), whole(r, i, 1));
    }
    namespace grades = tables::grades;
    if (exists(c, grades::table)) {
        pg::Result r = select(c, grades::table, {grades::attemptId, grades::grade});
        for (int i = 0; i < r.rows(); ++i) rows.addGrade(whole(r, i, 0), whole(r, i, 1));
    }
    namespace grading = tables::grading;
    if (exists(c, grading::table)) {
        // The three bounds sit at positions 2, 3 and 4, after the topic and the on flag, from five
        // down to three.
        pg::Result r =
            select(c, grading::table,
                   {grading::tema, grading::on, grading::five, grading::four, grading::three});
        for (int i = 0; i < r.rows(); ++i)
            rows.addGrading(std::string(r.text(i, 0)), r.text(i, 1) == "t", whole(r, i, 2),
                            whole(r, i, 3), whole(r, i, 4));
    }
    // Nothing was changed, so this only ends the snapshot. By now every value has been put into
    // rows.
    c.exec("COMMIT");
    return rows;
}

}  // namespace sinov
