// sinov-db report: the teacher's report of a file or a server, as a page, a workbook or CSV.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "jet/os_file.h"
#include "pg/location.h"
#include "report/figures.h"
#include "report/order.h"
#include "report/write.h"
#include "report_rows.h"

namespace sinov {

namespace {

// Returns the exit code for wrong arguments, so a caller can report and leave in one statement.
// With a value the message reads "unknown option: --foo", without one just the text.
int wrong(const char* what, const char* value = nullptr) {
    std::fprintf(stderr, "sinov-db report: %s%s%s\n", what, value ? ": " : "", value ? value : "");
    std::fputs(
        "usage: sinov-db report FILE|SERVER [--topic T]... [--class C]... [--from DATE]\n"
        "                       [--to DATE] --html OUT | --xlsx OUT | --csv OUT\n",
        stderr);
    return 2;
}

// The figures of what is chosen; refused, naming them, when a chosen class is not there.
report::Figures figuresOf(const report::Rows& rows, const report::Selection& selection) {
    // Checked before any figures are computed. The exception is caught in reportCommand, so an
    // unknown class ends with exit code 1, not the 2 of a wrong command line.
    const std::vector<std::string> unknown = report::unknownClasses(rows, selection);
    if (!unknown.empty()) {
        std::string message = "no such class:";
        for (const auto& name : unknown) message += " \"" + name + "\"";
        // Pointers are sorted, not the classes, so the rows keep their order and no name is
        // copied. Asking for 9z where 9a and 9b exist gives: no such class: "9z" (classes: 9a,
        // 9b).
        std::vector<const std::string*> names;
        for (const auto& c : rows.classes) names.push_back(&c.name);
        std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
            return report::registerLess(*a, *b);
        });
        message += names.empty() ? " (the database has no classes)" : " (classes:";
        for (std::size_t i = 0; i < names.size(); ++i) message += (i ? ", " : " ") + *names[i];
        if (!names.empty()) message += ")";
        throw std::runtime_error(message);
    }
    return report::computeFigures(rows, selection);
}

}  // namespace

int reportCommand(int argc, char** argv) {
    if (argc < 2) return wrong("no database given");
    const char* where = argv[1];
    report::Selection selection;
    enum class Kind { None, Html, Xlsx, Csv } kind = Kind::None;
    const char* out = nullptr;
    for (int i = 2; i < argc; ++i) {
        const char* option = argv[i];
        // Each option takes a value, so the words are read in pairs. A last word without a partner
        // is refused here, even when the option itself is unknown.
        if (i + 1 >= argc) return wrong("a value is missing after", option);
        const char* value = argv[++i];
        if (!std::strcmp(option, "--topic")) {
            // Topics and classes add up when repeated; for --from and --to the last one given
            // counts.
            selection.topics.emplace_back(value);
        } else if (!std::strcmp(option, "--class")) {
            selection.classes.emplace_back(value);
        } else if (!std::strcmp(option, "--from")) {
            selection.from = report::parseStamp(value);
            if (!selection.from) return wrong("not a date (YYYY-MM-DD [HH:MM])", value);
        } else if (!std::strcmp(option, "--to")) {
            selection.to = report::parseRangeEnd(value);
            if (!selection.to) return wrong("not a date (YYYY-MM-DD [HH:MM])", value);
        } else if (!std::strcmp(option, "--html") || !std::strcmp(option, "--xlsx") ||
                   !std::strcmp(option, "--csv")) {
            // out doubles as the mark that an output was already chosen, so giving the same option
            // twice is refused as well.
            if (out) return wrong("only one of --html, --xlsx and --csv");
            out = value;
            // Only the three names get here, so the letter after the dashes is enough: h for
            // --html, x for --xlsx, and otherwise --csv.
            kind = option[2] == 'h' ? Kind::Html : option[2] == 'x' ? Kind::Xlsx : Kind::Csv;
        } else {
            return wrong("unknown option", option);
        }
    }
    if (!out) return wrong("say where the report goes: --html, --xlsx or --csv OUT");
    // Equal bounds are refused too, since the test is "not later than".
    if (selection.from && selection.to && *selection.to <= *selection.from)
        return wrong("--to is before --from");
    try {
        // The page shows each question's picture; the workbook and CSV have no room for them.
        report::Figures figures;
        if (pg::isServerLocation(where)) {
            figures = figuresOf(readServerReportRows(where), selection);
#ifdef SINOV_REPORT_PICTURES
            if (kind == Kind::Html) addServerPictures(where, figures);
#endif
        } else {
            auto db = jet::Database::open(jet::os::fromUtf8(where), jet::OpenMode::ReadOnly);
            // Declared after db, so it is released before the database goes. It covers both the
            // rows and the pictures, which therefore come from one state of the file.
            jet::ReadLock lock(*db);
            figures = figuresOf(readReportRows(*db), selection);
#ifdef SINOV_REPORT_PICTURES
            if (kind == Kind::Html) addFilePictures(*db, figures);
#endif
        }
        // Writing starts only once the figures are complete and the file's lock is released, so a
        // failed read or an unknown class leaves the output untouched. Kind::None cannot occur
        // here, because kind is set together with out.
        switch (kind) {
            case Kind::Html:
                report::writeHtml(figures, out);
                break;
            case Kind::Xlsx:
                report::writeXlsx(figures, out);
                break;
            case Kind::Csv:
                report::writeCsv(figures, out);
                break;
            case Kind::None:
                break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sinov-db: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace sinov
