// Binding a parsed statement (statement.h) to the tables it reads, the step every provider
// shares: names found with letter case ignored, the join's keys checked, the WHERE's parameter
// converted for its column and the result's columns described. Whatever a statement asks that
// the tables cannot give is refused here, before a row is read, in the same words on the file
// and on a server; a provider then only reads the rows the binding names.
//
// The checks run in the statement's order: its tables, the selected columns, ON, then WHERE,
// so a statement with two faults is refused for the first of them, whatever the parameter.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "data/provider.h"
#include "data/result.h"
#include "data/statement.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace data {

// A column the statement names, in the definition of one of its tables.
struct BoundColumn {
    int source = -1;        // 0: the table after FROM; 1: the joined table; -1: none
    std::size_t index = 0;  // in that table's columns
    const jet::Column* column = nullptr;
};

struct Binding {
    // The statement's tables as the database defines them, the one after FROM first.
    std::vector<std::shared_ptr<const jet::TableDef>> tables;
    std::vector<BoundColumn> columns;  // the result's, in order
    std::vector<ResultColumn> resultColumns;
    BoundColumn keys[2];    // a join's key column in each table
    bool textKeys = false;  // the keys are text, meeting by the Jet rule; else whole numbers
    BoundColumn where;      // source -1 without a WHERE
    jet::Value key;         // the WHERE's parameter as a value of its column

    // The result to fill with the statement's rows: a result of one table keeps row
    // identities and names its table as the database spells it.
    std::unique_ptr<Result> newResult() const;
};

// A table's definition by name (letter case ignored), or nullptr when the database has none.
using FindTable = std::function<std::shared_ptr<const jet::TableDef>(const QString& name)>;

// Binds `statement` to the tables `find` gives and `parameter` to its WHERE. Throws
// StatementError quoting the statement for a table the database does not have (the reason
// ending in `place`, as "in the file"), a table joined with itself, a column that no table or
// both tables have, a column listed twice, an ON that does not compare the two tables' text or
// whole-number columns, and a parameter its column cannot take (the ConversionError's words).
Binding bindStatement(const Statement& statement, const QVariant& parameter, const FindTable& find,
                      const char* place);

bool isTextType(jet::ColumnType type);
bool isWholeType(jet::ColumnType type);

// The column of a held result in the table's definition as it is now; throws Error when the
// table no longer has it (another program changed the table since the result was read).
const jet::Column& columnIn(const jet::TableDef& table, const ResultColumn& column);

// The columns of a batch of new rows in their table's definition, in the batch's order;
// throws StatementError naming a column the table does not have.
std::vector<const jet::Column*> columnsIn(const jet::TableDef& table, const NewRows& batch);

}  // namespace data
