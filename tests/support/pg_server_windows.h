// The Windows half of pg_cluster.h. Under Wine a test program cannot start PostgreSQL (the
// server is a Linux program, and Wine has no Unix sockets), so scripts/windows starts one
// private cluster for all of them (tests/support/pg_test_server, a PgCluster::Tls) and names
// it in SINOV_TEST_SERVER: host, port and sslmode=verify-full. libpq finds the superuser's
// password and the authority's certificate where it looks on Windows, in
// %APPDATA%\postgresql\pgpass.conf and root.crt. Each test process makes databases of its own
// on that server, under names no other process uses.
#pragma once

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace testing_support {

class PgCluster {
public:
    static constexpr const char* kSuperuser = "sinov_test";

    // Why no server can be reached here, or empty when one can.
    static std::string unavailable() {
        if (server().empty())
            return "no server given: SINOV_TEST_SERVER names the one scripts/windows test starts";
        return {};
    }

    PgCluster() {
        if (server().empty()) throw std::runtime_error(unavailable());
        std::random_device rd;
        prefix_ = "test_w" + std::to_string(rd() % 1000000000u) + "_";
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // A key=value connection string for `database` (and `user`, the superuser when empty).
    std::string conninfo(const std::string& database = "postgres",
                         const std::string& user = {}) const {
        return server() + " dbname=" + database +
               " user=" + (user.empty() ? std::string(kSuperuser) : user);
    }

    // Runs `sql` as the superuser on `database`; returns the rows as psql -A -t prints them.
    std::string psql(const std::string& sql, const std::string& database = "postgres") const {
        std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(conninfo(database).c_str()),
                                                       &PQfinish);
        if (PQstatus(c.get()) != CONNECTION_OK)
            throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(c.get()));
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), sql.c_str()), &PQclear);
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQresultErrorMessage(r.get()));
        std::string out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            for (int j = 0; j < PQnfields(r.get()); ++j) {
                if (j) out += '|';
                out += PQgetvalue(r.get(), i, j);
            }
            out += "\n";
        }
        return out;
    }

    // A new, empty database with a name of its own.
    std::string createDatabase() {
        std::string name = prefix_ + std::to_string(++databases_);
        psql("CREATE DATABASE " + name);
        return name;
    }

private:
    static std::string server() {
        const char* s = std::getenv("SINOV_TEST_SERVER");
        return s ? s : "";
    }

    std::string prefix_;
    int databases_ = 0;
};

}  // namespace testing_support
