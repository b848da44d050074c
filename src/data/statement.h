// The statements the forms run, and nothing wider:
//
//   SELECT { * | column [, column]... } FROM table
//     [ INNER JOIN table ON column = column ]
//     [ WHERE column = :parameter ]
//     [ ; ]
//
// where a column is `name` or `table.name`. Keywords and names are matched without regard to
// case; spaces and line breaks separate words. A value never appears in the text: it is a
// named parameter, so anything quoted, any number and any other operator is refused.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace data {

struct ColumnRef {
    QString table;  // empty when the column is written without its table
    QString column;
    QString text() const { return table.isEmpty() ? column : table + u'.' + column; }
};

struct JoinClause {
    QString table;
    ColumnRef left, right;
};

struct WhereClause {
    ColumnRef column;
    QString parameter;  // without the ":"
};

struct Statement {
    QString text;
    std::vector<ColumnRef> columns;  // empty for SELECT *
    QString table;
    std::optional<JoinClause> join;
    std::optional<WhereClause> where;
};

// Throws StatementError quoting `text` and saying what was not understood.
Statement parseStatement(const QString& text);

// The parameter names (":name" without the colon) in `text`, each once, in order of first
// appearance; empty when the text cannot be read as words at all.
QStringList parameterNames(const QString& text);

}  // namespace data
