// The server's tables and the two roles' rights, checked by connecting as each role with its
// password on a private server.
#include <gtest/gtest.h>

#include "app_schema.h"
#include "jet/text.h"
#include "pg/connection.h"
#include "pg/schema.h"
#include "support/pg_cluster.h"

using testing_support::PgCluster;

namespace {

// A private server with the tables, both login roles, their rights and a few rows. Each test that
// needs it builds its own, so rows and passwords changed in one test cannot reach another.
struct Server {
    PgCluster cluster;
    // Must stay below cluster: members are initialised in declaration order, and this one calls
    // the cluster.
    std::string db = cluster.createDatabase();
    pg::Roles roles;

    // The order matters: rights can be granted only on tables and to roles that already exist. The
    // rows go in as the owner, so they depend on neither role's rights.
    Server() {
        pg::Connection owner(cluster.conninfo(db));
        pg::createTables(owner);
        pg::createLoginRole(owner, roles.student, "o'quvchi");
        pg::createLoginRole(owner, roles.admin, "ustoz:1");
        pg::grantRights(owner, roles);
        // ali is inserted first into an empty table and gets id 1, which the records row refers
        // to.
        owner.execScript(
            "INSERT INTO \"Tema\" VALUES ('Matematika');"
            "INSERT INTO \"Mytable\" (question, a, b, c, d, answer, tema) "
            "  VALUES ('2+2?', '3', '4', '5', '6', '4', 'Matematika');"
            "INSERT INTO users (login, parol) VALUES ('ali', 'x'), ('vali', 'y');"
            "INSERT INTO records VALUES (1, 'Matematika', 1);");
    }
    // Opens a new connection on every call, so the password is checked each time; a refused login
    // throws pg::Error.
    pg::Connection as(const std::string& role, const std::string& password) {
        return pg::Connection(cluster.conninfo(db), pg::Login{role, password});
    }
};

// Runs the statement for real and undoes nothing, so a permitted one changes what later statements
// see. An error other than a missing right also returns false but fails the test, so a misspelt
// statement cannot pass for a refusal.
bool allowed(pg::Connection& c, const std::string& sql) {
    try {
        c.exec(sql);
        return true;
    } catch (const pg::Error& e) {
        EXPECT_EQ(e.sqlState(), "42501") << sql << ": " << e.what();  // insufficient privilege
        return false;
    }
}

}  // namespace

TEST(PgSchema, TablesMatchTheFilesTables) {
    REQUIRE_PG_CLUSTER();
    PgCluster cluster;
    pg::Connection c(cluster.conninfo());
    pg::createTables(c);
    auto file = sinov::applicationTables();
    const auto& server = pg::applicationTables();
    // Asserted before the loop, which uses one index for both lists.
    ASSERT_EQ(server.size(), file.size());
    for (std::size_t t = 0; t < file.size(); ++t) {
        ASSERT_EQ(server[t].name, jet::toUtf8(file[t].name));
        // The order by position makes result row i the file's column i. The name is compared as a
        // string, so the capitals in a name like Mytable must match exactly.
        pg::Result cols = c.exec(
            "SELECT column_name, data_type, character_maximum_length, is_identity "
            "FROM information_schema.columns WHERE table_name = $1 ORDER BY ordinal_position",
            {server[t].name});
        ASSERT_EQ(cols.rows(), static_cast<int>(file[t].columns.size())) << server[t].name;
        for (int i = 0; i < cols.rows(); ++i) {
            const jet::ColumnLayout& f = file[t].columns[static_cast<std::size_t>(i)];
            SCOPED_TRACE(server[t].name + "." + jet::toUtf8(f.name));
            EXPECT_EQ(cols.text(i, 0), jet::toUtf8(f.name));
            // Text becomes varchar and Memo becomes text; any other type in the file is expected
            // as integer.
            std::string type = f.type == jet::ColumnType::Text   ? "character varying"
                               : f.type == jet::ColumnType::Memo ? "text"
                                                                 : "integer";
            EXPECT_EQ(cols.text(i, 1), type);
            // Only varchar columns have a length to compare; the server gives NULL for text and
            // integer.
            if (f.type == jet::ColumnType::Text) {
                EXPECT_EQ(cols.text(i, 2), std::to_string(f.length));
            }
            // An AutoNumber column in the file must be an identity column on the server, and no
            // other column may be one.
            EXPECT_EQ(cols.text(i, 3), f.autoNumber ? "YES" : "NO");
        }
    }
    // A second create refuses rather than touching what is there.
    EXPECT_THROW(pg::createTables(c), pg::Error);
}

TEST(PgRoles, EachRoleMayDoWhatItNeedsAndNothingMore) {
    REQUIRE_PG_CLUSTER();
    Server s;
    pg::Connection student = s.as(s.roles.student, "o'quvchi");
    pg::Connection admin = s.as(s.roles.admin, "ustoz:1");
    struct Case {
        const char* sql;
        bool student, admin;
    };
    // The cases run from top to bottom and their effects add up, so moving one can change what a
    // later one finds.
    const Case cases[] = {
        {"SELECT * FROM \"Tema\"", true, true},
        {"SELECT * FROM \"Mytable\"", true, true},
        {"SELECT * FROM records INNER JOIN users ON records.user_id = users.id", true, true},
        // registering and posting a result; the identity gives the new id
        {"INSERT INTO users (login, parol) VALUES ('g''ulom', 'z')", true, true},
        {"INSERT INTO records VALUES (2, 'Matematika', 1)", true, true},
        // topics and questions: the administrator's alone
        {"INSERT INTO \"Tema\" VALUES ('Fizika')", false, true},
        {"UPDATE \"Tema\" SET tema = 'Algebra' WHERE tema = 'Matematika'", false, true},
        {"INSERT INTO \"Mytable\" (question, tema) VALUES ('?', 'Fizika')", false, true},
        {"UPDATE \"Mytable\" SET answer = '3'", false, true},
        {"DELETE FROM \"Mytable\"", false, true},
        {"DELETE FROM \"Tema\" WHERE tema = 'Fizika'", false, true},
        // nobody changes or removes results or accounts, nor the tables themselves
        {"UPDATE records SET degree = 99 WHERE user_id = 1", false, false},
        {"DELETE FROM records", false, false},
        // but for a new password the administrator gives
        {"UPDATE users SET parol = 'q' WHERE login = 'ali'", false, true},
        {"UPDATE users SET login = 'q' WHERE login = 'ali'", false, false},
        {"DELETE FROM users", false, false},
        {"TRUNCATE records", false, false},
        {"ALTER TABLE records ADD COLUMN x integer", false, false},
        {"DROP TABLE \"Tema\"", false, false},
        {"CREATE TABLE mine (n integer)", false, false},
    };
    // The student goes first and the administrator second on the same data, so an insert allowed
    // to both happens twice.
    for (const Case& k : cases) {
        EXPECT_EQ(allowed(student, k.sql), k.student) << "student: " << k.sql;
        EXPECT_EQ(allowed(admin, k.sql), k.admin) << "administrator: " << k.sql;
    }
    // Read back as the owner to show that refused statements left nothing behind: the degree is
    // still 1, not 99.
    pg::Connection owner(s.cluster.conninfo(s.db));
    EXPECT_EQ(owner.exec("SELECT degree FROM records WHERE user_id = 1").text(0, 0), "1");
    // g'ulom appears twice because both roles registered him, and ali kept his login although the
    // administrator may change his password.
    EXPECT_EQ(owner.exec("SELECT string_agg(login, ',' ORDER BY id) FROM users").text(0, 0),
              "ali,vali,g'ulom,g'ulom");
}

TEST(PgRoles, PasswordsAreCheckedAndCanBeChanged) {
    REQUIRE_PG_CLUSTER();
    Server s;
    // The password is a valid one, but the other role's, so this shows that passwords are tied to
    // their role.
    EXPECT_THROW(s.as(s.roles.student, "ustoz:1"), pg::Error);
    EXPECT_THROW(s.as(s.roles.admin, ""), pg::Error);
    pg::Connection owner(s.cluster.conninfo(s.db));
    EXPECT_TRUE(pg::roleExists(owner, s.roles.admin));
    EXPECT_FALSE(pg::roleExists(owner, "sinov_nobody"));
    // The server keeps a SCRAM verifier, never the password itself.
    std::string stored{
        owner.exec("SELECT rolpassword FROM pg_authid WHERE rolname = $1", {s.roles.admin})
            .text(0, 0)};
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(stored.rfind("SCRAM-SHA-256$", 0), 0u);
    EXPECT_EQ(stored.find("ustoz"), std::string::npos);
    // The space and double quotes show that the new password is quoted as a value on its way into
    // the statement.
    pg::setPassword(owner, s.roles.admin, "yangi \"parol\"");
    // The old password must stop working as well; setting a new one replaces it and does not add a
    // second.
    EXPECT_THROW(s.as(s.roles.admin, "ustoz:1"), pg::Error);
    EXPECT_NO_THROW(s.as(s.roles.admin, "yangi \"parol\""));
}

TEST(PgSchema, IdentitiesMovePastTheHighestId) {
    REQUIRE_PG_CLUSTER();
    PgCluster cluster;
    pg::Connection c(cluster.conninfo());
    pg::createTables(c);
    // Ids given explicitly do not advance an identity, which would still hand out 1 next. The
    // highest, 7, is inserted before 3, so following the last row instead of the maximum would
    // show.
    c.exec("INSERT INTO users (id, login) VALUES (7, 'a'), (3, 'b')");
    pg::moveIdentitiesPastHighest(c);
    EXPECT_EQ(c.exec("INSERT INTO users (login) VALUES ('c') RETURNING id").text(0, 0), "8");
    // This table was empty when the identities were moved, so there was no highest id and
    // numbering must begin at 1.
    EXPECT_EQ(c.exec("INSERT INTO \"Mytable\" (question) VALUES ('q') RETURNING id").text(0, 0),
              "1");
    c.exec("DELETE FROM \"Mytable\"");
    // The identity has already given out 1, but the table is empty again, so the call must also be
    // able to move it back.
    pg::moveIdentitiesPastHighest(c);
    EXPECT_EQ(c.exec("INSERT INTO \"Mytable\" (question) VALUES ('q') RETURNING id").text(0, 0),
              "1");
}
