// sinov-db tables FILE: the user tables, one a line.
#include "file_commands.h"
#include "jet/os_file.h"
#include "jet/text.h"
#include "output.h"

namespace sinov {

ReadingFile::ReadingFile(const std::string& path)
    : db(jet::Database::open(jet::os::fromUtf8(path), jet::OpenMode::ReadOnly)), lock(*db) {}

int tablesCommand(const CommandLine& line) {
    ReadingFile file(line.where());
    Out out;
    for (const auto& n : file.db->tableNames()) {
        out.put(jet::toUtf8(n));
        out.put('\n');
    }
    out.flush();
    return 0;
}

}  // namespace sinov
