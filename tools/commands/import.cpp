// sinov-db import FILE TABLE [CSV-FILE]: the CSV's rows appended, all or none.
#include <cstdio>
#include <iostream>

#include "file_commands.h"
#include "import.h"
#include "jet/os_file.h"
#include "jet/text.h"

namespace sinov {

int importCommand(const CommandLine& line) {
    auto db = jet::Database::open(jet::os::fromUtf8(line.where()), jet::OpenMode::ReadWriteShared);
    const std::string& table = line.operands[1];
    const std::size_t rows = withCsvInput(line.operand(2), [&](std::istream& in) {
        return importCsv(*db, jet::fromUtf8(table), in);
    });
    std::fprintf(stderr, "%zu rows added to %s\n", rows, table.c_str());
    return 0;
}

}  // namespace sinov
