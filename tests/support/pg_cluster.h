// A private PostgreSQL server for one test process: its own data folder under the temporary
// directory, reachable only through a Unix socket in that folder (no TCP port), stopped and
// removed when the object goes. The bootstrap superuser connects without a password; every
// other role is checked with its password (scram-sha-256), so the roles' rights and
// passwords are tested for real.
//
// initdb takes seconds, so its output is kept once per machine as a template (made under a
// lock, owned by the server's user, never trusted if anyone else could have written it)
// and each cluster starts from a copy.
//
// Since the server refuses to run as root (CI runs as root), it then runs as Debian's
// `postgres` system user through runuser.
//
// Programs under Wine have no Unix sockets: for them a cluster listens on 127.0.0.1 as well
// (PgCluster::Tls), and the Windows test programs reach it through the same interface
// (the _WIN32 half below), told where it is by scripts/windows.
#pragma once

#ifdef _WIN32
#include "support/pg_server_windows.h"
#else

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

class PgCluster {
public:
    static constexpr const char* kSuperuser = "sinov_test";

    // Where the server's programs are, or empty when PostgreSQL is not installed.
    static std::filesystem::path binaries() {
        if (const char* env = std::getenv("SINOV_PG_BIN"); env && *env) return env;
        std::filesystem::path preferred = "/usr/lib/postgresql/15/bin";
        if (std::filesystem::exists(preferred / "postgres")) return preferred;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
            if (std::filesystem::exists(e.path() / "bin" / "postgres")) return e.path() / "bin";
        return {};
    }

    // Why no cluster can be started here, or empty when one can.
    static std::string unavailable() {
        if (binaries().empty())
            return "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/postgres); "
                   "scripts/setup installs it";
        if (::geteuid() == 0 && !::getpwnam("postgres"))
            return "running as root, and there is no 'postgres' user to run the server as";
        return {};
    }

    // A cluster that also listens on 127.0.0.1, on a free port, TLS only, with a certificate for
    // localhost from an authority of its own (made with the openssl program), and every login
    // over TCP checked with its password (scram-sha-256), the superuser's being `password`.
    struct Tls {
        std::string password;
    };

    // Starts a server; throws std::runtime_error with the server's log when it cannot.
    // `durable` keeps the server's default fsync and commit settings (for measuring); tests
    // run without them.
    explicit PgCluster(bool durable = false) : PgCluster(durable, nullptr) {}
    explicit PgCluster(const Tls& tls) : PgCluster(false, &tls) {}
    ~PgCluster() { teardown(); }

    // The TCP port of a Tls cluster, and the certificate of the authority that signed its own.
    int port() const { return port_; }
    std::filesystem::path authority() const { return dir_ / "ca.crt"; }

    // Stops the server (the folder stays until the object goes): a server that is down.
    void stop() {
        if (!started_) return;
        spawn({(bin_ / "pg_ctl").string(), "-D", data().string(), "-m", "immediate", "-w", "-s",
               "stop"},
              true, (dir_ / "stop.txt").string());
        started_ = false;
    }

private:
    PgCluster(bool durable, const Tls* tls) {
        bin_ = binaries();
        if (bin_.empty()) throw std::runtime_error(unavailable());
        resolveUser();
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("sinov-pg-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directory(dir_);
        try {
            ::chmod(dir_.c_str(), 0700);
            giveToServerUser(dir_);
            std::filesystem::path tmpl = templateDir();
            runAsServer({"cp", "-a", tmpl.string(), data().string()});
            appendLine(data() / "postgresql.conf",
                       "unix_socket_directories = '" + dir_.string() + "'");
            if (durable)
                appendLine(data() / "postgresql.conf",
                           "fsync = on\nsynchronous_commit = on\nfull_page_writes = on");
            if (tls) {
                listenWithTls();
            } else {
                runAsServer({(bin_ / "pg_ctl").string(), "-D", data().string(), "-l",
                             (dir_ / "server.log").string(), "-w", "-s", "start"});
            }
            started_ = true;
            if (tls)
                psql("ALTER ROLE " + std::string(kSuperuser) + " PASSWORD '" + tls->password + "'");
        } catch (...) {
            teardown();
            throw;
        }
    }

public:
    // Stops the server (its sessions ended, what was committed kept) and starts it again: every
    // connection to it is lost.
    void restart() {
        spawn({(bin_ / "pg_ctl").string(), "-D", data().string(), "-m", "fast", "-w", "-s", "stop"},
              true, (dir_ / "stop.txt").string());
        runAsServer({(bin_ / "pg_ctl").string(), "-D", data().string(), "-l",
                     (dir_ / "server.log").string(), "-w", "-s", "start"});
        started_ = true;
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    const std::filesystem::path& socketDir() const { return dir_; }

    // A key=value connection string for `database` (and `user`, the superuser when empty).
    std::string conninfo(const std::string& database = "postgres",
                         const std::string& user = {}) const {
        return "host=" + dir_.string() + portParameter(" port=") + " dbname=" + database +
               " user=" + (user.empty() ? std::string(kSuperuser) : user);
    }
    // The same as a postgresql:// URI (the socket folder as the host parameter).
    std::string uri(const std::string& database = "postgres") const {
        return "postgresql:///" + database + "?host=" + dir_.string() + portParameter("&port=") +
               "&user=" + kSuperuser;
    }

    // Runs psql as the superuser on `database` with `sql`; returns its output.
    std::string psql(const std::string& sql, const std::string& database = "postgres") const {
        return capture({(bin_ / "psql").string(), "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                        "-d", conninfo(database), "-c", sql});
    }

    // A new, empty database with a name of its own.
    std::string createDatabase() {
        std::string name = "test_" + std::to_string(++databases_);
        psql("CREATE DATABASE " + name);
        return name;
    }

private:
    std::filesystem::path data() const { return dir_ / "data"; }
    // The port names the socket's file too; only a Tls cluster leaves the default one.
    std::string portParameter(const char* name) const {
        return port_ ? name + std::to_string(port_) : std::string();
    }

    // The authority, the server's key and certificate, the settings and the logins of a Tls
    // cluster; then the start on a free port (another program may take the port between the
    // look and the start: then the next one is tried).
    void listenWithTls() {
        auto file = [&](const char* name) { return " '" + (dir_ / name).string() + "'"; };
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        shell("openssl req -x509" + key + " -days 2 -subj '/CN=sinov test authority'" +
              " -addext basicConstraints=critical,CA:TRUE" +
              " -addext keyUsage=critical,keyCertSign,cRLSign" + " -keyout" + file("ca.key") +
              " -out" + file("ca.crt"));
        shell("openssl req" + key + " -subj /CN=localhost -keyout" + file("server.key") + " -out" +
              file("server.csr"));
        appendLine(dir_ / "server.ext", "subjectAltName = DNS:localhost, IP:127.0.0.1");
        shell("openssl x509 -req -days 2 -in" + file("server.csr") + " -CA" + file("ca.crt") +
              " -CAkey" + file("ca.key") + " -CAcreateserial -extfile" + file("server.ext") +
              " -out" + file("server.crt"));
        for (const char* f : {"server.key", "server.crt"}) {
            ::chmod((dir_ / f).c_str(), 0600);
            giveToServerUser(dir_ / f);
        }
        appendLine(data() / "postgresql.conf",
                   "listen_addresses = '127.0.0.1'\nssl = on\n"
                   "ssl_cert_file =" +
                       file("server.crt") + "\nssl_key_file =" + file("server.key"));
        {
            std::ofstream hba(data() / "pg_hba.conf", std::ios::trunc);
            hba << "local all " << kSuperuser << " trust\n"
                << "local all all scram-sha-256\n"
                << "hostssl all all 127.0.0.1/32 scram-sha-256\n";
            if (!hba) throw std::runtime_error("cannot write pg_hba.conf");
        }
        for (int attempt = 1;; ++attempt) {
            port_ = freePort();
            // The last of the lines for a setting wins; restart() keeps the port.
            appendLine(data() / "postgresql.conf", "port = " + std::to_string(port_));
            int rc = spawn({(bin_ / "pg_ctl").string(), "-D", data().string(), "-l",
                            (dir_ / "server.log").string(), "-w", "-s", "start"},
                           true, (dir_ / "start.txt").string());
            if (rc == 0) return;
            if (attempt == 5)
                throw std::runtime_error(
                    "the server did not start: " + readAll(dir_ / "start.txt") +
                    readAll(dir_ / "server.log"));
        }
    }

    // A TCP port on 127.0.0.1 that nothing listens on now.
    static int freePort() {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) throw std::runtime_error("cannot make a socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        ::close(s);
        if (!ok) throw std::runtime_error("cannot find a free port on 127.0.0.1");
        return ntohs(a.sin_port);
    }

    // Runs a command line through sh, its output kept for the error.
    void shell(const std::string& command) const { capture({"sh", "-c", command}); }

    void resolveUser() {
        asRoot_ = ::geteuid() == 0;
        if (!asRoot_) {
            uid_ = ::geteuid();
            gid_ = ::getegid();
            return;
        }
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) throw std::runtime_error(unavailable());
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
    }

    void giveToServerUser(const std::filesystem::path& p) const {
        if (asRoot_ && ::chown(p.c_str(), uid_, gid_) != 0)
            throw std::runtime_error("cannot give " + p.string() + " to the postgres user");
    }

    static void appendLine(const std::filesystem::path& file, const std::string& line) {
        std::ofstream out(file, std::ios::app);
        out << line << "\n";
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }

    // Runs a program (as the server's user when running as root), output to `log`.
    static int spawn(const std::vector<std::string>& args, bool asServer, const std::string& log) {
        std::vector<std::string> full;
        if (asServer && ::geteuid() == 0) full = {"runuser", "-u", "postgres", "--"};
        full.insert(full.end(), args.begin(), args.end());
        pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
        if (pid == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0) ::dup2(null, 0);
            std::vector<char*> argv;
            for (auto& a : full) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string readAll(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string capture(const std::vector<std::string>& args) const {
        std::filesystem::path log = dir_ / ("out-" + std::to_string(++commands_) + ".txt");
        int rc = spawn(args, false, log.string());
        std::string out = readAll(log);
        std::filesystem::remove(log);
        if (rc != 0)
            throw std::runtime_error(args[0] + " failed (" + std::to_string(rc) + "): " + out);
        return out;
    }

    void runAsServer(const std::vector<std::string>& args) const {
        std::filesystem::path log = dir_ / ("out-" + std::to_string(++commands_) + ".txt");
        int rc = spawn(args, true, log.string());
        if (rc != 0) {
            std::string why = readAll(log) + readAll(dir_ / "server.log");
            throw std::runtime_error(args[0] + " failed (" + std::to_string(rc) + "): " + why);
        }
    }

    // The initdb output shared by all clusters of this machine and server user. Anything
    // found there that the server's user does not own alone is not used.
    std::filesystem::path templateDir() const {
        std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("sinov-pg-template-" + std::to_string(uid_) + "-" +
                                      bin_.parent_path().filename().string() + "-v1");
        std::filesystem::path ready = root / "data";
        std::filesystem::path lockPath = root.string() + ".lock";
        int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) throw std::runtime_error("cannot open " + lockPath.string());
        ::flock(lock, LOCK_EX);
        struct Unlock {
            int fd;
            ~Unlock() { ::close(fd); }
        } unlock{lock};
        if (trusted(root) && trusted(ready) && std::filesystem::exists(ready / "PG_VERSION"))
            return ready;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        std::filesystem::create_directory(root);
        ::chmod(root.c_str(), 0700);
        giveToServerUser(root);
        std::filesystem::path building = root / "building";
        std::filesystem::path log = root / "initdb.log";
        int rc = spawn({(bin_ / "initdb").string(), "-D", building.string(), "-U", kSuperuser, "-E",
                        "UTF8", "--locale=C.UTF-8", "-A", "trust", "-N"},
                       true, log.string());
        if (rc != 0) throw std::runtime_error("initdb failed: " + readAll(log));
        // Tests need speed, not durability; the socket is the only way in.
        appendLine(building / "postgresql.conf",
                   "listen_addresses = ''\nfsync = off\nsynchronous_commit = off\n"
                   "full_page_writes = off\nmax_connections = 200\n"
                   "password_encryption = 'scram-sha-256'");
        {
            std::ofstream hba(building / "pg_hba.conf", std::ios::trunc);
            hba << "local all " << kSuperuser << " trust\n"
                << "local all all scram-sha-256\n";
            if (!hba) throw std::runtime_error("cannot write pg_hba.conf");
        }
        std::filesystem::rename(building, ready);
        return ready;
    }

    bool trusted(const std::filesystem::path& p) const {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid_ &&
               (st.st_mode & 022) == 0;
    }

    void teardown() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path bin_, dir_;
    int port_ = 0;
    bool asRoot_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool started_ = false;
    int databases_ = 0;
    mutable int commands_ = 0;
};

}  // namespace testing_support

#endif  // _WIN32

// Skips the test when no PostgreSQL server can be started here; fails instead when CI is
// set, where every test must run.
#define REQUIRE_PG_CLUSTER()                                          \
    do {                                                              \
        std::string why_ = testing_support::PgCluster::unavailable(); \
        if (!why_.empty()) {                                          \
            const char* ci_ = std::getenv("CI");                      \
            if (ci_ && *ci_) GTEST_FAIL() << why_;                    \
            GTEST_SKIP() << why_;                                     \
        }                                                             \
    } while (0)
