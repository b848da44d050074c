/*
 * Looks up the server's tables and columns in PostgreSQL's system catalogue and matches them to
 * the layouts that a copy, an import or a check works from. A caller finds a table with findTable
 * or table, then passes the returned oid to columnsOf, matchColumns or orderOf, and puts the
 * resulting lists into its own SQL. Results keep the server's own spelling of a name, because a
 * quoted identifier must match it letter for letter. Nothing is cached: each lookup queries the
 * connection it is given, inside whatever transaction the caller has open.
 */
#include "catalog.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "jet/text.h"

namespace sinov::server {

// The whole text must be a number: "-5" passes, while "", "+5", " 5" and "12a" are refused. A
// value beyond 64 bits is refused too, because from_chars then sets ec.
std::int64_t wholeNumber(const std::string& s, const std::string& where) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        throw std::runtime_error(where + ": \"" + s + "\" is not a whole number");
    return v;
}

bool sameName(std::string_view a, std::string_view b) {
    return jet::equalsIgnoreCase(jet::fromUtf8(std::string(a)), jet::fromUtf8(std::string(b)));
}

// Compares letter for letter, so callers pass a layout's own name and not the server's spelling of
// it. The result refers into the shared lists, not to a copy.
const pg::TableLayout& layoutNamed(const std::string& name) {
    for (const auto* list : {&pg::applicationTables(), &pg::ownTables()})
        for (const pg::TableLayout& t : *list)
            if (t.name == name) return t;
    throw std::logic_error("no table layout " + name);
}

// The order follows the layout lists, not `present`, and a name in `present` that no layout has is
// ignored.
std::vector<pg::TableLayout> copiedTables(const std::vector<std::string>& present) {
    std::vector<pg::TableLayout> out = pg::applicationTables();
    for (const pg::TableLayout& t : pg::ownTables())
        if (std::find(present.begin(), present.end(), t.name) != present.end()) out.push_back(t);
    return out;
}
// Searches only the current schema, and only ordinary ('r') and partitioned ('p') tables, so a
// view of that name is not found. True sorts after false, hence DESC puts the exact spelling
// first; among other spellings the first by name wins.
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

ServerTable table(pg::Connection& c, const std::string& name) {
    auto t = findTable(c, name);
    if (!t)
        throw std::runtime_error("database " + c.database() + " on the server has no table " +
                                 name);
    return *t;
}

// Columns numbered below 1 are the system's own, and a dropped column keeps its row in
// pg_attribute, so both are filtered out. An identity column is NOT NULL but fills itself, which
// is why it does not count as required.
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
std::vector<std::string> matchColumns(pg::Connection& c, const ServerTable& t,
                                      const pg::TableLayout& layout) {
    // The result runs in the layout's order, whatever the order on the server, so value k of a row
    // belongs to layout column k.
    std::vector<ServerColumn> have = columnsOf(c, t);
    std::vector<std::string> out;
    for (const pg::ColumnLayout& cs : layout.columns) {
        auto it = std::find_if(have.begin(), have.end(),
                               [&](const ServerColumn& h) { return h.name == cs.name; });
        if (it == have.end())
            it = std::find_if(have.begin(), have.end(),
                              [&](const ServerColumn& h) { return sameName(h.name, cs.name); });
        if (it == have.end())
            throw std::runtime_error("table " + t.name + " on the server has no column " + cs.name);
        out.push_back(it->name);
    }
    // `out` holds the server's spellings, so an exact comparison is enough. If the server has both
    // "Name" and "name" and the layout only "Name", then "name" counts as a column that would be
    // lost.
    for (const ServerColumn& h : have)
        if (std::find(out.begin(), out.end(), h.name) == out.end())
            throw std::runtime_error("table " + t.name + " on the server has a column " + h.name +
                                     " that the application's table has not; it would be lost "
                                     "in the copy");
    return out;
}

std::string columnList(pg::Connection& c, const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + c.quoteIdentifier(n);
    return out;
}

// The text goes straight after ORDER BY. WITH ORDINALITY keeps the key's own column order, so a
// primary key on (b, a) sorts by b first. Without a primary key, ctid sorts by the row's physical
// place.
std::string orderOf(pg::Connection& c, const ServerTable& t) {
    pg::Result r = c.exec(
        "SELECT a.attname FROM pg_catalog.pg_index i "
        "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
        "WHERE i.indrelid = $1::oid AND i.indisprimary ORDER BY k.n",
        {t.oid});
    if (r.rows() == 0) return "ctid";
    std::vector<std::string> names;
    for (int i = 0; i < r.rows(); ++i) names.emplace_back(r.text(i, 0));
    return columnList(c, names);
}
}  // namespace sinov::server
