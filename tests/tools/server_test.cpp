// sinov-db on a private PostgreSQL server: create, copy both ways, and the commands that read
// a server as they read a file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_schema.h"
#include "data/own_tables.h"
#include "jet/database.h"
#include "jet/text.h"
#include "jet/write.h"
#include "pg/connection.h"
#include "support/fixtures.h"
#include "support/long_values.h"
#include "support/pg_cluster.h"

using testing_support::PgCluster;
using testing_support::TempDir;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome sinovDb(const TempDir& dir, const std::vector<std::string>& args,
                const std::string& input = {}) {
    auto in = dir / "stdin.txt";
    auto errFile = dir / "stderr.txt";
    testing_support::writeFile(in, {input.begin(), input.end()});
    std::string cmd = std::string("'") + SINOV_DB + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " <'" + in.string() + "' 2>'" + errFile.string() + "'";
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    auto err = testing_support::readFile(errFile);
    r.err.assign(err.begin(), err.end());
    return r;
}

jet::Value text(const char* s) {
    return jet::fromUtf8(s);
}
jet::Value whole(std::int64_t n) {
    return n;
}

using testing_support::bytesOf;

// The pictures makeDatabase stores, in their key's order: in the row, one page, a chain.
const std::vector<jet::Binary> kPictures = {bytesOf(1, 1), bytesOf(4077, 2),
                                            bytesOf((3u << 20) + 5, 3)};

// The pictures' bytes as the file holds them, in stored order.
std::vector<jet::Value> picturesIn(const std::string& file) {
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    auto def = db->table(u"sinov_pictures");
    std::vector<jet::Value> out;
    for (jet::RowCursor rows(*db, def); rows.next();)
        out.push_back(rows.value(*def->findColumn(u"data")));
    return out;
}

// Texts that need quoting, empty texts and nulls, ids with gaps.
std::string makeDatabase(const TempDir& dir) {
    auto file = dir / "database.mdb";
    auto tables = sinov::applicationTables();
    for (const auto& own : data::ownTableLayouts()) tables.push_back(own);
    auto db = jet::Database::create(file, tables);
    std::vector<jet::RowPointer> gone;
    {
        jet::Write w(*db);
        w.insert(u"Tema", {text("O‘zbek tili")});
        w.insert(u"Tema", {text("Ona tili, 2-qism")});
        w.insert(u"Tema", {text("")});
        w.insert(u"Tema", {jet::Value{}});
        for (int i = 0; i < 6; ++i) {
            auto at =
                w.insert(u"Mytable", {{},
                                      text(i == 2 ? "\"Kitob\" so'zi:\r\nqaysi turkum?" : "2+2?"),
                                      text("3"),
                                      text("4, aniq"),
                                      text(""),
                                      {},
                                      text("4, aniq"),
                                      text("O‘zbek tili")});
            if (i == 1 || i == 3 || i == 4) gone.push_back(at);
        }
        w.insert(u"users", {{}, text("ali"), text("x"), text("Ali"), text("Valiyev"), {}});
        auto vali = w.insert(u"users", {{}, text("vali"), {}, text("Vali"), text(""), {}});
        w.insert(u"users",
                 {{}, text("g'ulom"), text("$s$"), text("G‘ulom"), text("Ўзбек"), text("g@m.uz")});
        w.insert(u"records", {whole(1), text("O‘zbek tili"), whole(5)});
        w.insert(u"records", {whole(3), text("Ona tili, 2-qism"), {}});
        w.insert(u"records", {{}, text("Matematika"), whole(-2147483647 - 1)});
        w.insert(u"records", {whole(2147483647), text("😀 emoji"), whole(0)});
        // sinov's own: Yes/No and dates (one with milliseconds, one before 1900), nulls. The
        // options in their key's order, the order a server lists them in.
        w.insert(u"sinov_options", {text("Ona tili, 2-qism"), false, true, whole(0), {}, false});
        w.insert(u"sinov_options",
                 {text("O‘zbek tili"), true, false, whole(3), whole(10), true});
        w.insert(u"sinov_attempts", {{}, whole(1), text("O‘zbek tili"), whole(2), whole(3),
                                     *jet::parseDateTime("2026-12-16T09:00:00"),
                                     *jet::parseDateTime("2026-12-16T09:07:30.250"), true,
                                     text("SINF-3")});
        w.insert(u"sinov_attempts", {{}, whole(3), text(""), whole(0), whole(0),
                                     *jet::parseDateTime("1899-12-29T18:00:00"), {}, false, {}});
        w.insert(u"sinov_answers", {whole(1), whole(6), whole(1), text("4, aniq"), true});
        w.insert(u"sinov_answers", {whole(1), whole(2), whole(2), text(""), false});
        w.insert(u"sinov_pictures",
                 {whole(2), text("a"), text("png"), whole(1), whole(1), kPictures[0]});
        w.insert(u"sinov_pictures",
                 {whole(2), text("question"), text("gif"), whole(64), whole(48), kPictures[1]});
        w.insert(u"sinov_pictures", {whole(6), text("d"), text("jpeg"), {}, {}, kPictures[2]});
        w.commit();
        jet::Write del(*db);
        for (auto at : gone) del.remove(u"Mytable", at);
        del.remove(u"users", vali);
        del.commit();
    }
    return file.string();
}

const std::vector<std::string> kTables = {"Tema",          "Mytable",       "users",
                                          "records",       "sinov_options", "sinov_attempts",
                                          "sinov_answers", "sinov_pictures"};

struct Server {
    PgCluster cluster;
    std::string db = cluster.createDatabase();
    std::string uri = cluster.uri(db);
};

// Passwords of the two new roles, one line each, as a script would pipe them.
const std::string kPasswords = "o'quvchi parol\nustoz:parol\n";

}  // namespace

TEST(SinovDbServer, CopyToAServerAndBackKeepsEveryTableByteForByte) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    Server s;
    std::string file = makeDatabase(dir);
    Outcome made = sinovDb(dir, {"create", s.uri}, kPasswords);
    ASSERT_EQ(made.status, 0) << made.err;
    Outcome there = sinovDb(dir, {"copy", file, s.uri});
    ASSERT_EQ(there.status, 0) << there.err;
    std::string back = (dir / "back.mdb").string();
    Outcome home = sinovDb(dir, {"copy", s.uri, back});
    ASSERT_EQ(home.status, 0) << home.err;

    for (const std::string& t : kTables) {
        Outcome original = sinovDb(dir, {"export", file, t});
        ASSERT_EQ(original.status, 0) << original.err;
        EXPECT_EQ(sinovDb(dir, {"export", s.uri, t}).out, original.out) << t;
        EXPECT_EQ(sinovDb(dir, {"export", back, t}).out, original.out) << t;
    }
    EXPECT_EQ(sinovDb(dir, {"export", s.uri, "records", "--with-names", "--bom"}).out,
              sinovDb(dir, {"export", file, "records", "--with-names", "--bom"}).out);
    // The pictures export as their sizes; their bytes cross both ways unchanged.
    EXPECT_EQ(sinovDb(dir, {"export", s.uri, "sinov_pictures"}).out,
              "question_id,part,format,width,height,data\r\n2,a,png,1,1,1 bytes\r\n"
              "2,question,gif,64,48,4077 bytes\r\n6,d,jpeg,,,3145733 bytes\r\n");
    const std::vector<jet::Value> stored(kPictures.begin(), kPictures.end());
    EXPECT_EQ(picturesIn(file), stored);
    EXPECT_EQ(picturesIn(back), stored);
    {
        pg::Connection c(s.cluster.conninfo(s.db));
        pg::Result r = c.exec("SELECT data FROM sinov_pictures ORDER BY question_id, part");
        ASSERT_EQ(r.rows(), 3);
        for (int i = 0; i < r.rows(); ++i) {
            const std::string bytes = pg::byteaBytes(r.text(i, 0));
            EXPECT_EQ(jet::Binary(bytes.begin(), bytes.end()), kPictures[std::size_t(i)]) << i;
        }
    }
    // The exports include Mytable's ids 1, 3 and 6 and users' 1 and 3: kept, gaps and all.

    // New rows get ids past the highest, on the server and in the copied file.
    pg::Connection c(s.cluster.conninfo(s.db));
    EXPECT_EQ(c.exec("INSERT INTO \"Mytable\" (question) VALUES ('q') RETURNING id").text(0, 0),
              "7");
    EXPECT_EQ(c.exec("INSERT INTO users (login) VALUES ('new') RETURNING id").text(0, 0), "4");
    auto db = jet::Database::open(back, jet::OpenMode::ReadWriteShared);
    jet::Write w(*db);
    auto at = w.insert(u"Mytable", {{}, text("q"), {}, {}, {}, {}, {}, {}});
    w.commit();
    EXPECT_EQ(db->readRow(*db->table(u"Mytable"), at)[0], whole(7));
    EXPECT_EQ(sinovDb(dir, {"check", back}).status, 0);
}

TEST(SinovDbServer, CopyIsAllOrNothing) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    Server s;
    std::string file = makeDatabase(dir);
    ASSERT_EQ(sinovDb(dir, {"create", s.uri}, kPasswords).status, 0);
    pg::Connection c(s.cluster.conninfo(s.db));
    // A server whose last table is not empty takes nothing, not even the first tables.
    c.exec("INSERT INTO records VALUES (9, 'x', 1)");
    Outcome r = sinovDb(dir, {"copy", file, s.uri});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "sinov-db: table records on the server already holds 1 rows; copy fills only "
              "empty tables (sinov-db create makes them)\n");
    EXPECT_EQ(c.exec("SELECT count(*) FROM \"Tema\"").text(0, 0), "0");
    EXPECT_EQ(c.exec("SELECT count(*) FROM \"Mytable\"").text(0, 0), "0");

    // A file is not replaced, and one that cannot be made leaves nothing behind.
    c.exec("INSERT INTO users (id, login) VALUES (0, 'zero')");
    auto before = testing_support::readFile(file);
    r = sinovDb(dir, {"copy", s.uri, file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sinov-db: " + file + ": already exists; not replacing it\n");
    EXPECT_EQ(testing_support::readFile(file), before);
    r = sinovDb(dir, {"copy", s.uri, (dir / "new.mdb").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "sinov-db: table users: id 0 is not positive; a file's AutoNumbers start at 1\n");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"database.mdb", "stderr.txt", "stdin.txt"}));
}

TEST(SinovDbServer, CreateMakesTablesRolesAndDemoOnce) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    Server s;
    // As the README sets it up: a database owner that may create roles, not a superuser.
    s.cluster.psql("CREATE ROLE sinov_owner LOGIN CREATEROLE PASSWORD 'egasi'");
    s.cluster.psql("CREATE DATABASE maktab OWNER sinov_owner");
    s.db = "maktab";
    s.uri = "postgresql:///maktab?host=" + s.cluster.socketDir().string() +
            "&user=sinov_owner&password=egasi";
    Outcome r = sinovDb(dir, {"create", s.uri, "--demo"}, kPasswords);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sinovDb(dir, {"tables", s.uri}).out,
              "Tema\nMytable\nusers\nrecords\nsinov_options\nsinov_attempts\nsinov_answers\n"
              "sinov_pictures\nsinov_classes\nsinov_members\nsinov_grading\nsinov_grades\n");
    EXPECT_EQ(sinovDb(dir, {"export", s.uri, "tema"}).out,
              "tema\r\nMatematika\r\nOna tili\r\nTabiatshunoslik\r\n");
    Outcome check = sinovDb(dir, {"check", s.uri});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "12 tables, 18 rows: ok\n");
    // The roles sign in with the passwords given, and the student may not change a question.
    pg::Connection student(s.cluster.conninfo(s.db), pg::Login{"sinov_student", "o'quvchi parol"});
    EXPECT_THROW(student.exec("DELETE FROM \"Mytable\""), pg::Error);
    pg::Connection admin(s.cluster.conninfo(s.db), pg::Login{"sinov_admin", "ustoz:parol"});
    EXPECT_EQ(admin.exec("DELETE FROM \"Mytable\" WHERE tema = $1", {"Ona tili"}).affectedRows(),
              5);

    // A second create changes nothing: the tables are there; existing roles keep their password.
    r = sinovDb(dir, {"create", s.uri});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "role sinov_student exists already; its password stays as it is\n"
              "role sinov_admin exists already; its password stays as it is\n"
              "sinov-db: relation \"Tema\" already exists\n");
    EXPECT_EQ(sinovDb(dir, {"export", s.uri, "Tema"}).out,
              "tema\r\nMatematika\r\nOna tili\r\nTabiatshunoslik\r\n");
}

TEST(SinovDbServer, CreateNeedsAPasswordForEachNewRole) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    Server s;
    Outcome r = sinovDb(dir, {"create", s.uri}, "only one\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "sinov-db: no password for the role sinov_admin on standard input (one line for "
              "each new role)\n");
    EXPECT_EQ(sinovDb(dir, {"tables", s.uri}).out, "");
    pg::Connection c(s.cluster.conninfo(s.db));
    EXPECT_FALSE(
        c.exec("SELECT 1 FROM pg_roles WHERE rolname IN ('sinov_student', 'sinov_admin')").rows());
}

TEST(SinovDbServer, CheckNamesWhatIsWrong) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    Server s;
    ASSERT_EQ(sinovDb(dir, {"create", s.uri}, kPasswords).status, 0);
    pg::Connection c(s.cluster.conninfo(s.db));
    c.execScript(
        "REVOKE INSERT ON records FROM sinov_student;"
        "GRANT DELETE ON records TO sinov_admin;"
        "GRANT UPDATE ON sinov_attempts TO sinov_student;"
        "INSERT INTO users (id, login) VALUES (5, 'a');"
        "ALTER TABLE \"Tema\" ADD COLUMN code integer NOT NULL;"
        "ALTER TABLE \"Mytable\" ALTER COLUMN answer TYPE varchar(10);");
    Outcome r = sinovDb(dir, {"check", s.uri});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "table Tema: column code needs a value, but the application adds rows without it\n"
              "table Mytable: column answer is character varying(10), not character "
              "varying(255)\n"
              "table users: the next id would be 1, but ids up to 5 are taken; new rows would be "
              "refused\n"
              "role sinov_student may not INSERT on table records, which it needs\n"
              "role sinov_admin may DELETE on table records, which it must not\n"
              "role sinov_student may UPDATE on table sinov_attempts, which it must not\n"
              "12 tables, 1 rows: PROBLEMS FOUND\n");
}

TEST(SinovDbServer, SchemaAndImportOnAServer) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    Server s;
    ASSERT_EQ(sinovDb(dir, {"create", s.uri}, kPasswords).status, 0);
    auto csv = dir / "users.csv";
    std::string rows =
        "\xEF\xBB\xBFlogin,FirstName,pochta\r\nali,Ali,\r\n\"o'g'il, \"\"bola\"\"\",,\"\"\r\n";
    testing_support::writeFile(csv, {rows.begin(), rows.end()});
    Outcome r = sinovDb(dir, {"import", s.uri, "USERS", csv.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "2 rows added to USERS\n");
    EXPECT_EQ(sinovDb(dir, {"export", s.uri, "users"}).out,
              "id,login,parol,firstname,lastname,pochta\r\n1,ali,,Ali,,\r\n"
              "2,\"o'g'il, \"\"bola\"\"\",,,,\"\"\r\n");
    // All or nothing, and an identity is the server's to give.
    struct Case {
        std::string csv, err;
    };
    const Case cases[] = {
        {"user_id,degree\n1,2\nx,3\n",
         "sinov-db: line 3, column 1 (user_id): \"x\" is not a whole number\n"},
        {"user_id,degree\n1,2\n1,3000000000\n",
         "sinov-db: line 3: value \"3000000000\" is out of range for type integer\n"},
        {"id,tema\n1,x\n", "sinov-db: line 1, column 1: table records has no column id\n"},
    };
    for (const Case& k : cases) {
        r = sinovDb(dir, {"import", s.uri, "records"}, k.csv);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, k.err);
    }
    r = sinovDb(dir, {"import", s.uri, "users"}, "id,login\n9,x\n");
    EXPECT_EQ(r.err,
              "sinov-db: line 1, column 1: column id is an identity, which the database "
              "assigns; leave it out\n");
    EXPECT_EQ(sinovDb(dir, {"export", s.uri, "records"}).out, "user_id,tema,degree\r\n");

    r = sinovDb(dir, {"schema", s.uri, "mytable"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "table Mytable\nrows: 0\ncolumns:\n  id  integer identity\n  question  text\n"
              "  a  character varying(255)\n  b  character varying(255)\n"
              "  c  character varying(255)\n  d  character varying(255)\n"
              "  answer  character varying(255)\n  tema  character varying(255)\n"
              "indexes:\n  Mytable_pkey (id) PRIMARY KEY\nrights:\n"
              "  sinov_admin  DELETE, INSERT, SELECT, UPDATE\n  sinov_student  SELECT\n"
              "  sinov_test  DELETE, INSERT, REFERENCES, SELECT, TRIGGER, TRUNCATE, UPDATE\n");
    r = sinovDb(dir, {"export", s.uri, "nowhere"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sinov-db: database " + s.db + " on the server has no table nowhere\n");
}

TEST(SinovDbServer, AServerThatIsDownIsReportedInItsOwnWords) {
    REQUIRE_PG_CLUSTER();
    TempDir dir;
    Server s;
    s.cluster.stop();
    Outcome r = sinovDb(dir, {"tables", s.uri});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sinov-db: connection to server on socket \"" +
                         s.cluster.socketDir().string() + "/.s.PGSQL.5432\" failed"),
              std::string::npos)
        << r.err;
}
