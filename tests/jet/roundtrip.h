// Scripted changes to one table of a database file, shared by the round-trip test and by
// the program that writes files for the outside readers to compare: rows covering every
// column type the table has, updates that shrink rows and grow them past their page, and
// deletes; and the rows the table must hold afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "jet/create.h"
#include "jet/database.h"

namespace roundtrip {

// Rows by home row id (page, slot). AutoNumber columns hold null: the engine picks them.
using Rows = std::map<std::pair<std::uint32_t, unsigned>, std::vector<jet::Value>>;

struct Outcome {
    Rows rows;                       // what the table must hold afterwards
    std::size_t added = 0;           // rows the script inserted
    std::size_t moved = 0;           // rows that had outgrown their page after the growing updates
    std::size_t oldRowsChanged = 0;  // rows that were in the file before, updated or deleted
};

// Runs the script on `table` of the file at `path`, in several writes with the file
// reopened between them. Throws jet::Error when the engine refuses a write; a refusal in
// the first write leaves the file as it was.
Outcome changeTable(const std::filesystem::path& path, const std::u16string& table);

// Every user table the engine lists, each changed by changeTable. Refused tables are
// returned with the engine's message; a refusal after the first write is an error.
struct FileOutcome {
    std::map<std::u16string, Outcome> written;
    std::map<std::u16string, std::string> refused;
};
FileOutcome changeFile(const std::filesystem::path& path);

// The rows of `table` as the file holds them.
Rows readRows(const jet::Database& db, const std::u16string& table);

// A table with a column of each type the format stores, AutoNumbers, and indexes over
// every type whose keys the engine computes (a text one included).
jet::TableLayout everyTypeTable();

// A table keyed by text as a teacher's database is: a text primary key, a descending text
// index, a composite one mixing directions and a number, and a unique one that skips nulls.
jet::TableLayout textKeysTable();

// `n` rows of short values that `table` accepts next to the rows it holds: values of their
// own in unique columns, AutoNumbers null.
std::vector<std::vector<jet::Value>> acceptableRows(const jet::Database& db,
                                                    const std::u16string& table, std::size_t n);

}  // namespace roundtrip
