// sinov-db check FILE: every table, row, long value and index page read, every index proved
// against the rows; exit 0 only when the file is sound.
#include <cstdio>

#include "file_commands.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/text.h"

namespace sinov {

// Damage inside a table is collected instead of ending the run, so one bad table doesn't hide the
// others. An error from opening the file or reading the catalog lies outside the try and leaves
// the function.
int checkCommand(const CommandLine& line) {
    ReadingFile file(line.where());
    const jet::Database& db = *file.db;
    if (db.file().rollbacks() > 0)
        std::fprintf(stdout, "an interrupted write was rolled back first\n");
    std::vector<std::string> problems;
    std::size_t tables = 0, rows = 0, entries = 0;
    for (const auto& e : db.catalog()) {
        if (!e.isTable() || e.parentId != jet::CatalogEntry::kTablesContainer) continue;
        std::string name = jet::toUtf8(e.name);
        try {
            // An error while reading rows skips the rest of this table, its indexes included; it
            // stays counted in tables, but its rows are not added to the total.
            auto def = db.table(e.name);
            ++tables;
            std::size_t count = 0;
            jet::RowCursor cursor(db, def);
            while (cursor.next()) {
                // The value is dropped because decoding it is the test: damage surfaces as a
                // jet::Error.
                for (const auto& c : def->columns) (void)cursor.value(c);
                ++count;
            }
            rows += count;
            // Access keeps exact counts only for user tables; system tables drift.
            if (count != def->rowCount && def->tableType != 'S')
                problems.push_back("table " + name + ": definition says " +
                                   std::to_string(def->rowCount) + " rows, found " +
                                   std::to_string(count));
            for (const auto& ri : def->realIndexes) {
                // Caught per index, so an unreadable one is reported and the remaining indexes and
                // verifyIndexes still run.
                try {
                    auto list = jet::readIndexEntries(db.file(), *def, ri);
                    entries += list.size();
                } catch (const jet::Error& err) {
                    problems.push_back("table " + name + ", index " + std::to_string(ri.number) +
                                       ": " + err.what());
                }
            }
            for (const auto& p : jet::verifyIndexes(db, def))
                problems.push_back("table " + name + ": " + p);
        } catch (const jet::Error& err) {
            problems.push_back("table " + name + ": " + err.what());
        }
    }
    for (const auto& p : problems) std::fprintf(stdout, "%s\n", p.c_str());
    std::fprintf(stdout, "%zu tables, %zu rows, %zu index entries: %s\n", tables, rows, entries,
                 problems.empty() ? "ok" : "DAMAGED");
    // A rollback reported above is not a problem in itself and leaves the exit code at 0.
    return problems.empty() ? 0 : 1;
}

}  // namespace sinov
