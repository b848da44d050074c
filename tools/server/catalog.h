// What sinov-db's server commands share: the server's tables and columns as its catalogue
// lists them, found by name as on a file (as written first, then with letter case ignored),
// the layouts a copy carries, and the rows that copy and create move.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pg/connection.h"
#include "pg/schema.h"
#include "server.h"

namespace sinov::server {

using Cell = std::optional<std::string>;

// s as a whole number; otherwise throws, naming `where`.
std::int64_t wholeNumber(const std::string& s, const std::string& where);
// Names equal with letter case ignored, as the file's engine compares them.
bool sameName(std::string_view a, std::string_view b);

// The layout of a table a copy carries: one of the four, or one of sinov's own.
const pg::TableLayout& layoutNamed(const std::string& name);
// The four tables, then those of sinov's own that `present` names.
std::vector<pg::TableLayout> copiedTables(const std::vector<std::string>& present);

struct ServerTable {
    std::string oid;
    std::string name;
};

struct ServerColumn {
    std::string name;
    std::string type;  // as the server writes it: "character varying(255)", "integer"...
    bool identity = false;
    bool required = false;  // NOT NULL without a default
};

std::optional<ServerTable> findTable(pg::Connection& c, const std::string& name);
// As findTable; throws when there is no such table.
ServerTable table(pg::Connection& c, const std::string& name);
std::vector<ServerColumn> columnsOf(pg::Connection& c, const ServerTable& t);
// The server's column for each column of `layout`, by name; throws when one is missing or
// when the server's table has others that a copy would lose.
std::vector<std::string> matchColumns(pg::Connection& c, const ServerTable& t,
                                      const pg::TableLayout& layout);
// The names quoted, with commas between them.
std::string columnList(pg::Connection& c, const std::vector<std::string>& names);
// The order rows are listed in: by the primary key, else as the server keeps them.
std::string orderOf(pg::Connection& c, const ServerTable& t);

// The tables a copy carries, read from a file.
DatabaseRows readFile(const std::filesystem::path& path);
// The demo topics, as `sinov-db create --demo` puts them in a file.
DatabaseRows demoContent();
// Adds the rows to the server's tables, several rows a statement, values bound; with
// `emptyOnly` refuses a table that holds rows already.
void insertRows(pg::Connection& c, const DatabaseRows& data, bool emptyOnly);

}  // namespace sinov::server
