// pg_test_server FOLDER: the private PostgreSQL server the Windows programs are tested against
// under Wine (scripts/windows). Starts a PgCluster::Tls, and a second one that it stops at once
// (a server that is down, on a port of its own); then writes into FOLDER:
//
//   ca.crt      the authority that signed the server's certificate
//   server.env  port=, password= (the superuser's, for pgpass.conf), down_port=
//
// and last an empty `ready`. Runs until SIGTERM, SIGINT or SIGHUP, then stops and removes
// both clusters.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/pg_cluster.h"

namespace {

std::string randomPassword() {
    std::random_device rd;
    const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 24; ++i) out += digits[rd() % 16];
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pg_test_server FOLDER\n", stderr);
        return 2;
    }
    // Blocked before anything starts, so a signal during the start-up ends the wait below.
    sigset_t stop;
    sigemptyset(&stop);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop, s);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    const std::filesystem::path folder = argv[1];
    try {
        const std::string password = randomPassword();
        testing_support::PgCluster server(testing_support::PgCluster::Tls{password});
        testing_support::PgCluster down(testing_support::PgCluster::Tls{randomPassword()});
        down.stop();
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(server.authority(), folder / "ca.crt",
                                   std::filesystem::copy_options::overwrite_existing);
        {
            std::ofstream env(folder / "server.env", std::ios::trunc);
            env << "port=" << server.port() << "\npassword=" << password
                << "\ndown_port=" << down.port() << "\n";
            if (!env) throw std::runtime_error("cannot write " + (folder / "server.env").string());
        }
        std::ofstream(folder / "ready").flush();
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pg_test_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
