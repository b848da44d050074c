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
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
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

    // Starts a server; throws std::runtime_error with the server's log when it cannot.
    // `durable` keeps the server's default fsync and commit settings (for measuring); tests
    // run without them.
    explicit PgCluster(bool durable = false) {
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
            runAsServer({(bin_ / "pg_ctl").string(), "-D", data().string(), "-l",
                         (dir_ / "server.log").string(), "-w", "-s", "start"});
            started_ = true;
        } catch (...) {
            teardown();
            throw;
        }
    }
    ~PgCluster() { teardown(); }

    // Stops the server (the folder stays until the object goes): a server that is down.
    void stop() {
        if (!started_) return;
        spawn({(bin_ / "pg_ctl").string(), "-D", data().string(), "-m", "immediate", "-w", "-s",
               "stop"},
              true, (dir_ / "stop.txt").string());
        started_ = false;
    }
    // Stops the server (its sessions ended, what was committed kept) and starts it again: every
    // connection to it is lost.
    void restart() {
        spawn({(bin_ / "pg_ctl").string(), "-D", data().string(), "-m", "fast", "-w", "-s",
               "stop"},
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
        return "host=" + dir_.string() + " dbname=" + database +
               " user=" + (user.empty() ? std::string(kSuperuser) : user);
    }
    // The same as a postgresql:// URI (the socket folder as the host parameter).
    std::string uri(const std::string& database = "postgres") const {
        return "postgresql:///" + database + "?host=" + dir_.string() + "&user=" + kSuperuser;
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
    bool asRoot_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool started_ = false;
    int databases_ = 0;
    mutable int commands_ = 0;
};

}  // namespace testing_support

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
