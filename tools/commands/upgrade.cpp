// sinov-db upgrade FILE: sinov's own tables added where the file lacks them.
#include <cstdio>

#include "data/own_tables.h"
#include "file_commands.h"
#include "jet/os_file.h"
#include "jet/text.h"
#include "jet/write.h"

namespace sinov {

int upgradeCommand(const CommandLine& line) {
    auto db = jet::Database::open(jet::os::fromUtf8(line.where()), jet::OpenMode::ReadWriteShared);
    jet::Write w(*db);
    std::vector<std::string> added;
    for (const jet::TableLayout& t : data::ownTableLayouts())
        if (!db->hasTable(t.name)) {
            w.createTable(t);
            added.push_back(jet::toUtf8(t.name));
        }
    w.commit();
    for (const std::string& t : added) std::fprintf(stderr, "added table %s\n", t.c_str());
    return 0;
}

}  // namespace sinov
