// The rows a report is made from, read from an Access file or a PostgreSQL server: the four
// tables and, where they exist, the attempts and their answers, the classes and their members,
// the attempts' grades and the topics' grade scales. A database without the attempt tables
// gives its records rows alone (all of them undated); one without the class tables, no classes.
#pragma once

#include <string>

#include "jet/database.h"
#include "report/figures.h"
#include "report/rows.h"

namespace sinov {

// Reads under the caller's read lock, so all tables come from one state of the file.
report::Rows readReportRows(const jet::Database& db);

// All tables in one read-only transaction.
report::Rows readServerReportRows(const std::string& location);

// Gives each question of `figures` its picture from sinov_pictures, small, for the page; nothing
// where there are none. The file's under the caller's read lock.
void addFilePictures(const jet::Database& db, report::Figures& figures);
void addServerPictures(const std::string& location, report::Figures& figures);

// `sinov-db report WHERE [--topic T]... [--class C]... [--from DATE] [--to DATE]
// --html|--xlsx|--csv OUT`; argv[0] is "report". Returns the exit code (2 for wrong arguments,
// 1 for a failure, a class the database does not have among them; said on standard error,
// nothing written).
int reportCommand(int argc, char** argv);

}  // namespace sinov
