// Figures out to files: an HTML page with its charts drawn inline (no script, nothing fetched),
// a spreadsheet, and CSV. Each throws std::runtime_error naming the file when it cannot write.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "figures.h"

namespace report {

// The whole page as one self-contained HTML document (UTF-8).
std::string renderHtml(const Figures& figures);
void writeHtml(const Figures& figures, const std::string& path);

// An .xlsx workbook: sheets of topics, attempts, students and questions; numbers as numbers,
// times as dates, a bold frozen header row with filters. Then a register per class ("Sinf
// jurnali 7-A"): Familiya, Ism, Login and a column per topic of the class's figures holding
// the grade of the student's last result, blank where there is none.
void writeXlsx(const Figures& figures, const std::string& path);

// The name of a class's register sheet, within Excel's rules (31 characters, none of
// []:*?/\, no apostrophe at either end) and unlike every name in `taken` whatever the letter
// case (a number added where it would be); added to `taken`.
std::string journalSheetName(const std::string& className, std::vector<std::string>& taken);

// The results, one row each (RFC 4180, UTF-8, a header row): the same columns as the
// attempts sheet, percentages as numbers, times as "YYYY-MM-DD HH:MM". A class's figures have
// no place in one table of results: with classes chosen, the rows are their students'.
void writeCsv(const Figures& figures, std::ostream& out);
void writeCsv(const Figures& figures, const std::string& path);

// How a figure reads on the page: "72,5%" (Uzbek decimal comma), "12:05" (minutes, seconds)
// or "1:02:03".
std::string formatPercent(double percent);
std::string formatDuration(std::int64_t seconds);

}  // namespace report
