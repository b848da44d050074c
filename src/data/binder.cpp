/*
 * Turns a parsed statement into a Binding: table definitions, column positions, join keys and a
 * converted WHERE value. bindStatement runs a Binder through its steps in order, and each later
 * step relies on the tables found by the first. Column names are resolved in one place, which
 * returns the table's number, the column's index and a pointer to its definition. Faults found on
 * the way are thrown as StatementError quoting the statement. The remaining functions look columns
 * up again by name in a definition that may be newer than the held result or batch.
 */
#include "data/binder.h"

#include "data/error.h"
#include "data/values.h"
#include "jet/text.h"

namespace data {

namespace {

// Fills the caller's Binding in place and keeps only references, so it must not outlive the
// statement or the binding.
class Binder {
public:
    Binder(const Statement& st, Binding& out) : st_(st), out_(out) {}

    // Never returns, so callers can use what they have just checked without an else, and bind
    // needs no return value after it.
    [[noreturn]] void fail(const QString& why) const {
        throw StatementError(
            QStringLiteral("cannot run \"%1\": %2").arg(st_.text, why).toStdString());
    }

    void findTables(const FindTable& find, const char* place) {
        // Without a join the second name is empty and is skipped, leaving one table. Position 0 is
        // always the table after FROM, and `source` counts on that.
        for (const QString& name : {st_.table, st_.join ? st_.join->table : QString()}) {
            if (name.isEmpty()) continue;
            auto def = find(name);
            if (!def)
                fail(QStringLiteral("there is no table %1 %2").arg(name, QLatin1String(place)));
            out_.tables.push_back(std::move(def));
        }
        // Definitions carry the database's own spelling, so one table has one name here.
        if (out_.tables.size() == 2 && out_.tables[0]->name == out_.tables[1]->name)
            fail(QStringLiteral("a table joined with itself is not supported"));
    }

    void bindColumns() {
        auto& bound = out_.columns;
        // No listed columns means every column: all of the first table's, then all of the joined
        // table's.
        if (st_.columns.empty()) {
            for (int s = 0; s < static_cast<int>(out_.tables.size()); ++s)
                for (std::size_t i = 0; i < table(s).columns.size(); ++i)
                    bound.push_back({s, i, &table(s).columns[i]});
        } else {
            for (const auto& ref : st_.columns) {
                BoundColumn b = bind(ref);
                // Compared by position and not by text, so a column written once alone and once
                // with its table's name still counts as listed twice.
                for (const auto& other : bound)
                    if (other.source == b.source && other.index == b.index)
                        fail(QStringLiteral("column %1 is listed twice").arg(ref.text()));
                bound.push_back(b);
            }
        }
        // A separate loop, because a column's shown name depends on whether any other column,
        // earlier or later, has the same name.
        for (const auto& b : bound) {
            ResultColumn rc;
            rc.source = b.source;
            rc.table = name(b.source);
            rc.column = stringOf(b.column->name);
            rc.name = rc.column;
            rc.type = b.column->type;
            // A GUID the engine assigns is as much the database's to give as a counter.
            rc.autoNumber = b.column->autoNumber() || b.column->guidAutoNumber();
            // The definition gives the length in bytes and text takes two for a character, so 100
            // becomes 50.
            if (rc.type == jet::ColumnType::Text) rc.length = b.column->length / 2;
            // Both columns of a clash get the table's name in front: two columns "id" from tables
            // a and b become "a.id" and "b.id". rc.column keeps the bare name, which columnIn
            // later searches by.
            for (const auto& other : bound)
                if (&other != &b && jet::equalsIgnoreCase(other.column->name, b.column->name))
                    rc.name = rc.table + u'.' + rc.column;
            out_.resultColumns.push_back(rc);
        }
    }

    void bindJoin() {
        if (!st_.join) return;
        // The sides of ON may be written in either order. Each key is stored under its table's
        // number, so keys[0] belongs to the table after FROM whichever side it stood on.
        BoundColumn a = bind(st_.join->left), b = bind(st_.join->right);
        if (a.source == b.source)
            fail(QStringLiteral("ON must compare a column of %1 with a column of %2")
                     .arg(name(0), name(1)));
        out_.keys[a.source] = a;
        out_.keys[b.source] = b;
        const jet::Column& left = *out_.keys[0].column;
        const jet::Column& right = *out_.keys[1].column;
        out_.textKeys = isTextType(left.type) && isTextType(right.type);
        // Both keys must be text or both whole numbers. Byte with Long is accepted; Text with Long
        // is refused, and so is a floating-point column on either side.
        if (!out_.textKeys && (!isWholeType(left.type) || !isWholeType(right.type)))
            fail(QStringLiteral("cannot join %1 (%2) with %3 (%4)")
                     .arg(stringOf(left.name), QString::fromStdString(jet::typeName(left.type)),
                          stringOf(right.name), QString::fromStdString(jet::typeName(right.type))));
    }

    // Without a WHERE the binding keeps its default, source -1. The parameter is converted to the
    // column's own type here, so a provider can compare key with stored values directly.
    void bindWhere(const QVariant& parameter) {
        if (!st_.where) return;
        out_.where = bind(st_.where->column);
        const jet::Column& c = *out_.where.column;
        try {
            // A conversion fault does not know the statement, so it is caught and thrown again
            // with the parameter's name and the statement's text.
            out_.key = valueFor(parameter, c.type, stringOf(c.name));
        } catch (const ConversionError& e) {
            fail(QStringLiteral("parameter :%1: %2")
                     .arg(st_.where->parameter, QString::fromStdString(e.what())));
        }
        // Compared with the stored float, not with the double the form gave.
        if (c.type == jet::ColumnType::Single)
            if (auto d = std::get_if<double>(&out_.key)) out_.key = static_cast<float>(*d);
    }

private:
    // `source` must be 0 or 1 with a table behind it; the -1 of an unbound column would turn into
    // a huge index.
    const jet::TableDef& table(int source) const {
        return *out_.tables[static_cast<std::size_t>(source)];
    }
    QString name(int source) const { return stringOf(table(source).name); }

    // A missing column gives an empty BoundColumn and no exception, which lets bind go on to the
    // other table and choose the message itself.
    BoundColumn find(int source, const QString& column) const {
        const jet::Column* c = table(source).findColumn(column.toStdU16String());
        if (!c) return {};
        // findColumn points into the table's columns, so the distance from their start is the
        // index.
        return {source, static_cast<std::size_t>(c - table(source).columns.data()), c};
    }

    BoundColumn bind(const ColumnRef& ref) const {
        const int tables = static_cast<int>(out_.tables.size());
        // A reference with a table name is looked for in that table alone, even if the other one
        // has such a column.
        if (!ref.table.isEmpty()) {
            for (int s = 0; s < tables; ++s)
                if (jet::equalsIgnoreCase(table(s).name, ref.table.toStdU16String())) {
                    BoundColumn b = find(s, ref.column);
                    if (!b.column)
                        fail(QStringLiteral("table %1 has no column %2").arg(name(s), ref.column));
                    return b;
                }
            fail(QStringLiteral("%1 names table %2, which the statement does not read")
                     .arg(ref.text(), ref.table));
        }
        // Without a table name every table is searched, and the loop does not stop at the first
        // match, because a second one makes the name ambiguous and must be refused.
        BoundColumn found;
        for (int s = 0; s < tables; ++s) {
            BoundColumn b = find(s, ref.column);
            if (!b.column) continue;
            if (found.column)
                fail(QStringLiteral("column %1 is in both tables; write it as %2.%1 or %3.%1")
                         .arg(ref.column, name(0), name(1)));
            found = b;
        }
        if (!found.column) {
            if (tables == 1)
                fail(QStringLiteral("table %1 has no column %2").arg(name(0), ref.column));
            fail(QStringLiteral("neither table %1 nor table %2 has a column %3")
                     .arg(name(0), name(1), ref.column));
        }
        return found;
    }

    const Statement& st_;
    Binding& out_;
};

}  // namespace

std::unique_ptr<Result> Binding::newResult() const {
    // A join's rows come from two tables, so there is no single table for the result to name.
    const bool oneTable = tables.size() == 1;
    auto result = std::make_unique<Result>(resultColumns, oneTable);
    if (oneTable) result->setTable(stringOf(tables[0]->name));
    return result;
}

// The column pointers in the returned binding lead into the table definitions, not into the
// binding. They stay valid when it is copied or moved, as long as its `tables` are kept.
Binding bindStatement(const Statement& statement, const QVariant& parameter, const FindTable& find,
                      const char* place) {
    Binding out;
    Binder binder(statement, out);
    binder.findTables(find, place);
    binder.bindColumns();
    binder.bindJoin();
    binder.bindWhere(parameter);
    return out;
}

bool isTextType(jet::ColumnType type) {
    return type == jet::ColumnType::Text || type == jet::ColumnType::Memo;
}

bool isWholeType(jet::ColumnType type) {
    return type == jet::ColumnType::Byte || type == jet::ColumnType::Integer ||
           type == jet::ColumnType::Long;
}

// Searches by the column's bare name, since the shown name may carry the table in front. The
// reference is valid only while `table` lives.
const jet::Column& columnIn(const jet::TableDef& table, const ResultColumn& column) {
    const jet::Column* c = table.findColumn(column.column.toStdU16String());
    if (!c)
        throw Error(QStringLiteral("table %1 no longer has a column %2")
                        .arg(column.table, column.column)
                        .toStdString());
    return *c;
}

// The pointers match batch.columns one for one and lead into `table`, so that definition must
// outlive them.
std::vector<const jet::Column*> columnsIn(const jet::TableDef& table, const NewRows& batch) {
    std::vector<const jet::Column*> out;
    for (const QString& name : batch.columns) {
        const jet::Column* c = table.findColumn(name.toStdU16String());
        if (!c)
            throw StatementError(
                QStringLiteral("table %1 has no column %2").arg(batch.table, name).toStdString());
        out.push_back(c);
    }
    return out;
}

}  // namespace data
