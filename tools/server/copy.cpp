// sinov-db copy FROM TO: the application's tables whole between files and servers; and the
// reading and writing of those tables that create and copy share.
#include "windows_api.h"
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>

#include "app_schema.h"
#include "catalog.h"
#include "data/own_tables.h"
#include "jet/database.h"
#include "jet/os_file.h"
#include "jet/text.h"
#include "jet/write.h"

namespace sinov {

namespace server {

namespace {

// Larger jumps between ids than this are refused when a file receives them: the file's
// engine hands out AutoNumbers one by one, so each missing id costs a row written and removed.
constexpr std::int64_t kLargestIdGap = 1'000'000;

// Moves `from` to `to` unless `to` exists; never replaces a file.
void publish(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return;
    // Read at once, because later system calls may overwrite the thread's last error.
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)
        throw std::runtime_error(jet::os::utf8(to) + ": already exists; not replacing it");
    throw std::runtime_error(jet::os::utf8(to) + ": cannot create: " +
                             std::system_category().message(static_cast<int>(err)));
#else
    // The kernel tests for the name and renames in one step, so a file that appears after
    // writeFile's own test is still not replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // Saved before the message is built, since the calls that build it may change errno.
    int err = errno;
    if (err == EEXIST)
        throw std::runtime_error(jet::os::utf8(to) + ": already exists; not replacing it");
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call;
    // only these two go on to the hard link.
    if (err != EINVAL && err != ENOSYS)
        throw std::runtime_error(jet::os::utf8(to) + ": cannot create: " + std::strerror(err));
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // Both names now lead to the same complete file, so dropping the temporary one loses
        // nothing.
        std::filesystem::remove(from);
        return;
    }
    err = errno;
    if (err == EEXIST)
        throw std::runtime_error(jet::os::utf8(to) + ": already exists; not replacing it");
    throw std::runtime_error(jet::os::utf8(to) + ": cannot create: " + std::strerror(err));
#endif
}

// Builds the file under a temporary name and publishes it at the end. Rows go in by ascending id,
// because the engine, not the caller, assigns AutoNumbers.
void writeFile(const DatabaseRows& data, const std::filesystem::path& to) {
    // An early refusal that saves building the file for nothing; the test that counts is the one
    // in publish.
    if (std::filesystem::exists(to))
        throw std::runtime_error(jet::os::utf8(to) + ": already exists; not replacing it");
    std::random_device rd;
    // Kept in the target's own directory, because neither a rename nor a hard link can cross file
    // systems. A target "a.mdb" is built as ".a.mdb.part-" and a random number, which keeps runs
    // for the same target apart.
    std::filesystem::path part =
        to.parent_path() /
        jet::os::fromUtf8("." + jet::os::utf8(to.filename()) + ".part-" + std::to_string(rd()));
    try {
        {
            // The file gets the application's tables and, of sinov's own, just those present in
            // the data. For the application's tables ownTableLayout yields null, so they are not
            // added twice.
            std::vector<jet::TableLayout> tables = applicationTables();
            for (const TableRows& t : data)
                if (const jet::TableLayout* own = data::ownTableLayout(jet::fromUtf8(t.table)))
                    tables.push_back(*own);
            auto db = jet::Database::create(part, tables);
            jet::Write w(*db);
            for (const TableRows& t : data) {
                auto def = db->table(jet::fromUtf8(t.table));
                const pg::TableLayout& layout = layoutNamed(t.table);
                std::vector<std::size_t> at;  // definition column of each value
                int identity = -1;
                for (std::size_t i = 0; i < layout.columns.size(); ++i) {
                    const jet::Column* c = def->findColumn(jet::fromUtf8(layout.columns[i].name));
                    // `c` points into def->columns, so the difference is its index there. Row
                    // values stand in the layout's order and the file's columns may stand in
                    // another; at[i] leads from the first to the second.
                    at.push_back(static_cast<std::size_t>(c - def->columns.data()));
                    if (layout.columns[i].identity) identity = static_cast<int>(i);
                }
                std::vector<const std::vector<Cell>*> order;
                for (const auto& row : t.rows) order.push_back(&row);
                std::vector<std::int64_t> ids(t.rows.size());
                if (identity >= 0) {
                    auto idOf = [&](const std::vector<Cell>& row) {
                        const Cell& cell = row[static_cast<std::size_t>(identity)];
                        if (!cell)
                            throw std::runtime_error("table " + t.table + ": a row has no id");
                        return wholeNumber(*cell, "table " + t.table);
                    };
                    // Compares ids as numbers: as text "10" would come before "9", and the
                    // numbering below would take 9 for a repeated id. Pointers are sorted, so the
                    // rows themselves are not moved.
                    std::stable_sort(order.begin(), order.end(),
                                     [&](auto* a, auto* b) { return idOf(*a) < idOf(*b); });
                }
                // The engine gives each new row the next AutoNumber; numbers of ids that are
                // missing are used up by a row added and removed again.
                std::int64_t next = 1;
                const std::vector<jet::Value> empty(def->columns.size());
                for (const std::vector<Cell>* row : order) {
                    if (identity >= 0) {
                        std::int64_t id = wholeNumber(*(*row)[static_cast<std::size_t>(identity)],
                                                      "table " + t.table);
                        // `next` is one above the last id written, and the ids ascend, so a
                        // smaller id is either below 1 or a repeat. With ids 3 and 3, `next` is 4
                        // when the second arrives, and it is refused as used twice.
                        if (id < next)
                            throw std::runtime_error(
                                "table " + t.table + ": id " + std::to_string(id) +
                                (id < 1 ? " is not positive; a file's AutoNumbers start at 1"
                                        : " is used twice"));
                        // The limit holds for each jump, not for their sum. From `next` 1, id
                        // 1000001 is still accepted and 1000002 is refused. The test above has
                        // ensured id >= next, so the difference is never negative.
                        if (id - next > kLargestIdGap)
                            throw std::runtime_error("table " + t.table + ": the ids jump from " +
                                                     std::to_string(next - 1) + " to " +
                                                     std::to_string(id) +
                                                     ", more than a file can be brought to keep");
                        // Uses up the missing numbers. With ids 1 and 4, `next` is 2 when 4
                        // arrives; two rows take 2 and 3 and are removed, and the real row then
                        // gets 4.
                        for (; next < id; ++next) w.remove(*def, w.insert(*def, empty));
                        // Counts the number that the insert at the end of this pass will take, so
                        // each pass must insert exactly one row.
                        ++next;
                    }
                    std::vector<jet::Value> values(def->columns.size());
                    for (std::size_t i = 0; i < row->size(); ++i) {
                        // The identity is left out because the engine supplies it, and a null cell
                        // leaves its value as constructed.
                        if (static_cast<int>(i) == identity || !(*row)[i]) continue;
                        const jet::Column& c = def->columns[at[i]];
                        const std::string& cell = *(*row)[i];
                        if (c.type == jet::ColumnType::Long) {
                            values[at[i]] = wholeNumber(cell, "table " + t.table);
                        } else if (c.type == jet::ColumnType::Boolean) {
                            // A server sends "t", while readFile writes "true"; both must count,
                            // and any other text becomes false.
                            values[at[i]] = cell == "true" || cell == "t";
                        } else if (c.type == jet::ColumnType::DateTime) {
                            auto d = jet::parseDateTime(cell);
                            if (!d)
                                throw std::runtime_error("table " + t.table + ": \"" + cell +
                                                         "\" is not a date and time");
                            values[at[i]] = *d;
                        } else if (c.type == jet::ColumnType::Ole) {
                            // Bytes travel through DatabaseRows as bytea text, whether they came
                            // from a file or a server, and are turned back into raw bytes here.
                            const std::string bytes = pg::byteaBytes(cell);
                            values[at[i]] = jet::Binary(bytes.begin(), bytes.end());
                        } else {
                            values[at[i]] = jet::fromUtf8(cell);
                        }
                    }
                    w.insert(*def, values);
                }
            }
            // Commits all tables together. The block then ends `w` and `db`, so the file is no
            // longer in use here when publish renames it.
            w.commit();
        }
        publish(part, to);
    } catch (...) {
        // The error_code form does not throw, so a failed clean-up cannot take the place of the
        // error being passed on. This also clears the temporary file when publish refuses the
        // name.
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw;
    }
}
// Reads each table whole into memory under one snapshot, so rows that refer to one another across
// tables fit together even while others write.
DatabaseRows readServer(pg::Connection& c) {
    c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    DatabaseRows out;
    for (const pg::TableLayout& layout : copiedTables(pg::presentOwnTables(c))) {
        ServerTable t = table(c, layout.name);
        std::vector<std::string> names = matchColumns(c, t, layout);
        // Names the columns instead of using *, so value k of a row belongs to layout column k
        // however the server orders them.
        pg::Result r = c.exec("SELECT " + columnList(c, names) + " FROM " +
                              c.quoteIdentifier(t.name) + " ORDER BY " + orderOf(c, t));
        // Stored under the layout's name, not the server's spelling, because layoutNamed later
        // looks it up letter for letter.
        TableRows rows{layout.name, {}};
        rows.rows.reserve(static_cast<std::size_t>(r.rows()));
        for (int i = 0; i < r.rows(); ++i) {
            // Null and empty text stay apart: a null becomes an empty optional, an empty text an
            // optional holding "".
            std::vector<Cell> row;
            for (int k = 0; k < r.columns(); ++k)
                row.push_back(r.isNull(i, k) ? Cell{} : Cell{std::string(r.text(i, k))});
            rows.rows.push_back(std::move(row));
        }
        out.push_back(std::move(rows));
    }
    c.exec("COMMIT");
    return out;
}

// The rows and the identity counters change in one transaction, so an error in any table leaves
// none of them filled.
void writeServer(const DatabaseRows& data, const std::string& uri) {
    pg::Connection c(uri);
    pg::Transaction t(c);
    insertRows(c, data, true);
    // Rows that bring their own ids do not advance an identity's sequence; without this step the
    // next new row would be given an id already taken.
    pg::moveIdentitiesPastHighest(c);
    t.commit();
}

}  // namespace

// Checks each table's columns before reading its rows, and turns every value into text that both
// writeFile and a server's insert take.
DatabaseRows readFile(const std::filesystem::path& path) {
    auto db = jet::Database::open(path, jet::OpenMode::ReadOnly);
    // Held until the function returns, so it covers all the tables and not just one at a time.
    jet::ReadLock lock(*db);
    DatabaseRows out;
    std::vector<std::string> own;
    // sinov's own tables are optional: one that the file lacks is simply left out of the copy.
    for (const pg::TableLayout& t : pg::ownTables())
        if (db->hasTable(jet::fromUtf8(t.name))) own.push_back(t.name);
    for (const pg::TableLayout& layout : copiedTables(own)) {
        auto def = db->table(jet::fromUtf8(layout.name));
        std::string table = jet::toUtf8(def->name);
        std::vector<const jet::Column*> columns;
        for (const pg::ColumnLayout& cs : layout.columns) {
            const jet::Column* c = def->findColumn(jet::fromUtf8(cs.name));
            if (!c)
                throw std::runtime_error(jet::os::utf8(path) + ": table " + table +
                                         " has no column " + cs.name);
            using T = jet::ColumnType;
            // Tests the kind of column, not its values. A Byte, Integer or Long column all fit a
            // whole number, while a Text column holding digits does not.
            bool fits = false;
            switch (cs.kind) {
                case pg::ColumnKind::Integer:
                    fits = c->type == T::Byte || c->type == T::Integer || c->type == T::Long;
                    break;
                case pg::ColumnKind::Boolean:
                    fits = c->type == T::Boolean;
                    break;
                case pg::ColumnKind::DateTime:
                    fits = c->type == T::DateTime;
                    break;
                case pg::ColumnKind::Bytes:
                    fits = c->type == T::Ole;
                    break;
                default:
                    fits = c->type == T::Text || c->type == T::Memo;
            }
            if (!fits)
                throw std::runtime_error(jet::os::utf8(path) + ": column " + table + "." + cs.name +
                                         " is " + jet::typeName(c->type) +
                                         ", which the server's column cannot hold");
            columns.push_back(c);
        }
        // Compared by address, which works because `columns` holds pointers into this same
        // def->columns.
        for (const jet::Column& c : def->columns)
            if (std::find(columns.begin(), columns.end(), &c) == columns.end())
                throw std::runtime_error(jet::os::utf8(path) + ": table " + table +
                                         " has a column " + jet::toUtf8(c.name) +
                                         " that the application's table has not; it would be "
                                         "lost in the copy");
        TableRows rows{layout.name, {}};
        for (jet::RowCursor cursor(*db, def); cursor.next();) {
            std::vector<Cell> row;
            row.reserve(columns.size());
            for (const jet::Column* c : columns) {
                // The text forms are fixed here: "true" or "false", formatDateTime's text, bytea
                // text and decimal digits. What is left for the last branch must be a whole
                // number; std::get throws on anything else.
                jet::Value v = cursor.value(*c);
                if (jet::isNull(v))
                    row.emplace_back();
                else if (auto* s = std::get_if<std::u16string>(&v))
                    row.emplace_back(jet::toUtf8(*s));
                else if (auto* b = std::get_if<bool>(&v))
                    row.emplace_back(*b ? "true" : "false");
                else if (auto* d = std::get_if<jet::DateTime>(&v))
                    row.emplace_back(jet::formatDateTime(*d));
                else if (auto* b = std::get_if<jet::Binary>(&v))
                    row.emplace_back(pg::byteaText(
                        std::string_view(reinterpret_cast<const char*>(b->data()), b->size())));
                else
                    row.emplace_back(std::to_string(std::get<std::int64_t>(v)));
            }
            rows.rows.push_back(std::move(row));
        }
        out.push_back(std::move(rows));
    }
    return out;
}
// Writes the demo topics to a real file in a temporary directory and reads that back, so they pass
// through the same conversion as any copied file.
DatabaseRows demoContent() {
    std::random_device rd;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("sinov-demo-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directory(dir);
    // Declared before the file is made, so it clears the directory on an error as well. On success
    // it runs after the return value is built, when readFile has finished with the file. It
    // ignores errors because a destructor must not throw.
    struct Remove {
        std::filesystem::path p;
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove_all(p, ec);
        }
    } remove{dir};
    {
        auto db = jet::Database::create(dir / "demo.mdb", applicationTables());
        addDemoContent(*db);
    }
    return readFile(dir / "demo.mdb");
}

// Opens no transaction itself; the caller must hold one if a failure is to undo earlier
// statements. Tables are filled in the order of `data`.
void insertRows(pg::Connection& c, const DatabaseRows& data, bool emptyOnly) {
    for (const TableRows& rows : data) {
        const pg::TableLayout& layout = layoutNamed(rows.table);
        ServerTable t = table(c, layout.name);
        std::vector<std::string> names = matchColumns(c, t, layout);
        std::string target = c.quoteIdentifier(t.name);
        if (emptyOnly) {
            // The count arrives as text, so it is compared with "0" and can go into the message
            // unchanged.
            std::string n(c.exec("SELECT count(*) FROM " + target).text(0, 0));
            if (n != "0")
                throw std::runtime_error("table " + t.name + " on the server already holds " + n +
                                         " rows; copy fills only empty tables (sinov-db create "
                                         "makes them)");
        }
        const std::size_t width = names.size();
        // Keeps a statement to 8000 parameters, well below the 65535 that PostgreSQL can bind.
        // Five columns give 1600 rows a statement; the lower bound of 1 keeps the loop below
        // moving for a very wide table.
        const std::size_t batch = std::max<std::size_t>(1, 8000 / width);
        // Pictures are large: a statement also ends once its values reach this many bytes.
        constexpr std::size_t kBatchBytes = 16 << 20;
        std::string head = "INSERT INTO " + target + " (" + columnList(c, names) + ") VALUES ";
        for (std::size_t from = 0, to = 0; from < rows.rows.size(); from = to) {
            std::string sql = head;
            std::vector<pg::Param> params;
            std::size_t bytes = 0;
            // The size is tested before a row is added, so the row that crosses the limit still
            // goes along. With rows of 10 MiB a statement takes two, as 10 is below 16 and 20 is
            // not. A single row above the limit is sent alone, so `to` always passes `from`.
            for (to = from; to < rows.rows.size() && to - from < batch && bytes < kBatchBytes; ++to)
                for (const Cell& cell : rows.rows[to]) bytes += cell ? cell->size() : 0;
            params.reserve((to - from) * width);
            for (std::size_t r = from; r < to; ++r) {
                sql += r == from ? "(" : ", (";
                for (std::size_t k = 0; k < width; ++k) {
                    // The value is added first, so the new size is its parameter number, counted
                    // from 1 across the whole statement. With three columns the second row is ($4,
                    // $5, $6).
                    params.push_back(rows.rows[r][k]);
                    sql += (k ? ", $" : "$") + std::to_string(params.size());
                }
                sql += ")";
            }
            try {
                c.exec(sql, params);
            } catch (const pg::Error& e) {
                // Puts the table's name before the server's message, and the detail after it when
                // there is one.
                throw std::runtime_error("table " + t.name + ": " + e.what() +
                                         (e.detail().empty() ? "" : " (" + e.detail() + ")"));
            }
        }
    }
}

}  // namespace server

using namespace server;

// Whatever isServerLocation does not recognise is taken as a file path in UTF-8. A server
// connection lasts only for the read.
DatabaseRows readDatabase(const std::string& location) {
    if (!pg::isServerLocation(location)) return readFile(jet::os::fromUtf8(location));
    pg::Connection c(location);
    return readServer(c);
}

// The source is read whole into memory before the target is touched, so a source that cannot be
// read leaves the target as it was. The memory needed grows with the data, pictures included.
void copyDatabase(const std::string& from, const std::string& to) {
    DatabaseRows data = readDatabase(from);
    if (pg::isServerLocation(to))
        writeServer(data, to);
    else
        writeFile(data, jet::os::fromUtf8(to));
}

}  // namespace sinov
