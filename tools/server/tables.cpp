// sinov-db tables SERVER: the tables of the connection's schema, one a line.
#include "catalog.h"
#include "output.h"

namespace sinov {

int serverTables(const std::string& uri) {
    pg::Connection c(uri);
    pg::Result r = c.exec(
        "SELECT c.relname FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.oid");
    Out out(Out::Use::Whole);
    for (int i = 0; i < r.rows(); ++i) {
        out.put(r.text(i, 0));
        out.put("\n");
    }
    out.flush();
    return 0;
}

}  // namespace sinov
