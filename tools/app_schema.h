// The application's four tables, and a small demo to try it with.
#pragma once

#include <vector>

#include "jet/create.h"
#include "jet/database.h"

namespace sinov {

std::vector<jet::TableLayout> applicationTables();

// The same tables as a careful teacher makes them in Access: `Tema.tema` the primary key,
// and indexes (duplicates allowed) on `Mytable.tema`, `users.login`, `users.lastname`
// (descending) and `records.tema`.
std::vector<jet::TableLayout> indexedApplicationTables();

// Three topics with five questions each.
void addDemoContent(jet::Database& db);

}  // namespace sinov
