// A server's commands, and copy, from sinov-db's command line: in sinov-db-server on Linux,
// in sinov-db itself on Windows.
#include <cstdio>
#include <exception>
#include <istream>

#include "import.h"
#include "server.h"

namespace sinov {

// Operands are passed on without a test here, so `line` must come from a parse that has checked
// their number for the command. Returns 0 when done, 1 on an exception or when check finds
// problems, and 2 for compact or a command not known here.
int runServerCommand(const CommandLine& line) {
    const std::string& where = line.where();
    const char* third = line.operand(1);
    try {
        if (line.command == "copy") {
            copyDatabase(where, third);
            return 0;
        }
        if (line.command == "create") {
            serverCreate(where, line.demo, askPasswordOnTerminal);
            return 0;
        }
        if (line.command == "upgrade") {
            for (const std::string& t : serverUpgrade(where))
                std::fprintf(stderr, "added table %s\n", t.c_str());
            return 0;
        }
        if (line.command == "import") {
            // The stream is valid only inside the callback, so the whole import runs there and
            // hands back just the count.
            const std::size_t rows = withCsvInput(
                line.operand(2), [&](std::istream& in) { return serverImport(where, third, in); });
            // Messages go to standard error, which leaves standard output to the commands' data.
            std::fprintf(stderr, "%zu rows added to %s\n", rows, third);
            return 0;
        }
        if (line.command == "tables") return serverTables(where);
        if (line.command == "schema") return serverSchema(where, third);
        if (line.command == "export") return serverExport(where, third, line.withNames, line.bom);
        if (line.command == "check") return serverCheck(where);
        if (line.command == "compact") {
            std::fputs("sinov-db: compact is for an Access file; a PostgreSQL server reuses the "
                       "space of deleted rows itself (autovacuum)\n",
                       stderr);
            return 2;
        }
    } catch (const std::exception& e) {
        // Standard output may be buffered; flushing first keeps rows already written ahead of the
        // message when both go to one place.
        std::fflush(stdout);
        std::fprintf(stderr, "sinov-db: %s\n", e.what());
        return 1;
    }
    return 2;
}

int serverCommand(int argc, char** argv) {
    // Parses the arguments again, since sinov-db hands them over as plain text to a separate
    // program.
    const auto line = parseCommandLine(argc, argv);
    if (!line) {
        std::fputs("sinov-db-server: run by sinov-db; see sinov-db --help\n", stderr);
        return 2;
    }
    return runServerCommand(*line);
}

}  // namespace sinov
