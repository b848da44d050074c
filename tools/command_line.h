// sinov-db's command line for the commands on a file or a server (tables, schema, export,
// check, create, import, upgrade, copy), read once: sinov-db checks it and dispatches, and
// sinov-db-server, which sinov-db starts with the same command line, reads it the same way.
// report and questions read their own options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sinov {

extern const char* const kUsage;

struct CommandLine {
    std::string command;
    // The arguments after the command with the options taken out: FILE (or SERVER, or FROM)
    // first, then TABLE, CSV-FILE or TO as the command takes them.
    std::vector<std::string> operands;
    bool withNames = false, bom = false;  // export
    bool demo = false, indexed = false;   // create

    const std::string& where() const { return operands[0]; }
    // The operand at `i`, or null when there is none.
    const char* operand(std::size_t i) const {
        return i < operands.size() ? operands[i].c_str() : nullptr;
    }
};

// argv[1] the command. nullopt when the command is unknown or its arguments are wrong:
// export's --with-names and --bom may stand anywhere after the command; create's --demo and
// --indexed after FILE, each at most once.
std::optional<CommandLine> parseCommandLine(int argc, char** argv);

}  // namespace sinov
