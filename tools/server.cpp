/*
 * Copies whole databases between Jet files and PostgreSQL servers, and lists, exports, checks,
 * fills, creates and upgrades the server side. A copy passes through one in-memory form,
 * DatabaseRows: readFile and readServer turn a table into rows of optional strings in the column
 * order of its pg::TableLayout, and writeFile and insertRows turn those rows back, so either kind
 * of source fits either kind of target. Columns are matched by name against the layouts, and a
 * difference that would lose data stops the copy. Changes to a server run in one pg::Transaction,
 * and a new file is built under a temporary name and published last, so a failure part way does
 * not leave a half-filled target.
 */
#include "server.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>

#include "app_schema.h"
#include "csv.h"
#include "data/own_tables.h"
#include "import.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/os_file.h"
#include "jet/text.h"
#include "jet/write.h"
#include "pg/connection.h"
#include "pg/schema.h"

namespace sinov {

namespace {

using Cell = std::optional<std::string>;

// Larger jumps between ids than this are refused when a file receives them: the file's
// engine hands out AutoNumbers one by one, so each missing id costs a row written and removed.
constexpr std::int64_t kLargestIdGap = 1'000'000;

// Takes the whole string or nothing: std::from_chars stops at the first character that does not
// fit, so "12a" leaves p short of the end and is refused. An empty string, a leading space or plus
// sign, and a number too large for 64 bits fail through ec with the same message. `where` only
// opens the message.
std::int64_t wholeNumber(const std::string& s, const std::string& where) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        throw std::runtime_error(where + ": \"" + s + "\" is not a whole number");
    return v;
}

// Goes through jet's own comparison, so that a name counts as the same here when it would count as
// the same in a file.
bool sameName(std::string_view a, std::string_view b) {
    return jet::equalsIgnoreCase(jet::fromUtf8(std::string(a)), jet::fromUtf8(std::string(b)));
}

// The layout of a table a copy carries: one of the four, or one of sinov's own.
const pg::TableLayout& layoutNamed(const std::string& name) {
    // The loop takes the addresses of the two lists, so the reference returned points into them
    // and not into a copy.
    for (const auto* list : {&pg::applicationTables(), &pg::ownTables()})
        for (const pg::TableLayout& t : *list)
            if (t.name == name) return t;
    // A logic_error, not a runtime_error: the names asked for come from DatabaseRows, which the
    // readers fill from these same layouts.
    throw std::logic_error("no table layout " + name);
}

// The four tables, then those of sinov's own that `present` names.
std::vector<pg::TableLayout> copiedTables(const std::vector<std::string>& present) {
    // Starts from a copy of the list, so the additions below do not touch the shared one. The
    // result's order is the order in which tables are read, and later written.
    std::vector<pg::TableLayout> out = pg::applicationTables();
    for (const pg::TableLayout& t : pg::ownTables())
        if (std::find(present.begin(), present.end(), t.name) != present.end()) out.push_back(t);
    return out;
}

// --- files -----------------------------------------------------------------------------

DatabaseRows readFile(const std::filesystem::path& path) {
    // The lock is taken before the first look at the tables and held until the function returns,
    // so all of them are read under the same lock. It is declared after db and therefore released
    // before db is closed.
    auto db = jet::Database::open(path, jet::OpenMode::ReadOnly);
    jet::ReadLock lock(*db);
    DatabaseRows out;
    std::vector<std::string> own;
    // Tables of sinov's own are optional in a file; those it lacks are left out of the copy
    // instead of being reported.
    for (const pg::TableLayout& t : pg::ownTables())
        if (db->hasTable(jet::fromUtf8(t.name))) own.push_back(t.name);
    for (const pg::TableLayout& layout : copiedTables(own)) {
        auto def = db->table(jet::fromUtf8(layout.name));
        // The name as the file spells it, for messages; the rows themselves are filed under the
        // layout's name.
        std::string table = jet::toUtf8(def->name);
        // One entry for each layout column, in layout order. This order, not the file's, decides
        // the position of every cell in a row, and writeFile and insertRows rely on it.
        std::vector<const jet::Column*> columns;
        for (const pg::ColumnLayout& cs : layout.columns) {
            const jet::Column* c = def->findColumn(jet::fromUtf8(cs.name));
            if (!c)
                throw std::runtime_error(jet::os::utf8(path) + ": table " + table +
                                         " has no column " + cs.name);
            using T = jet::ColumnType;
            // Types are checked before a row is read, so an unsuitable column stops the copy early
            // and is reported by name. A Byte, for example, fits an Integer column, while a Text
            // column does not, even if it holds only digits.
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
                default:
                    fits = c->type == T::Text || c->type == T::Memo;
            }
            if (!fits)
                throw std::runtime_error(jet::os::utf8(path) + ": column " + table + "." + cs.name +
                                         " is " + jet::typeName(c->type) +
                                         ", which the server's column cannot hold");
            columns.push_back(c);
        }
        // The check in the other direction. The pointers collected above point into def->columns,
        // so comparing addresses tells which of the file's columns no layout column claimed.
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
                // A null becomes an empty optional, which keeps it apart from an empty string.
                // Whatever is not null, text, boolean or date is taken as an integer; std::get
                // would throw for another kind.
                jet::Value v = cursor.value(*c);
                if (jet::isNull(v))
                    row.emplace_back();
                else if (auto* s = std::get_if<std::u16string>(&v))
                    row.emplace_back(jet::toUtf8(*s));
                else if (auto* b = std::get_if<bool>(&v))
                    row.emplace_back(*b ? "true" : "false");
                else if (auto* d = std::get_if<jet::DateTime>(&v))
                    row.emplace_back(jet::formatDateTime(*d));
                else
                    row.emplace_back(std::to_string(std::get<std::int64_t>(v)));
            }
            rows.rows.push_back(std::move(row));
        }
        out.push_back(std::move(rows));
    }
    return out;
}

// Moves `from` to `to` unless `to` exists; never replaces a file.
void publish(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing name.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return;
    // Read at once, since a later system call could overwrite the thread's last error.
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)
        throw std::runtime_error(jet::os::utf8(to) + ": already exists; not replacing it");
    throw std::runtime_error(jet::os::utf8(to) + ": cannot create: " +
                             std::system_category().message(static_cast<int>(err)));
#else
    // RENAME_NOREPLACE makes the test for an existing name and the rename a single step in the
    // kernel, so a file that appears at the last moment is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int err = errno;
    if (err == EEXIST)
        throw std::runtime_error(jet::os::utf8(to) + ": already exists; not replacing it");
    // EINVAL and ENOSYS mean that the file system or the kernel does not know the flag, and only
    // these two go on to the hard link below. Other errors, such as a missing right on the
    // directory, end here.
    if (err != EINVAL && err != ENOSYS)
        throw std::runtime_error(jet::os::utf8(to) + ": cannot create: " + std::strerror(err));
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // After the link both names lead to the same file, so removing the old one loses no data
        // and completes the move.
        std::filesystem::remove(from);
        return;
    }
    // errno is read again because link has set it since; the EEXIST test now concerns the link and
    // not the rename.
    err = errno;
    if (err == EEXIST)
        throw std::runtime_error(jet::os::utf8(to) + ": already exists; not replacing it");
    throw std::runtime_error(jet::os::utf8(to) + ": cannot create: " + std::strerror(err));
#endif
}

// Builds the file beside its destination under a temporary name and moves it into place only when
// complete. Rows are inserted in the order of their ids, because the engine and not this code
// numbers them.
void writeFile(const DatabaseRows& data, const std::filesystem::path& to) {
    // An early refusal that saves the work of building the file. It does not settle the matter,
    // since the name may be taken in the meantime; publish decides that at the end.
    if (std::filesystem::exists(to))
        throw std::runtime_error(jet::os::utf8(to) + ": already exists; not replacing it");
    std::random_device rd;
    // In the same directory as the destination, because neither a rename nor a hard link can cross
    // file systems. For "school.mdb" the name becomes ".school.mdb.part-" followed by a random
    // number.
    std::filesystem::path part =
        to.parent_path() /
        jet::os::fromUtf8("." + jet::os::utf8(to.filename()) + ".part-" + std::to_string(rd()));
    try {
        {
            // The inner block ends the lives of w and db, in that order, before publish runs, so
            // the file is closed when it is moved.
            std::vector<jet::TableLayout> tables = applicationTables();
            // ownTableLayout gives null for a table that is not sinov's own, so only the own
            // tables that the source had are added to the application's.
            for (const TableRows& t : data)
                if (const jet::TableLayout* own = data::ownTableLayout(jet::fromUtf8(t.table)))
                    tables.push_back(*own);
            // Tables are laid down when the file is created; the rows then go in through a single
            // jet::Write that is committed once, after the last table.
            auto db = jet::Database::create(part, tables);
            jet::Write w(*db);
            for (const TableRows& t : data) {
                auto def = db->table(jet::fromUtf8(t.table));
                const pg::TableLayout& layout = layoutNamed(t.table);
                // Maps a cell's position in the row to its column in the file, as the two orders
                // may differ. If the layout's second column is the fourth in the definition, at[1]
                // is 3.
                std::vector<std::size_t> at;  // definition column of each value
                int identity = -1;
                for (std::size_t i = 0; i < layout.columns.size(); ++i) {
                    const jet::Column* c = def->findColumn(jet::fromUtf8(layout.columns[i].name));
                    // findColumn returns a pointer into def->columns, so the distance from the
                    // start of the vector is the index.
                    at.push_back(static_cast<std::size_t>(c - def->columns.data()));
                    if (layout.columns[i].identity) identity = static_cast<int>(i);
                }
                // Pointers to the rows are sorted, which leaves `data` unchanged and avoids moving
                // the strings. A table without an identity column keeps the order it was read in.
                std::vector<const std::vector<Cell>*> order;
                for (const auto& row : t.rows) order.push_back(&row);
                std::vector<std::int64_t> ids(t.rows.size());
                if (identity >= 0) {
                    // Run for the sort's comparisons, so a row with a null id or an id that is not
                    // a number throws from here. With a single row the sort need not compare at
                    // all.
                    auto idOf = [&](const std::vector<Cell>& row) {
                        const Cell& cell = row[static_cast<std::size_t>(identity)];
                        if (!cell)
                            throw std::runtime_error("table " + t.table + ": a row has no id");
                        return wholeNumber(*cell, "table " + t.table);
                    };
                    std::stable_sort(order.begin(), order.end(),
                                     [&](auto* a, auto* b) { return idOf(*a) < idOf(*b); });
                }
                // The engine gives each new row the next AutoNumber; numbers of ids that are
                // missing are used up by a row added and removed again.
                std::int64_t next = 1;
                // A row of default values, used only to spend an AutoNumber.
                const std::vector<jet::Value> empty(def->columns.size());
                for (const std::vector<Cell>* row : order) {
                    if (identity >= 0) {
                        std::int64_t id = wholeNumber(*(*row)[static_cast<std::size_t>(identity)],
                                                      "table " + t.table);
                        // Rows arrive in rising order and `next` is one past the last id used, so
                        // a smaller id is either below 1 or a repeat. After id 4 `next` is 5, and
                        // a second 4 is reported as used twice.
                        if (id < next)
                            throw std::runtime_error(
                                "table " + t.table + ": id " + std::to_string(id) +
                                (id < 1 ? " is not positive; a file's AutoNumbers start at 1"
                                        : " is used twice"));
                        // The id is at least `next`, and `next` at least 1, so the subtraction
                        // cannot overflow. With `next` at 1, id 1000001 is a gap of exactly
                        // 1000000 and still passes; 1000002 is refused.
                        if (id - next > kLargestIdGap)
                            throw std::runtime_error("table " + t.table + ": the ids jump from " +
                                                     std::to_string(next - 1) + " to " +
                                                     std::to_string(id) +
                                                     ", more than a file can be brought to keep");
                        // With ids 1 and 4, `next` is 2 when the second row comes up; two rows are
                        // added and removed for 2 and 3, and the real row then receives 4. Without
                        // this it would receive 2, and references to id 4 would point nowhere.
                        for (; next < id; ++next) w.remove(*def, w.insert(*def, empty));
                        ++next;
                    }
                    // As wide as the file's definition, not the layout, since the values are
                    // placed through `at`.
                    std::vector<jet::Value> values(def->columns.size());
                    for (std::size_t i = 0; i < row->size(); ++i) {
                        // The identity is left out because the engine assigns it, and the loop
                        // above has made sure the number will be the right one. A null cell keeps
                        // its default value.
                        if (static_cast<int>(i) == identity || !(*row)[i]) continue;
                        const jet::Column& c = def->columns[at[i]];
                        const std::string& cell = *(*row)[i];
                        if (c.type == jet::ColumnType::Long) {
                            values[at[i]] = wholeNumber(cell, "table " + t.table);
                        } else if (c.type == jet::ColumnType::Boolean) {
                            // Two spellings of true reach this line: readFile writes "true", while
                            // a server sends "t". Both sources write false differently too, as
                            // "false" and "f", and either ends as false here.
                            values[at[i]] = cell == "true" || cell == "t";
                        } else if (c.type == jet::ColumnType::DateTime) {
                            auto d = jet::parseDateTime(cell);
                            if (!d)
                                throw std::runtime_error("table " + t.table + ": \"" + cell +
                                                         "\" is not a date and time");
                            values[at[i]] = *d;
                        } else {
                            values[at[i]] = jet::fromUtf8(cell);
                        }
                    }
                    w.insert(*def, values);
                }
            }
            // One commit for all tables, inside the block, so the rows are in the file before it
            // is closed and published.
            w.commit();
        }
        publish(part, to);
    } catch (...) {
        // The error_code form of remove does not throw, so a failure to clean up cannot take the
        // place of the exception that is passed on. It also covers the case where the file was
        // never created.
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw;
    }
}

// Produces the demo rows by writing them to a real file and reading that back, so they arrive in
// the same form and pass the same column checks as a copy from a file.
DatabaseRows demoContent() {
    std::random_device rd;
    // Process id and random number together keep two runs at the same time from sharing a
    // directory.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("sinov-demo-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directory(dir);
    // Clears the directory on every way out, exceptions included. It is declared before the
    // database, so the file has been closed by the time the directory is removed.
    struct Remove {
        std::filesystem::path p;
        ~Remove() {
            // An exception leaving a destructor during unwinding would end the program, so the
            // error is taken in `ec` and dropped.
            std::error_code ec;
            std::filesystem::remove_all(p, ec);
        }
    } remove{dir};
    {
        // The block closes the new database before readFile opens it again.
        auto db = jet::Database::create(dir / "demo.mdb", applicationTables());
        addDemoContent(*db);
    }
    return readFile(dir / "demo.mdb");
}

// --- servers ---------------------------------------------------------------------------

struct ServerTable {
    // Kept as text because it goes back to the server only as a parameter, cast there with
    // $1::oid. Queries by oid need no quoting and do not depend on letter case.
    std::string oid;
    // The spelling the server holds, which may differ in case from the name asked for. SQL text
    // must use this one through quoteIdentifier, since a quoted name is compared exactly.
    std::string name;
};

struct ServerColumn {
    std::string name;
    std::string type;  // as the server writes it: "character varying(255)", "integer"...
    bool identity = false;
    bool required = false;  // NOT NULL without a default
};

// Searches the connection's current schema only, for ordinary ('r') and partitioned ('p') tables;
// a view of the same name is not found. True sorts above false, so DESC puts an exact match first:
// with both "Users" and "users" present, asking for "users" gives the second.
std::optional<ServerTable> findTable(pg::Connection& c, const std::string& name) {
    // The name as written first, then with letter case ignored, as on a file.
    pg::Result r = c.exec(
        "SELECT c.oid, c.relname FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') "
        "AND lower(c.relname) = lower($1) ORDER BY c.relname = $1 DESC, c.relname LIMIT 1",
        {name});
    if (r.rows() == 0) return std::nullopt;
    return ServerTable{std::string(r.text(0, 0)), std::string(r.text(0, 1))};
}

// For callers that cannot go on without the table. serverCheck uses findTable directly, because a
// missing table is a finding there and not an error.
ServerTable table(pg::Connection& c, const std::string& name) {
    auto t = findTable(c, name);
    if (!t)
        throw std::runtime_error("database " + c.database() + " on the server has no table " +
                                 name);
    return *t;
}

// Lists the columns in their order in the table. Positive attnum leaves out system columns such as
// ctid, and attisdropped leaves out dropped ones, whose entries stay in the catalog.
std::vector<ServerColumn> columnsOf(pg::Connection& c, const ServerTable& t) {
    pg::Result r = c.exec(
        "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
        "a.attidentity <> '', a.attnotnull AND NOT a.atthasdef AND a.attidentity = '' "
        "FROM pg_catalog.pg_attribute a "
        "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {t.oid});
    std::vector<ServerColumn> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({std::string(r.text(i, 0)), std::string(r.text(i, 1)), r.text(i, 2) == "t",
                       r.text(i, 3) == "t"});
    return out;
}

// The server's column for each column of `layout`, by name; throws when one is missing or
// when the server's table has others that a copy would lose.
std::vector<std::string> matchColumns(pg::Connection& c, const ServerTable& t,
                                      const pg::TableLayout& layout) {
    // The result runs parallel to layout.columns: entry i is the server's spelling of layout
    // column i. readServer selects in this order and insertRows binds in it, so cells and columns
    // stay paired.
    std::vector<ServerColumn> have = columnsOf(c, t);
    std::vector<std::string> out;
    for (const pg::ColumnLayout& cs : layout.columns) {
        // An exact match goes first, because a server's table can hold two columns that differ
        // only in case.
        auto it = std::find_if(have.begin(), have.end(),
                               [&](const ServerColumn& h) { return h.name == cs.name; });
        if (it == have.end())
            it = std::find_if(have.begin(), have.end(),
                              [&](const ServerColumn& h) { return sameName(h.name, cs.name); });
        if (it == have.end())
            throw std::runtime_error("table " + t.name + " on the server has no column " + cs.name);
        out.push_back(it->name);
    }
    for (const ServerColumn& h : have)
        if (std::find(out.begin(), out.end(), h.name) == out.end())
            throw std::runtime_error("table " + t.name + " on the server has a column " + h.name +
                                     " that the application's table has not; it would be lost "
                                     "in the copy");
    return out;
}

// Each name is quoted, so capitals and reserved words reach the server as they are.
std::string columnList(pg::Connection& c, const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + c.quoteIdentifier(n);
    return out;
}

// The order rows are listed in: by the primary key, else as the server keeps them.
std::string orderOf(pg::Connection& c, const ServerTable& t) {
    // indkey holds the column numbers in key order, and WITH ORDINALITY numbers them so that the
    // order survives the join. A key on (b, a) is listed as b, a even if a comes first in the
    // table.
    pg::Result r = c.exec(
        "SELECT a.attname FROM pg_catalog.pg_index i "
        "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
        "WHERE i.indrelid = $1::oid AND i.indisprimary ORDER BY k.n",
        {t.oid});
    // Without a primary key the rows are ordered by ctid, their physical place in the table, which
    // can change when rows are updated or the table is rewritten.
    if (r.rows() == 0) return "ctid";
    std::vector<std::string> names;
    for (int i = 0; i < r.rows(); ++i) names.emplace_back(r.text(i, 0));
    return columnList(c, names);
}

// Returns the same form as readFile, with each cell in the server's text form, so a boolean is "t"
// or "f" here.
DatabaseRows readServer(pg::Connection& c) {
    // Repeatable read gives all the SELECTs below one snapshot. Otherwise a result added between
    // two of them could be copied without the student it refers to.
    c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    DatabaseRows out;
    for (const pg::TableLayout& layout : copiedTables(pg::presentOwnTables(c))) {
        ServerTable t = table(c, layout.name);
        std::vector<std::string> names = matchColumns(c, t, layout);
        pg::Result r = c.exec("SELECT " + columnList(c, names) + " FROM " +
                              c.quoteIdentifier(t.name) + " ORDER BY " + orderOf(c, t));
        TableRows rows{layout.name, {}};
        rows.rows.reserve(static_cast<std::size_t>(r.rows()));
        for (int i = 0; i < r.rows(); ++i) {
            std::vector<Cell> row;
            // The null test comes first, so a null stays an empty optional and is not mixed up
            // with an empty string.
            for (int k = 0; k < r.columns(); ++k)
                row.push_back(r.isNull(i, k) ? Cell{} : Cell{std::string(r.text(i, k))});
            rows.rows.push_back(std::move(row));
        }
        out.push_back(std::move(rows));
    }
    c.exec("COMMIT");
    return out;
}

// Adds the rows to the server's tables, several rows a statement, values bound.
void insertRows(pg::Connection& c, const DatabaseRows& data, bool emptyOnly) {
    for (const TableRows& rows : data) {
        const pg::TableLayout& layout = layoutNamed(rows.table);
        ServerTable t = table(c, layout.name);
        std::vector<std::string> names = matchColumns(c, t, layout);
        std::string target = c.quoteIdentifier(t.name);
        if (emptyOnly) {
            // The count is copied into a string within the same statement, since the result it
            // comes from is a temporary that ends there.
            std::string n(c.exec("SELECT count(*) FROM " + target).text(0, 0));
            if (n != "0")
                throw std::runtime_error("table " + t.name + " on the server already holds " + n +
                                         " rows; copy fills only empty tables (sinov-db create "
                                         "makes them)");
        }
        const std::size_t width = names.size();
        // Bounds the bound values in a statement at 8000, well under the 65535 that PostgreSQL's
        // protocol allows. A table of 3 columns goes in batches of 2666 rows; max keeps the batch
        // at one row or more, without which the loop would not advance.
        const std::size_t batch = std::max<std::size_t>(1, 8000 / width);
        std::string head = "INSERT INTO " + target + " (" + columnList(c, names) + ") VALUES ";
        for (std::size_t from = 0; from < rows.rows.size(); from += batch) {
            std::size_t to = std::min(rows.rows.size(), from + batch);
            std::string sql = head;
            std::vector<pg::Param> params;
            params.reserve((to - from) * width);
            // Builds one group per row with placeholders counted through the whole statement: two
            // rows of two columns give ($1, $2), ($3, $4).
            for (std::size_t r = from; r < to; ++r) {
                sql += r == from ? "(" : ", (";
                for (std::size_t k = 0; k < width; ++k) {
                    // Pushed before the placeholder is written, so params.size() is already the
                    // number of this value; PostgreSQL counts them from 1.
                    params.push_back(rows.rows[r][k]);
                    sql += (k ? ", $" : "$") + std::to_string(params.size());
                }
                sql += ")";
            }
            try {
                c.exec(sql, params);
            } catch (const pg::Error& e) {
                throw std::runtime_error("table " + t.name + ": " + e.what() +
                                         (e.detail().empty() ? "" : " (" + e.detail() + ")"));
            }
        }
    }
}

// Fills all tables in one transaction; an exception skips the commit, and none of the rows stay.
void writeServer(const DatabaseRows& data, const std::string& uri) {
    pg::Connection c(uri);
    pg::Transaction t(c);
    insertRows(c, data, true);
    // The copied rows bring their own ids, which does not advance the sequences behind the
    // identity columns. Without this step the first new row could be given an id already taken.
    pg::moveIdentitiesPastHighest(c);
    t.commit();
}

// --- output ------------------------------------------------------------------------------

class Output {
public:
    // Collects text and passes it on once more than 65536 bytes are waiting. The last part stays
    // in the buffer until flush is called, so each user of the class must end with flush; there is
    // no destructor that does it.
    void put(std::string_view s) {
        text_.append(s);
        if (text_.size() > (1 << 16)) flush();
    }
    // A CSV field: quoted when empty or when it holds a comma, quote or line break.
    void field(std::string_view s) {
        if (!s.empty() && s.find_first_of(",\"\r\n") == std::string_view::npos) return put(s);
        text_ += '"';
        for (char ch : s) {
            // A quote inside a quoted field is doubled: a"b is written as "a""b".
            if (ch == '"') text_ += '"';
            text_ += ch;
        }
        text_ += '"';
    }
    void flush() {
        if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size())
            throw std::runtime_error(std::string("cannot write to standard output: ") +
                                     std::strerror(errno));
        text_.clear();
        // fwrite may only have filled the C library's buffer; flushing it here brings out errors
        // such as a full disk while they can still be reported.
        if (std::fflush(stdout) != 0)
            throw std::runtime_error(std::string("cannot write to standard output: ") +
                                     std::strerror(errno));
    }

private:
    std::string text_;
};

// PostgreSQL's fixed type numbers for boolean and for timestamp without time zone, by which csvRow
// recognises values that need another form than the server's text.
const unsigned kBoolOid = 16;
const unsigned kTimestampOid = 1114;

void csvRow(Output& out, const pg::Result& r, int row) {
    for (int k = 0; k < r.columns(); ++k) {
        if (k) out.put(",");
        // A null leaves nothing between the commas, while an empty string is written by field as
        // "". This is the only thing that tells the two apart in the export.
        if (r.isNull(row, k)) continue;
        if (r.columnType(k) == kBoolOid) {
            out.put(r.text(row, k) == "t" ? "true" : "false");
        } else if (r.columnType(k) == kTimestampOid) {
            // As a file's Date/Time exports: "T" between date and time, milliseconds in full.
            auto d = jet::parseDateTime(r.text(row, k));
            // A value that does not parse as a date and time is written as the server gave it, so
            // it is not lost.
            out.field(d ? jet::formatDateTime(*d) : std::string(r.text(row, k)));
        } else {
            out.field(r.text(row, k));
        }
    }
    out.put("\r\n");
}

// --- passwords ---------------------------------------------------------------------------

std::string readLine() {
    // An empty line and the end of input both return an empty string; callers that must tell them
    // apart look at the state of std::cin afterwards. A trailing carriage return is dropped, so
    // that a line from a Windows text file does not add it to the password.
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string readHidden(const std::string& prompt) {
    // The prompt goes to standard error, which keeps it out of output that is redirected from
    // standard output.
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD before = 0;
    // GetConsoleMode fails when the input is not a console; the mode is then neither changed nor
    // put back.
    bool hidden = in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &before);
    if (hidden) SetConsoleMode(in, before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::string line = readLine();
    if (hidden) {
        SetConsoleMode(in, before);
        std::fputs("\n", stderr);  // the Enter that was not echoed
    }
#else
    termios before{};
    bool hidden = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (hidden) {
        // Changes are made to a copy, as `before` is needed unchanged to restore the terminal.
        // ECHO off hides what is typed, and ECHONL still shows the Enter, so the next message
        // starts on a line of its own.
        termios quiet = before;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line = readLine();
    // Echo would otherwise stay off in the user's shell after the program has ended.
    if (hidden) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
#endif
    return line;
}

// GetConsoleMode succeeds only for a console handle, so its result answers the question on Windows
// and the mode itself is not used.
bool inputIsTerminal() {
#ifdef _WIN32
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
#else
    return ::isatty(STDIN_FILENO);
#endif
}

}  // namespace

// Gives back a password that is never empty, or throws. From a pipe or a file it takes one line
// per call, without prompt or repetition; on a terminal it asks until the same entry has been
// typed twice.
std::string askPasswordOnTerminal(const std::string& role) {
    if (!inputIsTerminal()) {
        // The stream is already in a failed state if an earlier call ran into the end of input.
        if (!std::cin) throw std::runtime_error("no password for the role " + role);
        std::string line = readLine();
        if (line.empty())
            throw std::runtime_error("no password for the role " + role +
                                     " on standard input (one line for each new role)");
        return line;
    }
    for (;;) {
        std::string first = readHidden("Password for the role " + role + ": ");
        // Must come before the test for an empty entry: at the end of input readLine returns an
        // empty string each time, and the loop would never end. If the input ends at the second
        // prompt, the entries differ and the next round stops here.
        if (!std::cin) throw std::runtime_error("no password for the role " + role);
        if (first.empty()) {
            std::fputs("The password may not be empty.\n", stderr);
            continue;
        }
        if (readHidden("The same password again: ") == first) return first;
        std::fputs("The two passwords differ; once more.\n", stderr);
    }
}

DatabaseRows readDatabase(const std::string& location) {
    if (!pg::isServerLocation(location)) return readFile(jet::os::fromUtf8(location));
    pg::Connection c(location);
    return readServer(c);
}

void copyDatabase(const std::string& from, const std::string& to) {
    // The source is read completely into memory before the destination is touched, so a source
    // that cannot be read, or that has unsuitable columns, leaves the destination alone.
    DatabaseRows data = readDatabase(from);
    if (pg::isServerLocation(to))
        writeServer(data, to);
    else
        writeFile(data, jet::os::fromUtf8(to));
}

int serverTables(const std::string& uri) {
    pg::Connection c(uri);
    // Lists every table of the current schema, whether or not a layout knows it, in the order of
    // their oids.
    pg::Result r = c.exec(
        "SELECT c.relname FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.oid");
    Output out;
    for (int i = 0; i < r.rows(); ++i) {
        out.put(r.text(i, 0));
        out.put("\n");
    }
    out.flush();
    return 0;
}

// Describes one table when `only` is given and all tables of the current schema when it is null. A
// name that is not found throws from table before anything is printed.
int serverSchema(const std::string& uri, const char* only) {
    pg::Connection c(uri);
    std::vector<ServerTable> tables;
    if (only) {
        tables.push_back(table(c, only));
    } else {
        pg::Result r = c.exec(
            "SELECT c.oid, c.relname FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.oid");
        for (int i = 0; i < r.rows(); ++i)
            tables.push_back({std::string(r.text(i, 0)), std::string(r.text(i, 1))});
    }
    Output out;
    bool first = true;
    for (const ServerTable& t : tables) {
        // The blank line goes before each table but the first, so none is left at the end.
        if (!first) out.put("\n");
        first = false;
        out.put("table " + t.name + "\n");
        out.put(
            "rows: " +
            std::string(c.exec("SELECT count(*) FROM " + c.quoteIdentifier(t.name)).text(0, 0)) +
            "\n");
        out.put("columns:\n");
        for (const ServerColumn& col : columnsOf(c, t))
            out.put("  " + col.name + "  " + col.type + (col.identity ? " identity" : "") +
                    (col.required ? " not null" : "") + "\n");
        // A part of an index that is an expression has 0 in indkey and matches no attribute, so
        // the list shows plain columns only.
        pg::Result ix = c.exec(
            "SELECT ic.relname, i.indisprimary, i.indisunique, "
            "(SELECT string_agg(a.attname, ', ' ORDER BY k.n) "
            " FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) "
            " JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum) "
            "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
            "WHERE i.indrelid = $1::oid ORDER BY ic.relname",
            {t.oid});
        if (ix.rows()) out.put("indexes:\n");
        // A primary key is also unique in the catalog, so it is tested first; otherwise it would
        // be listed as UNIQUE.
        for (int i = 0; i < ix.rows(); ++i)
            out.put("  " + std::string(ix.text(i, 0)) + " (" + std::string(ix.text(i, 3)) + ")" +
                    (ix.text(i, 1) == "t"   ? " PRIMARY KEY"
                     : ix.text(i, 2) == "t" ? " UNIQUE"
                                            : "") +
                    "\n");
        // A table whose rights were never changed has a null relacl; aclexplode then gives no rows
        // and the heading is left out. A grant to everyone has no matching role, so the left join
        // leaves the name null and coalesce writes PUBLIC.
        pg::Result rights = c.exec(
            "SELECT coalesce(r.rolname, 'PUBLIC'), "
            "string_agg(a.privilege_type, ', ' ORDER BY a.privilege_type) "
            "FROM pg_catalog.pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a "
            "LEFT JOIN pg_catalog.pg_roles r ON r.oid = a.grantee "
            "WHERE c.oid = $1::oid GROUP BY 1 ORDER BY 1",
            {t.oid});
        if (rights.rows()) out.put("rights:\n");
        for (int i = 0; i < rights.rows(); ++i)
            out.put("  " + std::string(rights.text(i, 0)) + "  " + std::string(rights.text(i, 1)) +
                    "\n");
    }
    out.flush();
    return 0;
}

// Writes CSV to standard output with CRLF line ends. With `withNames` the `name` argument is not
// used, since that listing has its own fixed query.
int serverExport(const std::string& uri, const std::string& name, bool withNames, bool bom) {
    pg::Connection c(uri);
    Output out;
    // The byte order mark has to be the first output; it tells programs such as spreadsheets that
    // the text is UTF-8.
    if (bom) out.put("\xEF\xBB\xBF");
    if (withNames) {
        // The results window's grid: each result with its student, results in stored order.
        ServerTable records = table(c, "records"), users = table(c, "users");
        pg::Result r =
            c.exec("SELECT u.firstname, u.lastname, r.tema, r.degree FROM " +
                   c.quoteIdentifier(records.name) + " r JOIN " + c.quoteIdentifier(users.name) +
                   " u ON r.user_id = u.id ORDER BY r.ctid, u.ctid");
        // Written by hand, so it must be kept in step with the four columns selected above, in
        // number and order.
        out.put("Ismi,Familiyasi,Mavzu,To'g'ri javoblar Soni\r\n");
        for (int i = 0; i < r.rows(); ++i) csvRow(out, r, i);
        out.flush();
        return 0;
    }
    ServerTable t = table(c, name);
    // Takes all the columns in the server's order and not those of a layout, so any table of the
    // current schema can be exported.
    pg::Result r =
        c.exec("SELECT * FROM " + c.quoteIdentifier(t.name) + " ORDER BY " + orderOf(c, t));
    for (int k = 0; k < r.columns(); ++k) {
        if (k) out.put(",");
        out.field(r.columnName(k));
    }
    out.put("\r\n");
    for (int i = 0; i < r.rows(); ++i) csvRow(out, r, i);
    out.flush();
    return 0;
}

// Collects what it finds instead of stopping at the first problem, prints the list and a summary
// line, and returns 0 only when the list is empty. The transaction is read only, so the check
// cannot change the database.
int serverCheck(const std::string& uri) {
    pg::Connection c(uri);
    c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    std::vector<std::string> problems;
    std::size_t tables = 0, rows = 0;
    // Tables that exist, under their layout names, for the check of rights further down. The
    // layout name is the key because the server's spelling may differ from it.
    std::vector<std::pair<std::string, ServerTable>> found;
    for (const pg::TableLayout& layout : copiedTables(pg::presentOwnTables(c))) {
        auto t = findTable(c, layout.name);
        if (!t) {
            problems.push_back("table " + layout.name + " is missing (sinov-db create makes it)");
            continue;
        }
        ++tables;
        found.emplace_back(layout.name, *t);
        std::string where = "table " + t->name + ": ";
        std::vector<ServerColumn> have = columnsOf(c, *t);
        for (const pg::ColumnLayout& cs : layout.columns) {
            auto it = std::find_if(have.begin(), have.end(), [&](const ServerColumn& h) {
                return sameName(h.name, cs.name);
            });
            if (it == have.end()) {
                problems.push_back(where + "column " + cs.name + " is missing");
                continue;
            }
            // Compared as text with what format_type returned in columnsOf, so the length counts
            // as well: character varying(50) does not match character varying(255).
            std::string want = pg::listedType(cs);
            if (it->type != want)
                problems.push_back(where + "column " + it->name + " is " + it->type + ", not " +
                                   want);
            if (cs.identity && !it->identity)
                problems.push_back(where + "column " + it->name +
                                   " is not an identity; new rows would get no id");
        }
        // Extra columns are harmless to the application as long as it can insert without naming
        // them. Only those that are NOT NULL, have no default and are no identity are reported.
        for (const ServerColumn& h : have)
            if (h.required &&
                std::none_of(layout.columns.begin(), layout.columns.end(),
                             [&](const pg::ColumnLayout& cs) { return sameName(h.name, cs.name); }))
                problems.push_back(where + "column " + h.name +
                                   " needs a value, but the application adds rows without it");
        std::string name = c.quoteIdentifier(t->name);
        try {
            // Fetches every row instead of counting, so values the server cannot deliver and a
            // missing right to read show up as errors here.
            rows += static_cast<std::size_t>(c.exec("SELECT * FROM " + name).rows());
        } catch (const pg::Error& e) {
            problems.push_back(where + e.what());
            // After an error PostgreSQL refuses further statements until the transaction is rolled
            // back. A new one is begun so the remaining tables can be checked; they are then read
            // from a later snapshot.
            c.exec("ROLLBACK");
            c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            continue;
        }
        for (const pg::ColumnLayout& cs : layout.columns) {
            if (!cs.identity) continue;
            // pg_get_serial_sequence parses its first argument as an identifier, hence the quoted
            // name, but takes the second literally, hence the plain column name.
            pg::Result seq =
                c.exec("SELECT pg_catalog.pg_get_serial_sequence($1, $2)", {name, cs.name});
            if (seq.isNull(0, 0)) continue;  // reported above: not an identity
            std::string sequence(seq.text(0, 0));
            // is_called tells whether last_value has been handed out. At 7 and called, the next id
            // is 8; at 7 and not called, it is 7 itself. The sequence name is put in as returned,
            // since the server has already quoted it.
            pg::Result r = c.exec(
                "SELECT CASE WHEN s.is_called THEN s.last_value + 1 ELSE s.last_value END, "
                "(SELECT max(" +
                c.quoteIdentifier(cs.name) + ") FROM " + name + ") FROM " + sequence + " s");
            // An empty table has a null maximum and nothing to collide with. With ids up to 7 a
            // next id of 8 passes, while 7 or less is reported.
            if (!r.isNull(0, 1) && wholeNumber(std::string(r.text(0, 0)), where) <=
                                       wholeNumber(std::string(r.text(0, 1)), where))
                problems.push_back(where + "the next " + cs.name + " would be " +
                                   std::string(r.text(0, 0)) + ", but ids up to " +
                                   std::string(r.text(0, 1)) +
                                   " are taken; new rows would be refused");
        }
    }
    // The rights each role needs, and the ones it must not have.
    pg::Roles roles;
    // The pointers refer to `roles` above and to the layout lists, both of which outlive the
    // vector.
    struct Right {
        const std::string* role;
        const pg::TableLayout* table;
        const char* privilege;
        bool granted;
    };
    // Holds every combination, ten for each table: two roles by five privileges. Rights that are
    // not granted are listed as well, because a role that may do too much is also a problem.
    std::vector<Right> rights;
    for (const auto* list : {&pg::applicationTables(), &pg::ownTables()})
        for (const pg::TableLayout& t : *list)
            for (const std::string* role : {&roles.student, &roles.admin})
                for (const char* privilege : {"SELECT", "INSERT", "UPDATE", "DELETE", "TRUNCATE"})
                    rights.push_back(
                        {role, &t, privilege, pg::granted(t, role == &roles.admin, privilege)});
    for (const std::string* role : {&roles.student, &roles.admin})
        if (!pg::roleExists(c, *role))
            problems.push_back("role " + *role + " does not exist (sinov-db create makes it)");
    for (const Right& r : rights) {
        auto t = std::find_if(found.begin(), found.end(),
                              [&](const auto& f) { return f.first == r.table->name; });
        // Skipped when the table or the role is not there: has_table_privilege would raise an
        // error for an unknown role, and that would abort the transaction.
        if (t == found.end() || !pg::roleExists(c, *r.role)) continue;
        // Counts rights held through PUBLIC or through membership in another role too, so it
        // answers what the role can really do and not only what was granted to it by name.
        bool has = c.exec("SELECT pg_catalog.has_table_privilege($1, $2::oid, $3)",
                          {*r.role, t->second.oid, r.privilege})
                       .text(0, 0) == "t";
        if (has != r.granted)
            problems.push_back("role " + *r.role + (has ? " may " : " may not ") +
                               std::string(r.privilege) + " on table " + t->second.name +
                               (has ? ", which it must not" : ", which it needs"));
    }
    c.exec("COMMIT");
    for (const auto& p : problems) std::fprintf(stdout, "%s\n", p.c_str());
    std::fprintf(stdout, "%zu tables, %zu rows: %s\n", tables, rows,
                 problems.empty() ? "ok" : "PROBLEMS FOUND");
    return problems.empty() ? 0 : 1;
}

// Adds the records of a CSV file to one table and returns how many were added. The header may name
// the columns in any order and leave some out; those left out get the server's default.
std::size_t serverImport(const std::string& uri, const std::string& name, std::istream& in) {
    pg::Connection c(uri);
    ServerTable t = table(c, name);
    std::vector<ServerColumn> have = columnsOf(c, t);
    CsvReader csv(in);
    auto header = csv.next();
    if (!header)
        throw std::runtime_error("the CSV file is empty; it needs a header naming the columns");
    // Points into `have`, which must not be changed from here on, or the pointers would dangle.
    std::vector<const ServerColumn*> target;
    std::vector<jet::Column> parseAs;  // the file's column type whose CSV form the field has
    for (std::size_t i = 0; i < header->size(); ++i) {
        std::string field = (*header)[i].text;
        // A UTF-8 byte order mark, as serverExport can write it, would otherwise become part of
        // the first column's name and make it unknown.
        if (i == 0 && field.starts_with("\xEF\xBB\xBF")) field.erase(0, 3);
        std::string where = "line 1, column " + std::to_string(i + 1) + ": ";
        auto it = std::find_if(have.begin(), have.end(),
                               [&](const ServerColumn& h) { return h.name == field; });
        if (it == have.end())
            it = std::find_if(have.begin(), have.end(),
                              [&](const ServerColumn& h) { return sameName(h.name, field); });
        if (it == have.end())
            throw std::runtime_error(where + "table " + t.name + " has no column " + field);
        // Both pointers lead into `have`, so "Name" and "name" are found to be the same column
        // when both match it.
        if (std::find(target.begin(), target.end(), &*it) != target.end())
            throw std::runtime_error(where + "column " + it->name + " is named twice");
        if (it->identity)
            throw std::runtime_error(where + "column " + it->name +
                                     " is an identity, which the database assigns; leave it out");
        target.push_back(&*it);
        // Integer columns are parsed as numbers here, which lets an error name the line and
        // column. Everything else passes as text, and the server converts it to the column's type.
        jet::Column as;
        as.type = it->type == "integer" || it->type == "smallint" || it->type == "bigint"
                      ? jet::ColumnType::Long
                      : jet::ColumnType::Memo;
        parseAs.push_back(as);
    }
    std::vector<std::string> names;
    for (const ServerColumn* col : target) names.push_back(col->name);
    std::string sql =
        "INSERT INTO " + c.quoteIdentifier(t.name) + " (" + columnList(c, names) + ") VALUES (";
    // Completes the one statement used for each record; three columns end in $1, $2, $3).
    for (std::size_t i = 0; i < names.size(); ++i) sql += (i ? ", $" : "$") + std::to_string(i + 1);
    sql += ")";
    // Spans the whole file, so a bad record near the end leaves none of the earlier ones in the
    // table, and the corrected file can be imported again from the start.
    pg::Transaction tx(c);
    std::size_t added = 0;
    for (;;) {
        auto record = csv.next();
        if (!record) break;
        std::string line = "line " + std::to_string(csv.line());
        // A blank line reads as a single empty field without quotes and is passed over. A line
        // holding just "" has the quoted flag set and counts as a record.
        if (record->size() == 1 && (*record)[0].text.empty() && !(*record)[0].quoted) continue;
        if (record->size() != target.size())
            throw std::runtime_error(line + ": " + std::to_string(record->size()) +
                                     " fields, but the header names " +
                                     std::to_string(target.size()) + " columns");
        std::vector<pg::Param> params;
        for (std::size_t i = 0; i < record->size(); ++i) {
            jet::Value v;
            try {
                // The quoted flag goes along because the text alone cannot tell an empty field
                // from a quoted empty string, which csvRow writes for null and empty text.
                v = parseField(parseAs[i], (*record)[i].text, (*record)[i].quoted);
            } catch (const std::invalid_argument& e) {
                throw std::runtime_error(line + ", column " + std::to_string(i + 1) + " (" +
                                         target[i]->name + "): " + e.what());
            }
            if (jet::isNull(v))
                params.emplace_back();
            else if (auto* s = std::get_if<std::u16string>(&v))
                params.emplace_back(jet::toUtf8(*s));
            else
                params.emplace_back(std::to_string(std::get<std::int64_t>(v)));
        }
        try {
            c.exec(sql, params);
        } catch (const pg::Error& e) {
            throw std::runtime_error(line + ": " + e.what());
        }
        // Counted after the insert succeeded; blank lines have been skipped by then and are not
        // included.
        ++added;
    }
    tx.commit();
    return added;
}

// Sets up roles, tables and rights, and the demo rows if asked for. Everything that may wait for
// the user or fail outside the server is done before the transaction begins.
void serverCreate(const std::string& uri, bool demo, const AskPassword& ask) {
    pg::Connection c(uri);
    pg::Roles roles;
    std::vector<std::pair<std::string, std::string>> created;
    // The student's password is asked for before the administrator's, which fixes the order of the
    // lines when they come from standard input. A role that exists is not asked for, so it takes
    // up no line.
    for (const std::string* role : {&roles.student, &roles.admin}) {
        if (pg::roleExists(c, *role))
            std::fprintf(stderr, "role %s exists already; its password stays as it is\n",
                         role->c_str());
        else
            created.emplace_back(*role, ask(*role));
    }
    DatabaseRows rows;
    if (demo) rows = demoContent();
    // PostgreSQL can roll back CREATE TABLE and CREATE ROLE like any other change, so a failure
    // below leaves neither tables nor roles behind and the command can be run again.
    pg::Transaction t(c);
    pg::createTables(c);
    pg::addOwnTables(c);
    for (const auto& [role, password] : created) pg::createLoginRole(c, role, password);
    // Comes after both the tables and the roles, since a GRANT needs the two to exist.
    pg::grantRights(c, roles);
    if (demo) {
        insertRows(c, rows, true);
        // The demo rows carry their own ids, just as copied rows do in writeServer, so the
        // sequences have to be moved on in the same way.
        pg::moveIdentitiesPastHighest(c);
    }
    t.commit();
}

// Adds sinov's own tables that the server does not have yet and returns the list from
// addOwnTables. Tables and rights are committed together, so the roles do not meet a new table
// before their rights on it are set.
std::vector<std::string> serverUpgrade(const std::string& uri) {
    pg::Connection c(uri);
    pg::Roles roles;
    pg::Transaction t(c);
    std::vector<std::string> added = pg::addOwnTables(c);
    // The roles' rights cover the new tables; a server without the roles has nobody to give
    // them to yet (sinov-db create makes them).
    if (pg::roleExists(c, roles.student) && pg::roleExists(c, roles.admin))
        pg::grantRights(c, roles);
    t.commit();
    return added;
}

}  // namespace sinov
