/*
 * Writes the results as CSV: a header, then a row per result in the order they stand. Student and
 * topic go through the quoting rule; the other cells are numbers, stamps or fixed words, left
 * empty where a value is absent. The overload with a path opens the file and passes it to the
 * stream overload.
 */
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "csv.h"
#include "file_path.h"
#include "write.h"

namespace report {

namespace {

void field(std::ostream& out, std::string_view text) {
    std::string f;
    csv::appendField(f, text, false);
    out << f;
}

std::string decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

void writeCsv(const Figures& f, std::ostream& out) {
    out << "O'quvchi,Mavzu,To'g'ri javoblar,Savollar,Foiz,Taxminiy,Boshlangan,Tugagan,"
           "Vaqt (soniya),Vaqt tugagan,Urinish\r\n";
    for (const auto& r : f.results) {
        field(out, r.student);
        out << ',';
        field(out, r.topic);
        out << ',' << r.degree << ',' << r.questions << ',';
        if (r.percent) out << decimal(*r.percent);
        out << ',' << (r.estimated ? "ha" : "") << ',';
        if (r.started) out << formatStamp(*r.started);
        out << ',';
        if (r.finished) out << formatStamp(*r.finished);
        out << ',';
        if (r.seconds) out << *r.seconds;
        out << ',' << (r.attemptId ? (r.timedOut ? "ha" : "yo'q") : "") << ',';
        if (r.attemptId) out << *r.attemptId;
        out << "\r\n";
    }
}

void writeCsv(const Figures& figures, const std::string& path) {
    std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
    if (out) writeCsv(figures, out);
    // Closing writes out what is still buffered, so a failure there reaches the check below.
    if (out) out.close();
    if (!out) throw std::runtime_error(path + ": cannot write the report");
}

}  // namespace report
