// sinov-db check SERVER: the tables, columns, identities and the roles' rights against what
// the application needs; exit 0 only when nothing is wrong.
#include <algorithm>
#include <cstdio>

#include "catalog.h"

namespace sinov {

using namespace server;

// Collects problems and goes on, so one run lists as many as it can. Both the problems and the
// closing count go to standard output.
int serverCheck(const std::string& uri) {
    pg::Connection c(uri);
    // One snapshot for the reads below, so rows added by others meanwhile do not make the tables
    // disagree. Being read only, the check cannot change the server.
    c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    std::vector<std::string> problems;
    std::size_t tables = 0, rows = 0;
    // Pairs the layout's name with the table as the server has it; the rights further down are
    // tested only for tables listed here.
    std::vector<std::pair<std::string, ServerTable>> found;
    for (const pg::TableLayout& layout : copiedTables(pg::presentOwnTables(c))) {
        auto t = findTable(c, layout.name);
        if (!t) {
            problems.push_back("table " + layout.name + " is missing (sinov-db create makes it)");
            continue;
        }
        ++tables;
        found.emplace_back(layout.name, *t);
        std::string where = "table " + t->name + ": ";
        std::vector<ServerColumn> have = columnsOf(c, *t);
        for (const pg::ColumnLayout& cs : layout.columns) {
            auto it = std::find_if(have.begin(), have.end(), [&](const ServerColumn& h) {
                return sameName(h.name, cs.name);
            });
            if (it == have.end()) {
                problems.push_back(where + "column " + cs.name + " is missing");
                continue;
            }
            // Compared as text with what format_type writes, so the length counts as well:
            // "character varying(50)" is not "character varying(255)".
            std::string want = pg::listedType(cs);
            if (it->type != want)
                problems.push_back(where + "column " + it->name + " is " + it->type + ", not " +
                                   want);
            if (cs.identity && !it->identity)
                problems.push_back(where + "column " + it->name +
                                   " is not an identity; new rows would get no id");
        }
        // Unlike a copy, which refuses any extra column, the check accepts one as long as an
        // insert that leaves it out still succeeds.
        for (const ServerColumn& h : have)
            if (h.required &&
                std::none_of(layout.columns.begin(), layout.columns.end(),
                             [&](const pg::ColumnLayout& cs) { return sameName(h.name, cs.name); }))
                problems.push_back(where + "column " + h.name +
                                   " needs a value, but the application adds rows without it");
        std::string name = c.quoteIdentifier(t->name);
        try {
            // Fetches every row, so a table this login may not read shows up here as a problem.
            rows += static_cast<std::size_t>(c.exec("SELECT * FROM " + name).rows());
        } catch (const pg::Error& e) {
            problems.push_back(where + e.what());
            // After an error PostgreSQL refuses every statement until the transaction ends, so the
            // remaining tables need a new one, with a newer snapshot. This table's rows and next
            // id stay unchecked, but it is already in `found`, so its rights are still tested.
            c.exec("ROLLBACK");
            c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            continue;
        }
        for (const pg::ColumnLayout& cs : layout.columns) {
            if (!cs.identity) continue;
            pg::Result seq =
                c.exec("SELECT pg_catalog.pg_get_serial_sequence($1, $2)", {name, cs.name});
            if (seq.isNull(0, 0)) continue;  // reported above: not an identity
            std::string sequence(seq.text(0, 0));
            // last_value is the number to hand out next only while is_called is false. A fresh
            // sequence at 1 gives 1; after handing out 7 it gives 8. With a highest id of 8 that
            // next insert would collide, so equal numbers are a problem too. An empty table has a
            // null max and passes.
            pg::Result r = c.exec(
                "SELECT CASE WHEN s.is_called THEN s.last_value + 1 ELSE s.last_value END, "
                "(SELECT max(" +
                c.quoteIdentifier(cs.name) + ") FROM " + name + ") FROM " + sequence + " s");
            if (!r.isNull(0, 1) && wholeNumber(std::string(r.text(0, 0)), where) <=
                                       wholeNumber(std::string(r.text(0, 1)), where))
                problems.push_back(where + "the next " + cs.name + " would be " +
                                   std::string(r.text(0, 0)) + ", but ids up to " +
                                   std::string(r.text(0, 1)) +
                                   " are taken; new rows would be refused");
        }
    }
    // The rights each role needs, and the ones it must not have.
    pg::Roles roles;
    // One expected answer: whether `role` should hold `privilege` on `table`. The pointers refer
    // to `roles` and the shared layout lists, so `roles` must outlive the vector.
    struct Right {
        const std::string* role;
        const pg::TableLayout* table;
        const char* privilege;
        bool granted;
    };
    std::vector<Right> rights;
    for (const auto* list : {&pg::applicationTables(), &pg::ownTables()})
        for (const pg::TableLayout& t : *list)
            for (const std::string* role : {&roles.student, &roles.admin})
                for (const char* privilege : {"SELECT", "INSERT", "UPDATE", "DELETE", "TRUNCATE"})
                    rights.push_back(
                        {role, &t, privilege, pg::granted(t, role == &roles.admin, privilege)});
    for (const std::string* role : {&roles.student, &roles.admin})
        if (!pg::roleExists(c, *role))
            problems.push_back("role " + *role + " does not exist (sinov-db create makes it)");
    for (const Right& r : rights) {
        auto t = std::find_if(found.begin(), found.end(),
                              [&](const auto& f) { return f.first == r.table->name; });
        // Missing roles were reported above, and has_table_privilege raises an error for an
        // unknown role, which would end the check.
        if (t == found.end() || !pg::roleExists(c, *r.role)) continue;
        bool has = c.exec("SELECT pg_catalog.has_table_privilege($1, $2::oid, $3)",
                          {*r.role, t->second.oid, r.privilege})
                       .text(0, 0) == "t";
        // Differences count both ways, a right too many as much as one too few. The server's
        // answer includes rights that come through PUBLIC or membership in another role.
        if (has != r.granted)
            problems.push_back("role " + *r.role + (has ? " may " : " may not ") +
                               std::string(r.privilege) + " on table " + t->second.name +
                               (has ? ", which it must not" : ", which it needs"));
    }
    c.exec("COMMIT");
    for (const auto& p : problems) std::fprintf(stdout, "%s\n", p.c_str());
    std::fprintf(stdout, "%zu tables, %zu rows: %s\n", tables, rows,
                 problems.empty() ? "ok" : "PROBLEMS FOUND");
    return problems.empty() ? 0 : 1;
}

}  // namespace sinov
