// sinov-db export SERVER TABLE [--with-names] [--bom]: as a file's export, rows in the order
// of the primary key; the pictures table with each picture's size in place of its bytes.
#include "catalog.h"
#include "jet/text.h"
#include "jet/value.h"
#include "output.h"
#include "tables/tables.h"

namespace sinov {

namespace {

const unsigned kBoolOid = 16;
const unsigned kTimestampOid = 1114;

// `sizes`: the columns that hold a byte count to write as "N bytes".
void csvRow(Out& out, const pg::Result& r, int row, const std::vector<bool>& sizes = {}) {
    for (int k = 0; k < r.columns(); ++k) {
        if (k) out.put(",");
        if (r.isNull(row, k)) continue;
        if (static_cast<std::size_t>(k) < sizes.size() && sizes[static_cast<std::size_t>(k)]) {
            out.put(std::string(r.text(row, k)) + " bytes");
        } else if (r.columnType(k) == kBoolOid) {
            out.put(r.text(row, k) == "t" ? "true" : "false");
        } else if (r.columnType(k) == kTimestampOid) {
            // As a file's Date/Time exports: "T" between date and time, milliseconds in full.
            auto d = jet::parseDateTime(r.text(row, k));
            csvField(out, d ? jet::formatDateTime(*d) : std::string(r.text(row, k)), true);
        } else {
            csvField(out, r.text(row, k), true);
        }
    }
    out.put("\r\n");
}

}  // namespace

using namespace server;

int serverExport(const std::string& uri, const std::string& name, bool withNames, bool bom) {
    pg::Connection c(uri);
    Out out(Out::Use::Whole);
    if (bom) out.put(kUtf8Bom);
    if (withNames) {
        // The results window's grid: each result with its student, results in stored order.
        ServerTable records = table(c, "records"), users = table(c, "users");
        pg::Result r =
            c.exec("SELECT u.firstname, u.lastname, r.tema, r.degree FROM " +
                   c.quoteIdentifier(records.name) + " r JOIN " + c.quoteIdentifier(users.name) +
                   " u ON r.user_id = u.id ORDER BY r.ctid, u.ctid");
        out.put("Ismi,Familiyasi,Mavzu,To'g'ri javoblar Soni\r\n");
        for (int i = 0; i < r.rows(); ++i) csvRow(out, r, i);
        out.flush();
        return 0;
    }
    ServerTable t = table(c, name);
    std::string columns = "*";
    std::vector<bool> sizes;
    if (sameName(t.name, tables::pictures::table)) {
        // Only the sizes cross: the pictures themselves may be megabytes each.
        columns.clear();
        for (const ServerColumn& col : columnsOf(c, t)) {
            const std::string quoted = c.quoteIdentifier(col.name);
            sizes.push_back(col.type == "bytea");
            columns +=
                (columns.empty() ? "" : ", ") +
                (sizes.back() ? "pg_catalog.octet_length(" + quoted + ") AS " + quoted : quoted);
        }
    }
    pg::Result r = c.exec("SELECT " + columns + " FROM " + c.quoteIdentifier(t.name) +
                          " ORDER BY " + orderOf(c, t));
    for (int k = 0; k < r.columns(); ++k) {
        if (k) out.put(",");
        csvField(out, r.columnName(k), true);
    }
    out.put("\r\n");
    for (int i = 0; i < r.rows(); ++i) csvRow(out, r, i, sizes);
    out.flush();
    return 0;
}

}  // namespace sinov
