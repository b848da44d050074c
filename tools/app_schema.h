// The application's four tables as a new file has them (defined in tables/tables.h), and a
// small demo to try it with.
#pragma once

#include <vector>

#include "jet/create.h"
#include "jet/database.h"

namespace sinov {

std::vector<jet::TableLayout> applicationTables();

// The same tables as a careful teacher makes them in Access: with the keys and indexes only
// such a file has (Tema keyed by its name, the topic and login columns indexed).
std::vector<jet::TableLayout> indexedApplicationTables();

// Three topics with five questions each.
void addDemoContent(jet::Database& db);

}  // namespace sinov
