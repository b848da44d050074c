// The database a command names: a file (opened shared, as the program opens it) or a
// PostgreSQL server location, over the data layer's connection.
#pragma once

#include <QString>

#include "data/connection.h"

namespace sinov {

// Opens `where` on `connection`. Throws std::runtime_error for a file name the connection
// string cannot carry, and what the connection throws when the database does not open.
void openLocation(TADOConnection& connection, const QString& where);

}  // namespace sinov
