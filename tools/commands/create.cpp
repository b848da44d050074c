// sinov-db create FILE [--demo] [--indexed]: a new file with the application's tables and
// sinov's own.
#include "app_schema.h"
#include "data/own_tables.h"
#include "file_commands.h"
#include "jet/os_file.h"

namespace sinov {

int createCommand(const CommandLine& line) {
    auto tables = line.indexed ? indexedApplicationTables() : applicationTables();
    const auto& own = data::ownTableLayouts();
    tables.insert(tables.end(), own.begin(), own.end());
    auto db = jet::Database::create(jet::os::fromUtf8(line.where()), tables);
    if (line.demo) addDemoContent(*db);
    return 0;
}

}  // namespace sinov
