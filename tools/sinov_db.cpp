// sinov-db: inspect, check and export Jet 4 (.mdb) database files, or the same tables on a
// PostgreSQL server, from the command line. The commands are in commands/ (a file's) and
// server/ (a server's, and copy); this reads the command line and hands it over.
#include "windows_api.h"
#ifdef _WIN32
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "command_line.h"
#include "commands/file_commands.h"
#include "jet/text.h"
#include "pg/location.h"
#ifdef SINOV_DB_REPORT_BUILTIN
#include "report_rows.h"
#endif
#ifdef SINOV_DB_QUESTIONS_BUILTIN
#include "questions_command.h"
#endif
#ifdef SINOV_DB_CLASSES_BUILTIN
#include "classes_command.h"
#endif
#ifdef SINOV_DB_SERVER_BUILTIN
#include "server.h"
#endif
#include "utf8_arguments.h"

namespace {

// On Linux the commands whose FILE is a server, and copy, are sinov-db-server's, beside this
// program, and the report is sinov-db-report's: libpq, libxlsxwriter and the libraries they
// load would slow every start of this one, which is linked statically for quick starts from
// scripts. The questions commands, which need Qt, are sinov-db-questions's, and the classes
// commands sinov-db-classes's. On Windows everything is linked statically, so all of them are
// in this program.
[[maybe_unused]] int runHelper(const char* name, const char* what, char** argv) {
#ifdef _WIN32
    (void)name;
    (void)argv;
    std::fprintf(stderr, "sinov-db: %s need the Linux build for now\n", what);
    return 1;
#else
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path helper = self.parent_path() / name;
    if (ec || ::access(helper.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "sinov-db: %s need %s beside sinov-db (%s)\n", what, name,
                     helper.c_str());
        return 1;
    }
    ::execv(helper.c_str(), argv);
    std::fprintf(stderr, "sinov-db: cannot start %s: %s\n", helper.c_str(), std::strerror(errno));
    return 1;
#endif
}

int fileCommand(const sinov::CommandLine& line) {
    using Run = int (*)(const sinov::CommandLine&);
    static constexpr std::pair<const char*, Run> kCommands[] = {
        {"tables", sinov::tablesCommand},  {"schema", sinov::schemaCommand},
        {"export", sinov::exportCommand},  {"check", sinov::checkCommand},
        {"create", sinov::createCommand},  {"import", sinov::importCommand},
        {"upgrade", sinov::upgradeCommand}, {"compact", sinov::compactCommand}};
    for (const auto& [name, run] : kCommands)
        if (line.command == name) return run(line);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    useUtf8Arguments(argc, argv);
    // Exports are bytes: no line ending may become CR LF on the way out.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(sinov::kUsage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(sinov::kUsage, stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "report")) {
#ifdef SINOV_DB_REPORT_BUILTIN
        return sinov::reportCommand(argc - 1, argv + 1);
#else
        return runHelper("sinov-db-report", "reports", argv);
#endif
    }
    if (!std::strcmp(argv[1], "questions")) {
#ifdef SINOV_DB_QUESTIONS_BUILTIN
        return sinov::questionsCommand(argc, argv);
#else
        return runHelper("sinov-db-questions", "the questions commands", argv);
#endif
    }
    if (!std::strcmp(argv[1], "classes")) {
#ifdef SINOV_DB_CLASSES_BUILTIN
        return sinov::classesCommand(argc, argv);
#else
        return runHelper("sinov-db-classes", "the classes commands", argv);
#endif
    }
    const auto line = sinov::parseCommandLine(argc, argv);
    if (!line) {
        std::fprintf(stderr, "sinov-db: unknown command or wrong arguments: %s\n\n%s", argv[1],
                     sinov::kUsage);
        return 2;
    }
    try {
        if (line->withNames &&
            !jet::equalsIgnoreCase(jet::fromUtf8(line->operands[1]), u"records")) {
            std::fprintf(stderr,
                         "sinov-db: --with-names works only with the records table, not %s\n",
                         line->operands[1].c_str());
            return 2;
        }
        if (line->command == "copy" || pg::isServerLocation(line->where())) {
#ifdef SINOV_DB_SERVER_BUILTIN
            return sinov::runServerCommand(*line);
#else
            return runHelper("sinov-db-server", "a server's commands", argv);
#endif
        }
        return fileCommand(*line);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "sinov-db: %s\n", e.what());
        return 1;
    }
}
