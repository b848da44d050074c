// The libpq wrapper against a real server: values travel as bound parameters, errors carry
// the server's own words.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>

#include "pg/connection.h"
#include "support/pg_cluster.h"

using testing_support::PgCluster;

// Each value is bound as $1 and read back, so quotes, placeholders, a line break and non-Latin
// text must return byte for byte.
TEST(PgClient, ParametersArriveUnchangedAndNullStaysNull) {
    REQUIRE_PG_CLUSTER();
    PgCluster cluster;
    pg::Connection c(cluster.conninfo());
    const std::vector<std::string> values = {
        "O'zbek tili", "a:b :param $1 ?", "'); DROP TABLE x; --", "Ўзбек тили ‘қ’", "",
        "line\nbreak"};
    for (const std::string& v : values) {
        pg::Result r = c.exec("SELECT $1::text, $1::text IS NULL", {v});
        ASSERT_EQ(r.rows(), 1);
        EXPECT_EQ(r.text(0, 0), v);
        // A boolean arrives in text form as t or f. The empty string is the telling case: it must
        // reach the server as a value of length zero, not as NULL.
        EXPECT_EQ(r.text(0, 1), "f");
    }
    pg::Result r = c.exec("SELECT $1::text AS v", {std::nullopt});
    EXPECT_TRUE(r.isNull(0, 0));
    EXPECT_EQ(r.column("v"), 0);
    // An unknown column name gives -1 rather than an exception, so a caller has to check before
    // using the index.
    EXPECT_EQ(r.column("w"), -1);
}

TEST(PgClient, BytesCrossAsByteaEitherWayTheServerWritesThem) {
    REQUIRE_PG_CLUSTER();
    PgCluster cluster;
    pg::Connection c(cluster.conninfo());
    std::string every;
    for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
    // The single zero byte is built by length, because a plain literal would stop at the zero and
    // repeat the empty case. The value backslash, x, backslash begins like the hex form but is
    // plain data.
    const std::vector<std::string> values = {every, "", std::string(1, '\0'), "\\x\\", "\xFF"};
    // The setting lasts for the session, so it governs the queries below it on this connection.
    // One decoder has to recognise both forms from the text alone.
    for (const char* output : {"hex", "escape"}) {
        c.exec(std::string("SET bytea_output = ") + output);
        for (const std::string& v : values) {
            pg::Result r = c.exec("SELECT $1::bytea, octet_length($1::bytea)", {pg::byteaText(v)});
            // The server counts the bytes itself, so a fault in the encoding shows here even if
            // the decoder happened to undo it.
            EXPECT_EQ(r.text(0, 1), std::to_string(v.size())) << output;
            EXPECT_EQ(pg::byteaBytes(r.text(0, 0)), v) << output;
        }
    }
    // In turn: an odd number of hex digits, characters that are not hex, a backslash before a
    // non-octal digit, and an octal escape one digit short.
    for (const char* bad : {"\\x0", "\\xZZ", "a\\9", "a\\40"})
        EXPECT_THROW(pg::byteaBytes(bad), pg::Error) << bad;
}

TEST(PgClient, ServerErrorsCarryTheServersMessageAndState) {
    REQUIRE_PG_CLUSTER();
    PgCluster cluster;
    pg::Connection c(cluster.conninfo());
    // The table gives the cases below something to break: a three-character limit, the integer
    // range and a key, whose constraint PostgreSQL names t_pkey by itself.
    c.exec("CREATE TABLE t (id integer primary key, name varchar(3))");
    c.exec("INSERT INTO t VALUES (1, 'abc')");
    struct Case {
        std::string sql;
        std::vector<pg::Param> params;
        std::string state, message;
    };
    // Parameters travel as text, so 3000000000 fails when the server converts it to integer, whose
    // highest value is 2147483647. The messages are compared whole and therefore need a server
    // that reports in English.
    const Case cases[] = {
        {"SELEC 1", {}, "42601", "syntax error at or near \"SELEC\""},
        {"INSERT INTO t VALUES ($1, $2)",
         {"2", "abcd"},
         "22001",
         "value too long for type character varying(3)"},
        {"INSERT INTO t VALUES ($1, 'x')",
         {"1"},
         "23505",
         "duplicate key value violates unique constraint \"t_pkey\""},
        {"INSERT INTO t VALUES ($1, 'x')",
         {"3000000000"},
         "22003",
         "value \"3000000000\" is out of range for type integer"},
        {"SELECT * FROM missing", {}, "42P01", "relation \"missing\" does not exist"},
    };
    for (const Case& k : cases) {
        try {
            c.exec(k.sql, k.params);
            // Without this a statement that wrongly succeeded would pass unnoticed, since the
            // checks are in the catch block.
            ADD_FAILURE() << k.sql << " succeeded";
        } catch (const pg::Error& e) {
            EXPECT_EQ(e.sqlState(), k.state) << k.sql;
            // Equality, not a search: what() must hold the primary message alone, with no severity
            // prefix or position line.
            EXPECT_EQ(std::string(e.what()), k.message) << k.sql;
        }
    }
    // The duplicate's detail names the key.
    try {
        c.exec("INSERT INTO t VALUES (1, 'y')");
        ADD_FAILURE();
    } catch (const pg::Error& e) {
        EXPECT_EQ(e.detail(), "Key (id)=(1) already exists.");
    }
    // The connection is still usable after errors.
    EXPECT_EQ(c.exec("SELECT count(*) FROM t").text(0, 0), "1");
}

TEST(PgClient, AffectedRowsAndTransactions) {
    REQUIRE_PG_CLUSTER();
    PgCluster cluster;
    pg::Connection c(cluster.conninfo());
    c.exec("CREATE TABLE t (n integer)");
    EXPECT_EQ(c.exec("INSERT INTO t SELECT generate_series(1, 5)").affectedRows(), 5);
    // PostgreSQL reports a row count for SELECT too, so the rows read count as affected.
    EXPECT_EQ(c.exec("SELECT * FROM t").affectedRows(), 5);
    // Of 1 to 5 only 4 and 5 match; they become 5 and 6, and the row with 1 stays for the delete
    // further down.
    EXPECT_EQ(c.exec("UPDATE t SET n = n + 1 WHERE n > $1", {"3"}).affectedRows(), 2);
    {
        pg::Transaction t(c);
        c.exec("DELETE FROM t");
    }  // abandoned: rolled back
    EXPECT_EQ(c.exec("SELECT count(*) FROM t").text(0, 0), "5");
    {
        pg::Transaction t(c);
        c.exec("DELETE FROM t WHERE n = 1");
        t.commit();
    }
    EXPECT_EQ(c.exec("SELECT count(*) FROM t").text(0, 0), "4");
}

TEST(PgClient, ConnectionFailuresSayWhy) {
    REQUIRE_PG_CLUSTER();
    PgCluster cluster;
    {
        // The inner block closes this connection once the role exists.
        pg::Connection admin(cluster.conninfo());
        // CREATE ROLE takes no bound parameters, so the encrypted password has to go into the
        // statement's text as a quoted literal.
        admin.exec("CREATE ROLE teacher LOGIN PASSWORD " +
                   admin.quoteLiteral(admin.encryptPassword("to'g'ri", "teacher")));
    }
    // The right password opens; the override wins over the user the string names.
    pg::Connection ok(cluster.conninfo(), pg::Login{"teacher", "to'g'ri"});
    EXPECT_EQ(ok.user(), "teacher");
    // Returns the error's text, or "connected" if the connection opens, so an unexpected success
    // fails the searches below instead of passing silently.
    auto failure = [&](const std::string& conninfo, std::optional<pg::Login> login) {
        try {
            pg::Connection c(conninfo, login);
        } catch (const pg::Error& e) {
            return std::string(e.what());
        }
        return std::string("connected");
    };
    // Searched for, not compared, because libpq puts the server's address in front of the server's
    // words.
    EXPECT_NE(failure(cluster.conninfo(), pg::Login{"teacher", "noto'g'ri"})
                  .find("password authentication failed for user \"teacher\""),
              std::string::npos);
    EXPECT_NE(failure(cluster.conninfo("nowhere"), {}).find("database \"nowhere\" does not exist"),
              std::string::npos);
    // Nothing is expected to listen on port 1; the timeout keeps the test short if the attempt
    // gets no answer.
    EXPECT_NE(
        failure("postgresql://localhost:1/x?connect_timeout=2", {}).find("Connection refused"),
        std::string::npos);
    // Stopped last, since the cases above need a running server. Its socket file is then gone, and
    // libpq's error must name the path it tried.
    cluster.stop();
    std::string down = failure(cluster.conninfo(), {});
    EXPECT_NE(down.find(cluster.socketDir().string()), std::string::npos) << down;
    EXPECT_NE(down.find("No such file or directory"), std::string::npos) << down;
}

TEST(PgClient, ServerLocationsAreToldFromFiles) {
    struct Case {
        const char* location;
        bool server;
    };
    // Needs no server, as only the text is judged. "a=b.mdb" has an equals sign, but a is no libpq
    // keyword; "postgresql.mdb" lacks the "://" of a URI; blanks before the keyword and around the
    // sign are accepted.
    const Case cases[] = {
        {"postgresql://maktab.local/sinov", true},
        {"postgres:///sinov?host=/run/postgresql", true},
        {"host=maktab.local dbname=sinov", true},
        {"  service = sinov", true},
        {"database.mdb", false},
        {"/srv/share/database.mdb", false},
        {"a=b.mdb", false},
        {"postgresql.mdb", false},
        {"", false},
    };
    for (const Case& k : cases) EXPECT_EQ(pg::isServerLocation(k.location), k.server) << k.location;
}

// The keywords told apart without the library are the library's own.
TEST(PgClient, EveryLibpqKeywordMakesAServerLocation) {
    // The array belongs to the caller and must go back through PQconninfoFree, which the pointer
    // also does when an assertion leaves the test early.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconndefaults(),
                                                                         PQconninfoFree);
    ASSERT_TRUE(options);
    // The array ends with an entry whose keyword is null. A second pointer walks it so that the
    // owner still frees the start.
    for (PQconninfoOption* o = options.get(); o->keyword; ++o)
        EXPECT_TRUE(pg::isServerLocation(std::string(o->keyword) + "=x")) << o->keyword;
}
