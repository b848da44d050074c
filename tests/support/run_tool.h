// Runs one of our command-line programs as a shell would, for the tools' tests: its exit code,
// what it wrote to standard output, and its messages (line ends as on Linux).
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "support/fixtures.h"

namespace testing_support {

struct ToolOutcome {
    int status = -1;  // exit code
    std::string out, err;
};

// `program` with `args`, each quoted; standard error goes through a file in `dir`.
inline ToolOutcome runTool(const std::string& program, const TempDir& dir,
                           const std::vector<std::string>& args) {
#ifdef _WIN32
    // cmd.exe: double quotes, and one more pair around everything that /c takes off.
    auto q = [](const std::string& s) { return "\"" + s + "\""; };
    std::string cmd = q(std::filesystem::absolute(program).make_preferred().string());
#else
    auto q = [](const std::string& s) { return "'" + s + "'"; };
    std::string cmd = q(program);
#endif
    for (const auto& a : args) cmd += " " + q(a);
    // A file of its own for each run: under Wine the last run's handle on its file may not yet
    // be closed when the next starts, and cmd.exe then refuses the redirection
    // ("Sharing violation.") and runs nothing.
    static std::atomic<unsigned> runs{0};
    const auto errFile = dir / ("stderr-" + std::to_string(++runs) + ".txt");
    cmd += " 2>" + q(errFile.string());
    ToolOutcome r;
#ifdef _WIN32
    FILE* p = ::_popen(q(cmd).c_str(), "rb");
#else
    FILE* p = ::popen(cmd.c_str(), "r");
#endif
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
#ifdef _WIN32
    r.status = ::_pclose(p);
#else
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
#endif
    const auto err = readFile(errFile);
    r.err.assign(err.begin(), err.end());
#ifdef _WIN32
    // Messages go to a text-mode stream there: CR LF line ends.
    for (std::size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
#endif
    return r;
}

#ifdef SINOV_DB
// The build's sinov-db (the test program's SINOV_DB), run in `dir`.
inline ToolOutcome sinovDb(const TempDir& dir, const std::vector<std::string>& args) {
    return runTool(SINOV_DB, dir, args);
}
#endif

}  // namespace testing_support
