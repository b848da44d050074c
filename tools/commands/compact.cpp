// sinov-db compact FILE: the file written anew without the pages that replaced and deleted
// rows and pictures left behind, and put in its place only once read back whole.
#include <cstdio>

#include "file_commands.h"
#include "jet/compact.h"
#include "jet/os_file.h"

namespace sinov {

int compactCommand(const CommandLine& line) {
    jet::CompactResult r = jet::compactFile(jet::os::fromUtf8(line.where()));
    auto megabytes = [](std::uint32_t pages) { return pages * 4096.0 / (1024 * 1024); };
    std::fprintf(stdout, "%zu tables, %zu rows: %u pages (%.1f MB) before, %u (%.1f MB) after\n",
                 r.tables, r.rows, r.pagesBefore, megabytes(r.pagesBefore), r.pagesAfter,
                 megabytes(r.pagesAfter));
    return 0;
}

}  // namespace sinov
