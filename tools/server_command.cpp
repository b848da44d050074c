// sinov-db's commands on a PostgreSQL server, and copy, after sinov-db has checked the
// arguments: in sinov-db-server on Linux, in sinov-db itself on Windows.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "server.h"

namespace sinov {

// Separates the two flags from the positional words, then dispatches on the first word, with the
// server as the second. Returns 0 when done, 1 when a command threw and 2 for wrong usage; schema,
// tables, export and check return their own status.
int serverCommand(int argc, char** argv) {
    std::vector<std::string> args;
    bool withNames = false, bom = false;
    for (int i = 1; i < argc; ++i) {
        // The flags may stand anywhere, since they are taken out before positions are counted:
        // "export --bom URI users" still has users as its third word.
        if (!std::strcmp(argv[i], "--with-names"))
            withNames = true;
        else if (!std::strcmp(argv[i], "--bom"))
            bom = true;
        else
            args.emplace_back(argv[i]);
    }
    if (args.size() < 2) {
        std::fputs("sinov-db-server: run by sinov-db; see sinov-db --help\n", stderr);
        return 2;
    }
    const std::string& cmd = args[0];
    const std::string& where = args[1];
    // Points into args, which must stay unchanged while `third` is in use.
    const char* third = args.size() > 2 ? args[2].c_str() : nullptr;
    try {
        if (cmd == "copy" && third) {
            sinov::copyDatabase(where, third);
            return 0;
        }
        if (cmd == "create") {
            sinov::serverCreate(where, third != nullptr, sinov::askPasswordOnTerminal);
            return 0;
        }
        if (cmd == "upgrade") {
            for (const std::string& t : sinov::serverUpgrade(where))
                std::fprintf(stderr, "added table %s\n", t.c_str());
            return 0;
        }
        if (cmd == "import" && third) {
            std::size_t rows;
            if (args.size() > 3) {
                // Binary mode hands the CSV reader the file's line ends as they are, also on
                // Windows.
                std::ifstream in(args[3], std::ios::binary);
                if (!in) throw std::runtime_error(args[3] + ": cannot open");
                rows = sinov::serverImport(where, third, in);
            } else {
                rows = sinov::serverImport(where, third, std::cin);
            }
            std::fprintf(stderr, "%zu rows added to %s\n", rows, third);
            return 0;
        }
        if (cmd == "tables") return sinov::serverTables(where);
        if (cmd == "schema") return sinov::serverSchema(where, third);
        // With --with-names the table may be left out; "records" then fills the parameter.
        if (cmd == "export" && (third || withNames))
            return sinov::serverExport(where, third ? third : "records", withNames, bom);
        if (cmd == "check") return sinov::serverCheck(where);
    } catch (const std::exception& e) {
        // Output already buffered goes out before the message, which keeps the two in order when
        // both streams share a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "sinov-db: %s\n", e.what());
        return 1;
    }
    // Reached also by a known command that lacks a word, such as import without a table.
    std::fprintf(stderr, "sinov-db: unknown command or wrong arguments: %s\n", cmd.c_str());
    return 2;
}

}  // namespace sinov
