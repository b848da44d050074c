// What the journal and sharing tests need besides the engine: the writer child process, the
// whole-file check `sinov-db check` makes, and mdbtools as an outside reader.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/text.h"

namespace sharing {

#ifndef _WIN32
}  // namespace sharing
extern char** environ;
namespace sharing {

// The writer child (writer_child.cpp): it reports on its descriptor 3 and waits for EOF on
// its descriptor 4. Killed and reaped by the destructor if still running.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int report[2], wait[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(wait, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // Above the descriptors the child gets, so dup2 never maps one onto itself.
        for (int* fd : {&report[0], &report[1], &wait[0], &wait[1]}) {
            int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 10);
            ::close(*fd);
            *fd = moved;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], 3);
        posix_spawn_file_actions_adddup2(&actions, wait[0], 4);
        std::vector<std::string> all{JET_WRITER_CHILD};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = ::posix_spawn(&pid_, JET_WRITER_CHILD, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
        ::close(wait[0]);
        report_ = report[0];
        wait_ = wait[1];
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error(std::string("cannot start ") + JET_WRITER_CHILD);
        }
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (report_ >= 0) ::close(report_);
        if (wait_ >= 0) ::close(wait_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next number the child reported; nullopt once it has ended.
    std::optional<std::uint32_t> report() {
        std::uint32_t v;
        std::size_t got = 0;
        while (got < sizeof v) {
            ssize_t n = ::read(report_, reinterpret_cast<char*>(&v) + got, sizeof v - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            got += static_cast<std::size_t>(n);
        }
        return v;
    }
    // Lets a child that waits for the parent go on.
    void release() {
        if (wait_ >= 0) ::close(wait_);
        wait_ = -1;
    }
    void kill() { ::kill(pid_, SIGKILL); }
    // Waits for the end; the wait status.
    int wait() {
        while (!status_) {
            int st = 0;
            if (::waitpid(pid_, &st, 0) == pid_)
                status_ = st;
            else if (errno != EINTR)
                status_ = -1;
        }
        return *status_;
    }
    bool running() {
        if (status_) return false;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) != pid_) return true;
        status_ = st;
        return false;
    }
    bool exitedCleanly() { return wait() == 0; }

private:
    pid_t pid_ = -1;
    int report_ = -1, wait_ = -1;
    std::optional<int> status_;
};

inline std::string describeStatus(int st) {
    if (WIFEXITED(st)) return "exit code " + std::to_string(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) return "signal " + std::to_string(WTERMSIG(st));
    return "status " + std::to_string(st);
}
#endif

// What `sinov-db check` verifies: every row of every table readable, user tables' row counts
// right, every index tree readable and in agreement with the rows. One line per problem.
inline std::vector<std::string> checkDatabase(const jet::Database& db) {
    jet::ReadLock lock(db);
    std::vector<std::string> problems;
    for (const auto& e : db.catalog()) {
        if (!e.isTable() || e.parentId != jet::CatalogEntry::kTablesContainer) continue;
        std::string name = jet::toUtf8(e.name);
        try {
            auto def = db.table(e.name);
            std::size_t count = 0;
            for (jet::RowCursor c(db, def); c.next(); ++count)
                for (const auto& col : def->columns) (void)c.value(col);
            if (count != def->rowCount && def->tableType != 'S')
                problems.push_back(name + ": definition says " + std::to_string(def->rowCount) +
                                   " rows, found " + std::to_string(count));
            for (const auto& ri : def->realIndexes)
                (void)jet::readIndexEntries(db.file(), *def, ri);
            for (const auto& p : jet::verifyIndexes(db, def)) problems.push_back(name + ": " + p);
        } catch (const jet::Error& err) {
            problems.push_back(name + ": " + err.what());
        }
    }
    return problems;
}

#ifndef _WIN32
// True when mdb-export can be run. Missing, it fails the test when CI is set (the set-up
// script installs it there); otherwise the caller leaves out what needs it.
inline bool mdbtoolsPresent() {
    static const bool present = std::system("command -v mdb-export >/dev/null 2>&1") == 0;
    if (!present) {
        const char* ci = std::getenv("CI");
        if (ci && *ci)
            ADD_FAILURE() << "mdbtools' mdb-export not found (CI is set: run scripts/setup)";
        else
            std::printf("mdbtools' mdb-export not found: its reads are left out\n");
    }
    return present;
}

// The rows mdb-export prints for `table`, or nullopt when it fails. Line breaks inside
// values are printed escaped, so lines are rows.
inline std::optional<std::size_t> mdbExportRows(const std::filesystem::path& file,
                                                const std::string& table) {
    std::string cmd = "mdb-export -H -e '" + file.string() + "' '" + table + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    std::size_t lines = 0;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        for (std::size_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    if (::pclose(p) != 0) return std::nullopt;
    return lines;
}
#endif

}  // namespace sharing
