// sinov-db schema FILE [TABLE]: each table's columns, indexes and row counts.
#include "file_commands.h"
#include "jet/text.h"
#include "output.h"

namespace sinov {

namespace {

std::string describeColumn(const jet::Column& c) {
    std::string s = "  ";
    s.append(jet::toUtf8(c.name)).append("  ").append(jet::typeName(c.type));
    auto paren = [&](const std::string& inner) { s.append("(").append(inner).append(")"); };
    // Text length is held in bytes, two per UTF-16 unit, so a length of 100 prints as (50). Binary
    // prints its byte length unchanged.
    if (c.type == jet::ColumnType::Text) paren(std::to_string(c.length / 2));
    if (c.type == jet::ColumnType::Binary) paren(std::to_string(c.length));
    if (c.type == jet::ColumnType::Numeric)
        paren(std::to_string(c.precision) + "," + std::to_string(c.scale));
    if (c.autoNumber() || c.guidAutoNumber()) s += " AutoNumber";
    if (c.hyperlink()) s += " Hyperlink";
    return s;
}

// Counts the rows by walking the whole table with a cursor, so the time grows with the table. The
// caller holds the ReadLock, which keeps the counts and the definition in one state.
void describeTable(Out& out, const jet::Database& db, const std::string& name) {
    auto def = db.table(jet::fromUtf8(name));
    out.put("table " + jet::toUtf8(def->name) + "\n");
    std::size_t rows = 0, moved = 0;
    jet::RowCursor cursor(db, def);
    while (cursor.next()) {
        ++rows;
        // A moved row is counted in both totals, so the overflow count is a part of the row count.
        if (cursor.moved()) ++moved;
    }
    out.put("rows: " + std::to_string(rows) + "\n");
    out.put("overflow rows: " + std::to_string(moved) + "\n");
    out.put("columns:\n");
    for (const auto& c : def->columns) out.put(describeColumn(c) + "\n");
    if (!def->indexes.empty()) out.put("indexes:\n");
    for (const auto& li : def->indexes) {
        // The entry gives the name and key role; the columns and the unique and ignore-nulls flags
        // come from the real index it refers to.
        const auto& ri = def->realIndexes.at(li.realIndex);
        std::string s = "  " + jet::toUtf8(li.name) + " (";
        for (std::size_t i = 0; i < ri.columns.size(); ++i) {
            if (i) s += ", ";
            // Looked up by column number, which need not be the position in def->columns. A number
            // without a column prints as "?".
            const jet::Column* col = def->columnByNumber(ri.columns[i].columnNumber);
            s += col ? jet::toUtf8(col->name) : "?";
            if (!ri.columns[i].ascending) s += " DESC";
        }
        s += ")";
        // A primary key that is also unique shows PRIMARY KEY alone.
        if (li.primaryKey())
            s += " PRIMARY KEY";
        else if (ri.unique())
            s += " UNIQUE";
        if (li.foreignKey()) s += " FOREIGN KEY";
        if (ri.ignoreNulls()) s += " IGNORE NULLS";
        out.put(s + "\n");
    }
}

}  // namespace

int schemaCommand(const CommandLine& line) {
    ReadingFile file(line.where());
    const jet::Database& db = *file.db;
    Out out;
    if (const char* table = line.operand(1)) {
        describeTable(out, db, table);
        out.flush();
        return 0;
    }
    bool first = true;
    for (const auto& n : db.tableNames()) {
        if (!first) out.put('\n');
        first = false;
        describeTable(out, db, jet::toUtf8(n));
    }
    // Out's destructor would write the rest too, but it swallows a failed write; flushing here
    // lets the error reach the caller.
    out.flush();
    return 0;
}

}  // namespace sinov
