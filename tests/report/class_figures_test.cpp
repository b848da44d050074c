// The figures of each class on the two classes, each expected value worked out by hand; the
// register's order and names, and the register sheets' names.
#include <gtest/gtest.h>

#include <cstdio>

#include "report/figures.h"
#include "report/order.h"
#include "report/write.h"
#include "small_class.h"
#include "two_classes.h"

namespace {

// Gives two decimals, so that figures can be compared exactly as text: 51.8 becomes "51.80". A
// missing value becomes "-", which keeps "no mean" apart from a mean of 0.00.
std::string pc(const std::optional<double>& v) {
    if (!v) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", *v);
    return buf;
}

// Per class and topic: "7-B | Algebra n=2 st=2 mean=50.00 g=0200 absent=..." (grades 2 to 5).
std::vector<std::string> classTopics(const report::Figures& f) {
    // The lines follow the order of f.classes and of each class's topics, so comparing the vectors
    // checks that order as well as the figures.
    std::vector<std::string> out;
    for (const auto& c : f.classes)
        for (const auto& t : c.topics) {
            std::string s = c.name + " | " + t.topic + " n=" + std::to_string(t.attempts) +
                            " st=" + std::to_string(t.students) + " mean=" + pc(t.mean) + " g=";
            // The counts run together: 0200 is two 3s and nothing else. They can be told apart
            // only while each stays below ten, as it does in the expected lines.
            for (auto n : t.grades) s += std::to_string(n);
            s += " absent=";
            // The separator goes before every name but the first, so an empty list leaves
            // "absent=" bare.
            for (std::size_t i = 0; i < t.absent.size(); ++i) s += (i ? ", " : "") + t.absent[i];
            out.push_back(s);
        }
    return out;
}

// Per class and student, a mark per topic: the grade, "x" taken without one, "." not taken.
std::vector<std::string> registers(const report::Figures& f) {
    std::vector<std::string> out;
    for (const auto& c : f.classes)
        for (const auto& s : c.students) {
            // The marks carry no topic name here; their place tells it. In the first case "bobur:
            // 3 x 4" reads Algebra 3, Fizika without a grade, Kimyo 4.
            std::string line =
                c.name + " | " + s.lastName + " " + s.firstName + " " + s.login + ":";
            // `taken` is tested before the grade, since an empty grade alone could mean either "."
            // or "x".
            for (const auto& m : s.marks)
                line += " " + (!m.taken  ? std::string(".")
                               : m.grade ? std::to_string(*m.grade)
                                         : std::string("x"));
            out.push_back(line);
        }
    return out;
}

// Per topic, every class's attempts and mean: the chart's bars.
std::vector<std::string> means(const report::Figures& f) {
    std::vector<std::string> out;
    for (const auto& t : f.topics) {
        std::string s = t.topic + ":";
        // A class without attempts in the topic keeps its place with 0 and "-", as 10-A does under
        // Kimyo.
        for (const auto& m : t.classes)
            s += " " + m.name + " " + std::to_string(m.attempts) + " " + pc(m.mean);
        out.push_back(s);
    }
    return out;
}

// A null bound leaves that side of the period open. `to` goes through parseRangeEnd, so a plain
// date stands for its whole day: "2024-05-07" as both bounds runs from its midnight to midnight of
// the 8th.
report::Selection choose(std::vector<std::string> topics, std::vector<std::string> classes,
                         const char* from = nullptr, const char* to = nullptr) {
    report::Selection s;
    s.topics = std::move(topics);
    s.classes = std::move(classes);
    if (from) s.from = report::parseStamp(from);
    if (to) s.to = report::parseRangeEnd(to);
    return s;
}

// Shared by the first two cases. The numbers must agree with the n= and mean= of the class lines:
// 10-A's 5 and 51.80 under Algebra stand in both.
const std::vector<std::string> kAllMeans = {"Algebra: 7-B 2 50.00 10-A 5 51.80",
                                            "Fizika: 7-B 2 75.00 10-A 1 100.00",
                                            "Kimyo: 7-B 1 75.00 10-A 0 -"};

// `results` can be smaller than the sum of the classes' attempts, because Dilnoza is in both
// classes. With Kimyo and Fizika chosen the lines add up to 1 + 2 + 1 = 4 attempts, but her Fizika
// attempt is a single result, so 3 are expected.
TEST(ReportClasses, TwoClassesByHand) {
    const report::Rows rows = report_test::twoClasses();
    const struct {
        const char* name;
        report::Selection selection;
        std::vector<std::string> topics, registers, means;
        std::size_t results;
    } cases[] = {
        {"nothing chosen: every class in register order, its topics those it has results in; "
         "the stored grade first, else the scale's at its edges, none where the topic does not "
         "grade; an old row graded by its estimated percentage",
         {},
         {"7-B | Algebra n=2 st=2 mean=50.00 g=0200 absent=Abdullayev Aziz",
          "7-B | Fizika n=2 st=2 mean=75.00 g=0001 absent=Abdullayev Aziz",
          "7-B | Kimyo n=1 st=1 mean=75.00 g=0010 absent=Abdullayev Aziz, Rahimova Dilnoza",
          "10-A | Algebra n=5 st=3 mean=51.80 g=0111 absent=",
          "10-A | Fizika n=1 st=1 mean=100.00 g=0001 absent=Valiyev Ali, Valiyeva Zarina"},
         {"7-B | Abdullayev Aziz aziz: . . .", "7-B | Karimov Bobur bobur: 3 x 4",
          "7-B | Rahimova Dilnoza dilnoza: 3 5 .", "10-A | Rahimova Dilnoza dilnoza: 3 5",
          "10-A | Valiyev Ali ali: 5 .", "10-A | Valiyeva Zarina zarina: 4 ."},
         kAllMeans,
         10},
        {"one class, its name in another letter case: the report narrowed to its students, the "
         "chart still of every class",
         choose({}, {"10-a"}),
         {"10-A | Algebra n=5 st=3 mean=51.80 g=0111 absent=",
          "10-A | Fizika n=1 st=1 mean=100.00 g=0001 absent=Valiyev Ali, Valiyeva Zarina"},
         {"10-A | Rahimova Dilnoza dilnoza: 3 5", "10-A | Valiyev Ali ali: 5 .",
          "10-A | Valiyeva Zarina zarina: 4 ."},
         kAllMeans,
         6},
        {"chosen topics are every class's columns, in the order given, a class named twice once",
         choose({"Kimyo", "Fizika"}, {"7-B", "10-A", "7-b"}),
         {"7-B | Kimyo n=1 st=1 mean=75.00 g=0010 absent=Abdullayev Aziz, Rahimova Dilnoza",
          "7-B | Fizika n=2 st=2 mean=75.00 g=0001 absent=Abdullayev Aziz",
          "10-A | Kimyo n=0 st=0 mean=- g=0000 absent=Rahimova Dilnoza, Valiyev Ali, "
          "Valiyeva Zarina",
          "10-A | Fizika n=1 st=1 mean=100.00 g=0001 absent=Valiyev Ali, Valiyeva Zarina"},
         {"7-B | Abdullayev Aziz aziz: . .", "7-B | Karimov Bobur bobur: 4 x",
          "7-B | Rahimova Dilnoza dilnoza: . 5", "10-A | Rahimova Dilnoza dilnoza: . 5",
          "10-A | Valiyev Ali ali: . .", "10-A | Valiyeva Zarina zarina: . ."},
         {"Kimyo: 7-B 1 75.00 10-A 0 -", "Fizika: 7-B 2 75.00 10-A 1 100.00"},
         3},
        {"one day: the last result within it, the old undated row left out",
         choose({}, {}, "2024-05-07", "2024-05-07"),
         {"7-B | Fizika n=2 st=2 mean=75.00 g=0001 absent=Abdullayev Aziz",
          "10-A | Algebra n=1 st=1 mean=79.00 g=0010 absent=Rahimova Dilnoza, Valiyev Ali",
          "10-A | Fizika n=1 st=1 mean=100.00 g=0001 absent=Valiyev Ali, Valiyeva Zarina"},
         {"7-B | Abdullayev Aziz aziz: .", "7-B | Karimov Bobur bobur: x",
          "7-B | Rahimova Dilnoza dilnoza: 5", "10-A | Rahimova Dilnoza dilnoza: . 5",
          "10-A | Valiyev Ali ali: . .", "10-A | Valiyeva Zarina zarina: 4 ."},
         {"Algebra: 7-B 0 - 10-A 1 79.00", "Fizika: 7-B 2 75.00 10-A 1 100.00",
          "Kimyo: 7-B 0 - 10-A 0 -"},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without chosen topics the columns differ by class while the chart's topics do not: on
        // the single day 7-B has a Fizika column alone, yet the means still list Algebra and Kimyo
        // with "7-B 0 -".
        const report::Figures f = report::computeFigures(rows, c.selection);
        EXPECT_EQ(classTopics(f), c.topics);
        EXPECT_EQ(registers(f), c.registers);
        EXPECT_EQ(means(f), c.means);
        EXPECT_EQ(f.results.size(), c.results);
    }
}

TEST(ReportClasses, RowsLeaveOutWhatCannotBeShown) {
    const report::Rows rows = report_test::twoClasses();
    // A grade out of range, and the scales out of order or turned off.
    EXPECT_FALSE(rows.grades.count(5));
    // The size shows that no third topic kept a scale, which the two lookups below could not show;
    // at() throws if either of their topics is missing.
    ASSERT_EQ(rows.grading.size(), 2u);
    EXPECT_EQ(rows.grading.at("Algebra").four, 60);
    EXPECT_EQ(rows.grading.at("Kimyo").five, 86);
    // Names are matched without outer blanks or letter case, so " 7-b " finds 7-B. Those not found
    // come back in the order given.
    EXPECT_EQ(report::unknownClasses(rows, choose({}, {" 7-b ", "7-V", "10-A", "11"})),
              (std::vector<std::string>{"7-V", "11"}));
}

TEST(ReportClasses, WithoutClassesTheReportIsAsBefore) {
    const report::Figures f = report::computeFigures(report_test::smallClass(), {});
    EXPECT_TRUE(f.classes.empty());
    for (const auto& t : f.topics) EXPECT_TRUE(t.classes.empty()) << t.topic;
    const std::string page = report::renderHtml(f);
    // The strings cover the visible text, the style and the markup of the class part, so a
    // leftover in one of them is enough to fail.
    for (const char* absent : {"Sinflar", "--own", "class=\"class\""})
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
}

// The scale holds the lowest percentages for a 5, a 4 and a 3, each included: 43/50 is 86% and
// gets a 5, 42/50 is 84% and gets a 4; 14/25 is 56% and gets a 3, 13/25 is 52% and gets a 2.
// Counts outside 0 to total still give a grade: 6/5 a 5, -1/5 a 2.
TEST(ReportClasses, GradeScaleEdges) {
    const report::GradeScale scale{86, 71, 56};
    const struct {
        std::int64_t correct, total;
        int grade;
    } cases[] = {{43, 50, 5}, {42, 50, 4}, {71, 100, 4}, {70, 100, 3}, {14, 25, 3},
                 {13, 25, 2}, {0, 5, 2},   {6, 5, 5},    {-1, 5, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(report::gradeOf(c.correct, c.total, scale), c.grade)
            << c.correct << "/" << c.total;
}

// Runs of digits compare by value, so 7-A comes before 10-A although "1" sorts before "7" as text.
// Names equal in value still need one fixed order: 007 goes before 7 and not the other way round.
TEST(ReportClasses, RegisterOrderAndNames) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } order[] = {{"7-A", "10-A", true},
                 {"10-A", "7-A", false},
                 {"7-a", "7-B", true},
                 {"Valiyev", "Valiyeva", true},
                 {"abdullayev", "Karimov", true},
                 {"007", "7", true},
                 {"7", "007", false},
                 {"Аҳмедов", "Бобоев", true},
                 {"аҳмедов", "БОБОЕВ", true}};
    // Case is ignored beyond ASCII too: by code point "а" comes after "Б", so the last pair would
    // fail in a plain comparison of text.
    for (const auto& c : order)
        EXPECT_EQ(report::registerLess(c.a, c.b), c.less) << c.a << " " << c.b;
    // Equality ignores outer blanks and case, but needs the whole name: 7-A is not 7-A1.
    EXPECT_TRUE(report::sameName(" 7-a ", "7-A"));
    EXPECT_TRUE(report::sameName("ЎҚУВЧИ", "ўқувчи"));
    EXPECT_TRUE(report::sameName("ÖZGÜR", "özgür"));
    EXPECT_FALSE(report::sameName("7-A", "7-B"));
    EXPECT_FALSE(report::sameName("7-A", "7-A1"));
}

// Excel allows 31 characters in a sheet name. "Sinf jurnali " takes 13 and leaves 18: "Matematika
// chuqurl" fills them, and with " (2)" added the class keeps only 14. An emoji counts as two, so
// "Shaxmat " and five of them make 18.
TEST(ReportClasses, RegisterSheetNamesKeepExcelsRules) {
    // journalSheetName adds the name it gives to this list, so the cases depend on their order:
    // "7?A" gets " (2)" only because "7:A" has already become "7_A".
    std::vector<std::string> taken = {"Mavzular", "Urinishlar", "O'quvchilar", "Savollar"};
    // The cut comes before the check of the last character: the apostrophe of "adabi'yot" is the
    // 18th character of the class name, reaches the end only through the cut, and then becomes
    // "_".
    const struct {
        const char* className;
        const char* sheet;
    } cases[] = {
        {"7-A", "Sinf jurnali 7-A"},
        {"7-a", "Sinf jurnali 7-a (2)"},  // sheets are told apart without letter case
        {"7/A [kechki]", "Sinf jurnali 7_A _kechki_"},
        {"7:A", "Sinf jurnali 7_A"},
        {"7?A", "Sinf jurnali 7_A (2)"},
        {"Matematika chuqurlashtirilgan 11-B", "Sinf jurnali Matematika chuqurl"},
        {"Matematika chuqurlashtirilgan 11-C", "Sinf jurnali Matematika chu (2)"},
        {"Ona tili va adabi'yot", "Sinf jurnali Ona tili va adabi_"},  // no ' at the end
        {"5-B'", "Sinf jurnali 5-B_"},
        {"Ўзбек тили чуқурлаштирилган", "Sinf jurnali Ўзбек тили чуқурла"},
        {"Shaxmat 🏆🏆🏆🏆🏆🏆🏆🏆🏆", "Sinf jurnali Shaxmat 🏆🏆🏆🏆🏆"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report::journalSheetName(c.className, taken), c.sheet) << c.className;
}

}  // namespace
