// The rollback journal beside a database: before-images of the pages one write changes, made
// durable before the database is touched, so an interrupted write can always be undone.
//
// Layout: a 64-byte header, then one record per page (page number, 4 spare bytes, the page
// as it was). The magic at the head is written last, after everything else is on disk; a
// journal without it never became valid and the database was not touched.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "page_file.h"

namespace jet::journal {

std::string pathFor(const std::string& database);

enum class State {
    Absent,
    Unfinished,  // no magic: the writer stopped before touching the database
    Hot,         // complete and ours: the database may be half-written; roll back
    Foreign,     // made for another database file
    Damaged,     // complete-looking but truncated or failing its checksums
};

struct Inspection {
    State state = State::Absent;
    std::string why;  // for Foreign and Damaged
    std::uint32_t originalPages = 0;
    std::vector<std::pair<std::uint32_t, Page>> pages;  // for Hot
};

std::uint64_t checksum(const std::uint8_t* data, std::size_t size,
                       std::uint64_t seed = 0xcbf29ce484222325ull);

// Reads and validates the journal at `path` against the database whose page 0 is `page0`.
Inspection inspect(const std::string& path, const Page& page0);

// Writes a complete journal (durably when `sync`).
void write(const std::string& path, const Page& page0, std::uint32_t originalPages,
           const std::vector<std::pair<std::uint32_t, Page>>& before, bool sync);

// Removes the journal; with `sync`, makes the removal durable too.
void remove(const std::string& path, bool sync);

}  // namespace jet::journal
