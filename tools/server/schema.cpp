// sinov-db schema SERVER [TABLE]: each table's columns, indexes, row count and rights.
#include "catalog.h"
#include "output.h"

namespace sinov {

using server::ServerColumn;
using server::ServerTable;

// Collects the tables as pairs of oid and name, either the one asked for or those of the current
// schema, and then prints a block for each. The catalog queries look a table up by its oid, while
// the row count goes by its quoted name. Headings for indexes and rights appear only when there is
// something to list under them.
int serverSchema(const std::string& uri, const char* only) {
    pg::Connection c(uri);
    std::vector<ServerTable> tables;
    if (only) {
        tables.push_back(server::table(c, only));
    } else {
        // Kinds 'r' and 'p' are ordinary and partitioned tables; views, sequences and indexes stay
        // out. Ordering by oid usually gives the order of creation.
        pg::Result r = c.exec(
            "SELECT c.oid, c.relname FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.oid");
        for (int i = 0; i < r.rows(); ++i)
            tables.push_back({std::string(r.text(i, 0)), std::string(r.text(i, 1))});
    }
    Out out(Out::Use::Whole);
    bool first = true;
    for (const ServerTable& t : tables) {
        if (!first) out.put("\n");
        first = false;
        out.put("table " + t.name + "\n");
        // An exact count, not the planner's estimate, so the server has to scan the table or an
        // index of it, which takes time on a large one.
        out.put(
            "rows: " +
            std::string(c.exec("SELECT count(*) FROM " + c.quoteIdentifier(t.name)).text(0, 0)) +
            "\n");
        out.put("columns:\n");
        for (const ServerColumn& col : server::columnsOf(c, t))
            out.put("  " + col.name + "  " + col.type + (col.identity ? " identity" : "") +
                    (col.required ? " not null" : "") + "\n");
        // indnkeyatts counts key parts only, so columns merely stored through INCLUDE are not
        // shown. Each part is fetched by its position k.n and joined in that order: an index on
        // (user_id, lower(name)) prints as "user_id, lower(name)".
        pg::Result ix = c.exec(
            "SELECT ic.relname, i.indisprimary, i.indisunique, "
            // A key part is a column's name or an expression (lower(name) for text compared
            // without letter case).
            "(SELECT string_agg(pg_catalog.pg_get_indexdef(i.indexrelid, k.n, true), ', ' "
            " ORDER BY k.n) FROM generate_series(1, i.indnkeyatts) AS k(n)) "
            "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
            "WHERE i.indrelid = $1::oid ORDER BY ic.relname",
            {t.oid});
        if (ix.rows()) out.put("indexes:\n");
        // A primary key's index is unique as well, so the primary flag is tested first; otherwise
        // it would print as UNIQUE.
        for (int i = 0; i < ix.rows(); ++i)
            out.put("  " + std::string(ix.text(i, 0)) + " (" + std::string(ix.text(i, 3)) + ")" +
                    (ix.text(i, 1) == "t"   ? " PRIMARY KEY"
                     : ix.text(i, 2) == "t" ? " UNIQUE"
                                            : "") +
                    "\n");
        // PUBLIC has grantee 0 and no row in pg_roles; the left join keeps it and coalesce gives
        // it a name. A table whose rights were never changed has a null relacl, which yields no
        // rows and therefore no heading, although its owner holds the default rights.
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
        // Rights on single columns, as the administrator's on a student's password.
        pg::Result columnRights = c.exec(
            "SELECT coalesce(r.rolname, 'PUBLIC'), "
            "string_agg(p.privilege_type || ' (' || a.attname || ')', ', ' "
            "ORDER BY p.privilege_type, a.attname) "
            "FROM pg_catalog.pg_attribute a CROSS JOIN LATERAL aclexplode(a.attacl) p "
            "LEFT JOIN pg_catalog.pg_roles r ON r.oid = p.grantee "
            "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped "
            "GROUP BY 1 ORDER BY 1",
            {t.oid});
        // These are grants made on a column itself, printed like "SELECT (login), UPDATE
        // (password)"; a right on the whole table is not repeated here.
        if (columnRights.rows()) out.put("column rights:\n");
        for (int i = 0; i < columnRights.rows(); ++i)
            out.put("  " + std::string(columnRights.text(i, 0)) + "  " +
                    std::string(columnRights.text(i, 1)) + "\n");
    }
    out.flush();
    return 0;
}

}  // namespace sinov
