// The seam beneath TADOConnection and TADOQuery: where a statement's rows come from and where
// a posted row goes. One implementation per kind of database (the Access file through our
// engine, a PostgreSQL server); the query components and the windows see only this.
//
// Values cross as engine values (jet::Value) typed by the engine's column types, whatever the
// database: the conversions in values.h and the refusals of too long a text or a number out of
// range are then the same on every provider.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "data/result.h"
#include "data/statement.h"
#include "jet/value.h"

namespace data {

// New rows for one table, each row's values in the order of `columns` (names matched without
// regard to case); the other columns get none, the AutoNumber its next value.
struct NewRows {
    QString table;
    QStringList columns;
    std::vector<QVariantList> rows;
};

// A row as the database holds it after a write: the result's columns, and its identity.
struct StoredRow {
    std::vector<jet::Value> values;
    RowId id = 0;
};

class Provider {
public:
    virtual ~Provider() = default;

    // Runs `statement` and fetches the whole result; `parameter` is the value of its WHERE's
    // parameter. A result of one table keeps each row's identity and names its table. Throws
    // StatementError for names the database does not have, ConversionError for a parameter
    // the column cannot be compared with.
    virtual std::unique_ptr<Result> open(const Statement& statement, const QVariant& parameter) = 0;

    // Adds a row to the table of `result`, a result of one table: the columns marked in `set`
    // take `values` (one per result column), the others none, the AutoNumber its next value.
    virtual StoredRow insert(const Result& result, const std::vector<jet::Value>& values,
                             const std::vector<bool>& set) = 0;
    // Changes the marked columns of row `row` of `result`. Throws ConflictError (see
    // conflict()) and writes nothing when the row is no longer the one the result holds.
    virtual StoredRow update(const Result& result, std::size_t row,
                             const std::vector<jet::Value>& values,
                             const std::vector<bool>& set) = 0;
    // Deletes row `row` of `result`, with the same check.
    virtual void remove(const Result& result, std::size_t row) = 0;

    // Adds the rows of every batch, in order, as one write: on any error (a value a column
    // refuses, a table or column that is not there) none of them is stored. Values are
    // converted and checked as a posted row's are.
    virtual void insertAll(const std::vector<NewRows>& batches) = 0;

    // Whether this connection may add, change and delete rows of `table` (the file has no
    // rights of its own: always).
    virtual bool mayChange(const QString& table) {
        (void)table;
        return true;
    }

    // A transaction: the inserts, updates and deletes until commit() land together, and none
    // of them if rollback() runs or the connection goes first. Not nested. On the file it is
    // one write of the engine, holding the file's write lock until it ends.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    bool inTransaction() const { return inTransaction_; }

    // Whether the database has a table of that name (letter case ignored).
    virtual bool hasTable(const QString& table) = 0;
    // Makes one of sinov's own tables (own_tables.h) where it is missing, inside the current
    // transaction when there is one. Returns whether the table is there afterwards; false,
    // with `why` set, when this connection cannot add it (a read-only file; on a server the
    // owner adds them).
    virtual bool addOwnTable(const QString& table, QString& why) = 0;

protected:
    bool inTransaction_ = false;
};

// The error of an edit or delete that found the row changed or gone since the query read it,
// worded the same on every provider.
[[noreturn]] void conflict(const char* operation, const QString& table);

}  // namespace data
