// sinov-db report: the teacher's report of a file or a server, as a page, a workbook or CSV.
#include <cstdio>
#include <cstring>
#include <exception>

#include "jet/os_file.h"
#include "pg/location.h"
#include "report/figures.h"
#include "report/write.h"
#include "report_rows.h"

namespace sinov {

namespace {

int wrong(const char* what, const char* value = nullptr) {
    std::fprintf(stderr, "sinov-db report: %s%s%s\n", what, value ? ": " : "", value ? value : "");
    std::fputs(
        "usage: sinov-db report FILE|SERVER [--topic T]... [--from DATE] [--to DATE]\n"
        "                       --html OUT | --xlsx OUT | --csv OUT\n",
        stderr);
    return 2;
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
        if (i + 1 >= argc) return wrong("a value is missing after", option);
        const char* value = argv[++i];
        if (!std::strcmp(option, "--topic")) {
            selection.topics.emplace_back(value);
        } else if (!std::strcmp(option, "--from")) {
            selection.from = report::parseStamp(value);
            if (!selection.from) return wrong("not a date (YYYY-MM-DD [HH:MM])", value);
        } else if (!std::strcmp(option, "--to")) {
            selection.to = report::parseRangeEnd(value);
            if (!selection.to) return wrong("not a date (YYYY-MM-DD [HH:MM])", value);
        } else if (!std::strcmp(option, "--html") || !std::strcmp(option, "--xlsx") ||
                   !std::strcmp(option, "--csv")) {
            if (out) return wrong("only one of --html, --xlsx and --csv");
            out = value;
            kind = option[2] == 'h' ? Kind::Html : option[2] == 'x' ? Kind::Xlsx : Kind::Csv;
        } else {
            return wrong("unknown option", option);
        }
    }
    if (!out) return wrong("say where the report goes: --html, --xlsx or --csv OUT");
    if (selection.from && selection.to && *selection.to <= *selection.from)
        return wrong("--to is before --from");
    try {
        // The page shows each question's picture; the workbook and CSV have no room for them.
        report::Figures figures;
        if (pg::isServerLocation(where)) {
            figures = report::computeFigures(readServerReportRows(where), selection);
#ifdef SINOV_REPORT_PICTURES
            if (kind == Kind::Html) addServerPictures(where, figures);
#endif
        } else {
            auto db = jet::Database::open(jet::os::fromUtf8(where), jet::OpenMode::ReadOnly);
            jet::ReadLock lock(*db);
            figures = report::computeFigures(readReportRows(*db), selection);
#ifdef SINOV_REPORT_PICTURES
            if (kind == Kind::Html) addFilePictures(*db, figures);
#endif
        }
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
