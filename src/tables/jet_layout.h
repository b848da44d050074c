// The application's tables (tables.h) as the engine makes them in an Access file.
#pragma once

#include <vector>

#include "jet/create.h"
#include "tables/tables.h"

namespace tables {

// `t` as a file's table; with `access`, also the indexes only a file made in Access has.
jet::TableLayout jetLayout(const Table& t, bool access = false);
std::vector<jet::TableLayout> jetLayouts(const std::vector<Table>& list, bool access = false);

}  // namespace tables
