// The report's files read back by other programs: the page by a headless Chromium, the
// workbook by openpyxl, and the CSV as text.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "report/figures.h"
#include "report/write.h"
#include "small_class.h"
#include "support/fixtures.h"
#include "two_classes.h"

namespace {

using testing_support::TempDir;

#ifndef _WIN32
// For the tests that read files back with Linux programs (Chromium, openpyxl).
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether `probe` (a shell command) succeeds; a tool that is missing fails the test when CI
// is set, since the set-up script installs it.
bool haveTool(const std::string& probe, const char* what) {
    if (std::system((probe + " >/dev/null 2>&1").c_str()) == 0) return true;
    if (std::getenv("CI"))
        ADD_FAILURE() << what << " is not installed (CI is set: run scripts/setup)";
    return false;
}

#endif

report::Figures smallFigures() {
    return report::computeFigures(report_test::smallClass(), {});
}

TEST(ReportHtml, SelfContainedAndEscaped) {
    const std::string page = report::renderHtml(smallFigures());
    for (const char* absent : {"<script", "http:", "https:", "src=", "url(", "@import"})
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    EXPECT_NE(page.find("Tezlanish &lt;a&gt;?"), std::string::npos);
    EXPECT_NE(page.find("o'chirilgan savol #5"), std::string::npos);
    EXPECT_NE(page.find("@page{size:A4"), std::string::npos);
    // Three topics with results: a histogram each; Tarix has rows but no percentage.
    std::size_t charts = 0;
    for (auto at = page.find("chart histogram"); at != std::string::npos;
         at = page.find("chart histogram", at + 1))
        ++charts;
    EXPECT_EQ(charts, 3u);
}

#ifndef _WIN32
// Chromium headless, on a closed network: nothing in the background, its own profile.
std::string chromium(const TempDir& dir, const std::string& args) {
    return "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
           "--disable-background-networking --disable-component-update --disable-sync "
           "--user-data-dir=" +
           (dir / "profile").string() + " " + args;
}

TEST(ReportHtml, DrawnByABrowser) {
    if (!haveTool("chromium --version", "chromium")) GTEST_SKIP() << "chromium not found";
    TempDir dir;
    const auto html = dir / "hisobot.html";
    report::writeHtml(smallFigures(), html.string());

    // At a phone's width, the whole page.
    const auto png = dir / "shot.png";
    const std::string shot = chromium(dir,
                                      "--enable-logging=stderr --v=0 --hide-scrollbars "
                                      "--window-size=412,3000 --screenshot=" +
                                          png.string() + " file://" + html.string()) +
                             " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
    ASSERT_EQ(std::system(shot.c_str()), 0) << slurp(dir / "err");
    const std::string log = slurp(dir / "err");
    EXPECT_EQ(log.find("CONSOLE"), std::string::npos) << log;

    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    // Not blank, and the bars of the charts are there in their own colour.
    std::int64_t ink = 0, bars = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qGray(c) < 200) ++ink;
            if (std::abs(qRed(c) - 0x2f) < 8 && std::abs(qGreen(c) - 0x6f) < 8 &&
                std::abs(qBlue(c) - 0xb3) < 8)
                ++bars;
        }
    EXPECT_GT(ink, 2000);
    EXPECT_GT(bars, 2000);

    // The browser's own reading of the page: every chart is an SVG element it parsed, and the
    // page is no wider than the phone (tables scroll inside their box).
    const std::string dom = chromium(dir, "--dump-dom file://" + html.string()) + " >" +
                            (dir / "dom").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(dom.c_str()), 0);
    const std::string parsed = slurp(dir / "dom");
    EXPECT_NE(parsed.find("<svg class=\"chart means\""), std::string::npos);
    EXPECT_NE(parsed.find("<svg class=\"chart histogram\""), std::string::npos);
    EXPECT_NE(parsed.find("<svg class=\"chart days\""), std::string::npos);
}

// Every cell of the workbook as openpyxl (Debian's, for Debian's Python) reads it: sheet, row,
// column, type, value; then the header's look, the frozen pane and the filter of each sheet.
const char* kDumpXlsx = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print("sheet", ws.title, ws.freeze_panes, ws.auto_filter.ref, all(c.font.b for c in ws[1]), sep="\t")
    for row in ws.iter_rows(min_row=2):
        for c in row:
            if c.value is not None:
                v = c.value.isoformat() if hasattr(c.value, "isoformat") else c.value
                print(c.coordinate, type(c.value).__name__, v, sep="\t")
)";

TEST(ReportXlsx, ReadBackByOpenpyxl) {
    if (!haveTool("/usr/bin/python3 -c 'import openpyxl'", "python3-openpyxl"))
        GTEST_SKIP() << "python3-openpyxl not found";
    TempDir dir;
    const auto xlsx = dir / "hisobot.xlsx";
    report::writeXlsx(smallFigures(), xlsx.string());
    std::ofstream(dir / "dump.py") << kDumpXlsx;
    const std::string cmd = "/usr/bin/python3 " + (dir / "dump.py").string() + " " + xlsx.string() +
                            " >" + (dir / "cells").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir / "cells");
    const std::string cells = slurp(dir / "cells");

    for (const char* line :
         {// Sheets: header bold, frozen under row 1, filters over every row.
          "sheet\tMavzular\tA2\tA1:H5\tTrue", "sheet\tUrinishlar\tA2\tA1:K11\tTrue",
          "sheet\tO'quvchilar\tA2\tA1:G8\tTrue", "sheet\tSavollar\tA2\tA1:J7\tTrue",
          // Topics: Algebra's mean 425/7 % as a share.
          "A2\tstr\tAlgebra", "B2\tint\t7", "C2\tint\t4", "D2\tfloat\t0.6071428571428572",
          "E2\tfloat\t0.5", "G2\tint\t1", "H2\tint\t2",
          // Attempt #4, the ninth result (row 10): numbers, a share, dates.
          "A10\tstr\tDilnoza Rahimova", "C10\tint\t2", "D10\tint\t4", "E10\tfloat\t0.5",
          "G10\tdatetime\t2024-05-13T10:58:30", "H10\tdatetime\t2024-05-13T11:00:00",
          "I10\tint\t90", "J10\tstr\tha", "K10\tint\t4",
          // An undated row: estimated, no dates, no attempt number.
          "A2\tstr\tAli Valiyev", "F2\tstr\tha",
          // Students: Ali's Algebra, last on the 13th.
          "A3\tstr\tAli Valiyev", "C3\tint\t3", "D3\tint\t1", "F3\tdatetime\t2024-05-13T10:04:00",
          // Questions, worst first; the deleted one marked.
          "A2\tstr\tFizika", "B2\tint\t11", "C2\tstr\tTezlanish <a>?", "H2\tstr\tm/s", "B5\tint\t5",
          "D5\tstr\tha", "G5\tfloat\t0.6", "H5\tstr\t12", "I5\tint\t2", "J5\tint\t0", "J3\tint\t1"})
        EXPECT_NE(cells.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << cells;
    // The undated row has nothing in its date and attempt columns.
    const auto urinishlar = cells.find("sheet\tUrinishlar");
    const auto students = cells.find("sheet\tO'quvchilar");
    const std::string attempts = cells.substr(urinishlar, students - urinishlar);
    for (const char* cell : {"G2\t", "H2\t", "I2\t", "K2\t", "E5\t"})
        EXPECT_EQ(attempts.find(std::string("\n") + cell), std::string::npos) << cell;
}

// A section per class as the browser reads the page: the classes in register order, each
// topic's figures and absent students, its chart with the class's own bar among the others',
// and the register of grades ("—" where a result has none).
TEST(ReportHtml, ASectionPerClass) {
    if (!haveTool("chromium --version", "chromium")) GTEST_SKIP() << "chromium not found";
    TempDir dir;
    const auto html = dir / "hisobot.html";
    report::writeHtml(report::computeFigures(report_test::twoClasses(), {}), html.string());
    const std::string dom = chromium(dir, "--dump-dom file://" + html.string()) + " >" +
                            (dir / "dom").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(dom.c_str()), 0);
    const std::string parsed = slurp(dir / "dom");
    const auto b7 = parsed.find("<h3>7-B sinfi</h3>"), a10 = parsed.find("<h3>10-A sinfi</h3>");
    ASSERT_NE(b7, std::string::npos) << parsed;
    ASSERT_NE(a10, std::string::npos);
    EXPECT_LT(b7, a10);
    const std::string sevenB = parsed.substr(b7, a10 - b7), tenA = parsed.substr(a10);
    EXPECT_NE(parsed.find("Sinflar: barchasi"), std::string::npos);
    for (const char* part :
         {// Algebra: 2 attempts, 2 of 3 took it, two 3s, Aziz absent.
          "<td>Algebra</td><td class=\"n\">2</td><td class=\"n\">2 / 3</td><td class=\"n\">50%"
          "</td><td class=\"n\">0</td><td class=\"n\">0</td><td class=\"n\">2</td>"
          "<td class=\"n\">0</td><td>Abdullayev Aziz</td>",
          // The register: Bobur's Fizika has no grade, Aziz took nothing.
          "<td>Karimov Bobur</td><td class=\"n\">3</td><td class=\"n\">—</td>"
          "<td class=\"n\">4</td>",
          "<td>Abdullayev Aziz</td><td class=\"n\"></td><td class=\"n\"></td>"
          "<td class=\"n\"></td>"})
        EXPECT_NE(sevenB.find(part), std::string::npos) << part;
    // 10-A against 7-B on Algebra: its own bar is its own colour.
    EXPECT_NE(tenA.find("<text x=\"144.0\" y=\"41.0\" text-anchor=\"end\">10-A</text><rect "
                        "class=\"bar own\""),
              std::string::npos)
        << tenA;
    EXPECT_NE(tenA.find("<td>Fizika</td><td class=\"n\">1</td><td class=\"n\">1 / 3</td>"
                        "<td class=\"n\">100%</td><td class=\"n\">1</td><td class=\"n\">0"
                        "</td><td class=\"n\">0</td><td class=\"n\">0</td><td>Valiyev Ali, "
                        "Valiyeva Zarina</td>"),
              std::string::npos);
    // A chart per topic of each section, Kimyo's too, where 10-A has no mean beside 7-B's.
    std::size_t charts = 0;
    for (auto at = parsed.find("chart classes"); at != std::string::npos;
         at = parsed.find("chart classes", at + 1))
        ++charts;
    EXPECT_EQ(charts, 5u);
}

// The register sheets as openpyxl reads them: their names, the header, each student's row in
// a register's order with the grades as numbers and nothing where there is none.
TEST(ReportXlsx, ARegisterSheetPerClass) {
    if (!haveTool("/usr/bin/python3 -c 'import openpyxl'", "python3-openpyxl"))
        GTEST_SKIP() << "python3-openpyxl not found";
    TempDir dir;
    const auto xlsx = dir / "hisobot.xlsx";
    report::Rows rows = report_test::twoClasses();
    rows.classes.push_back({3, "Matematika chuqurlashtirilgan 11-B"});
    rows.classes.push_back({4, "Matematika chuqurlashtirilgan 11-C"});
    rows.classes.push_back({5, "5/B [kechki]"});
    report::writeXlsx(report::computeFigures(rows, {}), xlsx.string());
    std::ofstream(dir / "dump.py") << R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
for ws in wb.worksheets[4:6]:
    print(ws.title, ws.freeze_panes)
    for row in ws.iter_rows():
        print([(type(c.value).__name__, c.value) for c in row])
)";
    const std::string cmd = "/usr/bin/python3 " + (dir / "dump.py").string() + " " + xlsx.string() +
                            " >" + (dir / "cells").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir / "cells");
    EXPECT_EQ(slurp(dir / "cells"),
              "['Mavzular', 'Urinishlar', \"O'quvchilar\", 'Savollar', 'Sinf jurnali 5_B "
              "_kechki_', 'Sinf jurnali 7-B', 'Sinf jurnali 10-A', 'Sinf jurnali Matematika "
              "chuqurl', 'Sinf jurnali Matematika chu (2)']\n"
              "Sinf jurnali 5_B _kechki_ D2\n"
              "[('str', 'Familiya'), ('str', 'Ism'), ('str', 'Login')]\n"
              "Sinf jurnali 7-B D2\n"
              "[('str', 'Familiya'), ('str', 'Ism'), ('str', 'Login'), ('str', 'Algebra'), "
              "('str', 'Fizika'), ('str', 'Kimyo')]\n"
              "[('str', 'Abdullayev'), ('str', 'Aziz'), ('str', 'aziz'), ('NoneType', None), "
              "('NoneType', None), ('NoneType', None)]\n"
              "[('str', 'Karimov'), ('str', 'Bobur'), ('str', 'bobur'), ('int', 3), "
              "('NoneType', None), ('int', 4)]\n"
              "[('str', 'Rahimova'), ('str', 'Dilnoza'), ('str', 'dilnoza'), ('int', 3), "
              "('int', 5), ('NoneType', None)]\n");
}
#endif

TEST(ReportCsv, OneRowPerResult) {
    report::Rows rows = report_test::smallClass();
    rows.students[0].lastName = "Valiyev, \"kichik\"";
    std::ostringstream out;
    report::writeCsv(report::computeFigures(rows, {}), out);
    const std::string csv = out.str();
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "O'quvchi,Mavzu,To'g'ri javoblar,Savollar,Foiz,Taxminiy,Boshlangan,Tugagan,"
              "Vaqt (soniya),Vaqt tugagan,Urinish");
    for (const char* line :
         {"\"Ali Valiyev, \"\"kichik\"\"\",Algebra,2,4,50.00,ha,,,,,\r\n",
          "Bobur Karimov,Tarix,3,0,,ha,,,,,\r\n",
          "Dilnoza Rahimova,Algebra,2,4,50.00,,2024-05-13 10:58,2024-05-13 11:00,90,ha,4\r\n",
          "#9,Algebra,2,4,50.00,,2024-05-13 11:50,2024-05-13 12:00,600,yo'q,6\r\n"})
        EXPECT_NE(csv.find(line), std::string::npos) << line;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11);
}

TEST(ReportFiles, UnwritablePlaceIsAnError) {
    TempDir dir;
    const auto missing = (dir / "no-such-folder" / "r").string();
    const auto f = smallFigures();
    EXPECT_THROW(report::writeHtml(f, missing + ".html"), std::runtime_error);
    EXPECT_THROW(report::writeCsv(f, missing + ".csv"), std::runtime_error);
    EXPECT_THROW(report::writeXlsx(f, missing + ".xlsx"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

}  // namespace
