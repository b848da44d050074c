// Compaction: the database written anew with only what is live in it, as Access's "Compact
// and Repair" does. Rows and long values that were replaced or deleted leave pages behind that
// nothing refers to any more; a compacted file holds every table, row and catalog entry of the
// old one and none of those pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "database.h"

namespace jet {

struct CompactResult {
    std::uint32_t pagesBefore = 0;
    std::uint32_t pagesAfter = 0;
    std::size_t tables = 0;  // system tables included
    std::size_t rows = 0;
};

// Compacts the file at `path` in place. The compacted copy is written beside it, read back and
// compared with it table by table and row by row, its indexes proved against its rows, and
// only then takes the file's name. Refused while another program has the file open, and no
// other can open it until this is done. On any failure the file is as it was and no copy is
// left behind.
CompactResult compactFile(const std::filesystem::path& path);

// The two steps of compactFile. writeCompacted writes the copy of `source` to the new file
// `target`: the header page as it is (password, sort order, dates), every table with the
// same columns and indexes, every row in the order the source holds them with its AutoNumbers,
// and the catalog; the tables' ids change with their places, in the catalog, in permissions
// and in foreign keys. checkCompacted throws Error naming the first difference between the
// two, or the first index that does not match its rows.
void writeCompacted(const Database& source, const std::filesystem::path& target);
void checkCompacted(const Database& source, const Database& copy);

}  // namespace jet
