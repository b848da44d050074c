// sinov-db on a PostgreSQL server: the commands that take a file also take a server's URI,
// and `copy` moves the application's four tables between files and servers.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace sinov {

// The application's four tables in memory, each row one optional text per column of
// pg::applicationTables() (whole numbers as decimal text), rows in the order they are kept.
struct TableRows {
    std::string table;
    std::vector<std::vector<std::optional<std::string>>> rows;
};
using DatabaseRows = std::vector<TableRows>;

// Reads the four tables from a file or a server, each in one consistent state.
DatabaseRows readDatabase(const std::string& location);

// Copies the four tables whole from one place to another, ids kept and each identity counter
// moved past the highest id. A file target must not exist yet (it is built beside its final
// name and appears only when complete); a server target must hold the four tables, empty
// (`sinov-db create`), and is filled in one transaction. Nothing changes on an error.
void copyDatabase(const std::string& from, const std::string& to);

// Asks for a new role's password (the prompt names the role); throws to refuse.
using AskPassword = std::function<std::string(const std::string& role)>;
// The terminal's way: no echo, asked twice; from a pipe, one line per role.
std::string askPasswordOnTerminal(const std::string& role);

// sinov-db's commands with a server in place of the file; each returns the exit code and
// throws on errors, as the file's commands do.
int serverTables(const std::string& uri);
int serverSchema(const std::string& uri, const char* table);
int serverExport(const std::string& uri, const std::string& table, bool withNames, bool bom);
int serverCheck(const std::string& uri);
std::size_t serverImport(const std::string& uri, const std::string& table, std::istream& in);
// The tables, the student and administrator roles (asking for the passwords of roles that do
// not exist yet) and their rights, and with `demo` the demo topics; all in one transaction.
void serverCreate(const std::string& uri, bool demo, const AskPassword& ask);
// Adds those of sinov's own tables (exam options, attempts, answers) that the server lacks,
// and gives the two roles their rights on them; returns the names added.
std::vector<std::string> serverUpgrade(const std::string& uri);

// Runs one of the commands above (or copy) from sinov-db's checked command line; returns the
// exit code, errors said on standard error.
int runServerCommand(const CommandLine& line);
// The same from the command line sinov-db hands sinov-db-server (argv[1] the command).
int serverCommand(int argc, char** argv);

}  // namespace sinov
