// The Jet provider's way of running a parsed statement against the file: one pass over the table's
// rows in file order, keeping those the WHERE accepts; a join reads the joined table once into a
// hash table on its join column and then passes once over the first table, so the result keeps the
// first table's order.
#pragma once

#include <QVariant>
#include <memory>

#include "data/result.h"
#include "data/statement.h"

namespace jet {
class Database;
}

namespace data {

// `parameter` is the value of the WHERE's parameter (ignored without a WHERE). Throws
// StatementError for what the binding refuses (binder.h) and the engine's errors for the file.
std::unique_ptr<Result> execute(const jet::Database& db, const Statement& statement,
                                const QVariant& parameter);

}  // namespace data
