// The application's four tables, and a small demo to try it with.
#pragma once

#include <vector>

#include "jet/create.h"
#include "jet/database.h"

namespace sinov {

std::vector<jet::TableSpec> applicationTables();

// Three topics with five questions each.
void addDemoContent(jet::Database& db);

}  // namespace sinov
