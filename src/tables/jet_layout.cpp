/*
 * Turns the application's table descriptions into the layouts the Jet engine takes. The list
 * version runs the single-table one over each entry in order. That one converts names from UTF-8,
 * maps column types and filters indexes by the access flag.
 */
#include "tables/jet_layout.h"

#include "jet/text.h"

namespace tables {

namespace {

jet::ColumnType typeOf(Type t) {
    switch (t) {
        case Type::Text:
            return jet::ColumnType::Text;
        case Type::Memo:
            return jet::ColumnType::Memo;
        case Type::Long:
            return jet::ColumnType::Long;
        case Type::Boolean:
            return jet::ColumnType::Boolean;
        case Type::Binary:
            return jet::ColumnType::Ole;
        // Leaves the switch for the return below, so every path yields a value; without a default
        // label, compilers can warn about an unhandled Type.
        case Type::DateTime:
            break;
    }
    return jet::ColumnType::DateTime;
}

}  // namespace

jet::TableLayout jetLayout(const Table& t, bool access) {
    jet::TableLayout out;
    out.name = jet::fromUtf8(t.name);
    for (const Column& c : t.columns) {
        jet::ColumnLayout col;
        col.name = jet::fromUtf8(c.name);
        col.type = typeOf(c.type);
        col.length = c.length;
        col.autoNumber = c.autoNumber;
        out.columns.push_back(std::move(col));
    }
    for (const Index& i : t.indexes) {
        // Without access, Tema gets no index at all, as its primary key is accessOnly.
        if (i.accessOnly && !access) continue;
        jet::IndexLayout index;
        index.name = jet::fromUtf8(i.name);
        for (const IndexColumn& c : i.columns)
            index.columns.push_back({jet::fromUtf8(c.column), c.ascending});
        index.primaryKey = i.primaryKey;
        index.unique = i.unique;
        out.indexes.push_back(std::move(index));
    }
    return out;
}

std::vector<jet::TableLayout> jetLayouts(const std::vector<Table>& list, bool access) {
    std::vector<jet::TableLayout> out;
    for (const Table& t : list) out.push_back(jetLayout(t, access));
    return out;
}

}  // namespace tables
