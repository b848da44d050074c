// Every figure of the report on the small class, each expected value worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>

#include "report/figures.h"
#include "report/write.h"
#include "small_class.h"

namespace {

using report::Selection;

// Gives two decimals, so 425/7 becomes "60.71", or "-" without a value: a topic that has results
// but no percentage must not pass for one with a mean of 0.00.
std::string pc(const std::optional<double>& v) {
    if (!v) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", *v);
    return buf;
}

// Shows a time to the minute, or "-" for a result that has no date.
std::string when(const std::optional<report::Stamp>& s) {
    return s ? report::formatStamp(*s) : "-";
}

std::vector<std::string> topics(const report::Figures& f) {
    std::vector<std::string> out;
    for (const auto& t : f.topics) {
        // n counts all results, with or without a percentage, while the mean, median and limits
        // need one: Tarix has n=1 and "-" for all four.
        std::string s =
            t.topic + " n=" + std::to_string(t.attempts) + " st=" + std::to_string(t.students) +
            " est=" + std::to_string(t.estimated) + " mean=" + pc(t.mean) + " med=" + pc(t.median) +
            " lo=" + pc(t.lowest) + " hi=" + pc(t.highest) + " h=";
        // One digit for each of ten steps of ten points, with 100 counted in the last: Algebra's
        // 0000050101 is five results of 50, one of 75 and one of 100.
        for (auto c : t.histogram) s += std::to_string(c);
        // Undated results belong to no day, so the days can add up to less than n: Algebra has 2 +
        // 3 dated attempts out of 7.
        for (const auto& d : t.days) {
            s += ' ';
            s += report::formatDay(d.day) + ":" + std::to_string(d.attempts) + ":" + pc(d.mean);
        }
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> students(const report::Figures& f) {
    std::vector<std::string> out;
    // A line needs at least one result, so a student has none for a topic not taken. The seconds
    // are tested as an optional: 0 would be printed as 0, and "-" means that no time is known.
    for (const auto& s : f.students)
        out.push_back(s.student + " | " + s.topic + " n=" + std::to_string(s.attempts) +
                      " best=" + pc(s.best) + " last=" + pc(s.last) + " at=" + when(s.lastDate) +
                      " s=" + (s.lastSeconds ? std::to_string(*s.lastSeconds) : "-"));
    return out;
}

std::vector<std::string> questions(const report::Figures& f) {
    std::vector<std::string> out;
    // Questions come with the lowest share first. If nobody was wrong, the text is empty and the
    // count 0, hence "wrong=x0". The count covers only the most common wrong text: Algebra #3 has
    // two wrong answers out of five, yet x1.
    for (const auto& q : f.questions)
        out.push_back(q.topic + " #" + std::to_string(q.questionId) +
                      (q.deleted ? " deleted" : "") + " " + std::to_string(q.right) + "/" +
                      std::to_string(q.answers) + " share=" + pc(q.rightShare) +
                      " wrong=" + q.commonWrong + "x" + std::to_string(q.commonWrongCount) +
                      " d=" + pc(q.discrimination));
    return out;
}

std::vector<std::string> results(const report::Figures& f) {
    std::vector<std::string> out;
    // A result without an attempt number is marked "old". The degree and the number of questions
    // are printed beside the percentage because the latter can be missing: Tarix has no questions
    // to divide by, so 3/0 gives "-".
    for (const auto& r : f.results)
        out.push_back((r.attemptId ? std::string("#").append(std::to_string(*r.attemptId))
                                   : std::string("old")) +
                      " " + r.student + " " + r.topic + " " + std::to_string(r.degree) + "/" +
                      std::to_string(r.questions) + " " + pc(r.percent) +
                      (r.estimated ? " est" : "") + (r.timedOut ? " timeout" : "") + " " +
                      when(r.finished) + " s=" + (r.seconds ? std::to_string(*r.seconds) : "-"));
    return out;
}

// The cases fill these fields by position. All four lists are vectors of strings, so two of them
// swapped would still compile and only fail in the comparison.
struct Case {
    const char* name;
    Selection selection;
    std::vector<std::string> results, topics, students, questions;
};

// A plain end date takes in its whole day, since parseRangeEnd moves it to the next midnight; an
// end with a time of day is kept as it is.
Selection range(const char* from, const char* to) {
    Selection s;
    s.from = report::parseStamp(from);
    s.to = report::parseRangeEnd(to);
    return s;
}

// Leaves both bounds unset, so undated results stay in. The order of the names matters, as the
// topics are expected back in it.
Selection only(std::vector<std::string> topics) {
    Selection s;
    s.topics = std::move(topics);
    return s;
}

// Algebra in the first case, by hand: the dated attempts give 75 + 50 + 100 + 50 + 50 = 325 and
// the two undated rows 50 each, so the mean is 425 / 7 = 60.71; the fourth of the seven sorted
// values is the median, 50. Results are expected with the undated ones first and the others by
// finishing time. Topics without results keep a line of zeros, even Geografiya, which is known
// only from the selection.
const std::vector<Case> kCases = {
    {"whole period: undated rows in, estimated from the topic's questions now; a tie in the "
     "ranking puts the later attempt lower; the deleted account and question are kept",
     {},
     {"old Ali Valiyev Algebra 2/4 50.00 est - s=-",
      "old Bobur Karimov Algebra 2/4 50.00 est - s=-",
      "old Dilnoza Rahimova Fizika 1/2 50.00 est - s=-", "old Bobur Karimov Tarix 3/0 - est - s=-",
      "#1 Ali Valiyev Algebra 3/4 75.00 2024-05-06 10:05 s=300",
      "#3 Bobur Karimov Algebra 2/4 50.00 2024-05-06 10:06 s=360",
      "#5 Bobur Karimov Fizika 1/2 50.00 2024-05-07 09:00 s=60",
      "#2 Ali Valiyev Algebra 4/4 100.00 2024-05-13 10:04 s=240",
      "#4 Dilnoza Rahimova Algebra 2/4 50.00 timeout 2024-05-13 11:00 s=90",
      "#6 #9 Algebra 2/4 50.00 2024-05-13 12:00 s=600"},
     {"Algebra n=7 st=4 est=2 mean=60.71 med=50.00 lo=50.00 hi=100.00 h=0000050101 "
      "2024-05-06:2:62.50 2024-05-13:3:66.67",
      "Fizika n=2 st=2 est=1 mean=50.00 med=50.00 lo=50.00 hi=50.00 h=0000020000 "
      "2024-05-07:1:50.00",
      "Kimyo n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000",
      "Tarix n=1 st=1 est=1 mean=- med=- lo=- hi=- h=0000000000"},
     {"#9 | Algebra n=1 best=50.00 last=50.00 at=2024-05-13 12:00 s=600",
      "Ali Valiyev | Algebra n=3 best=100.00 last=100.00 at=2024-05-13 10:04 s=240",
      "Bobur Karimov | Algebra n=2 best=50.00 last=50.00 at=2024-05-06 10:06 s=360",
      "Bobur Karimov | Fizika n=1 best=50.00 last=50.00 at=2024-05-07 09:00 s=60",
      "Bobur Karimov | Tarix n=1 best=- last=- at=- s=-",
      "Dilnoza Rahimova | Algebra n=1 best=50.00 last=50.00 at=2024-05-13 11:00 s=90",
      "Dilnoza Rahimova | Fizika n=1 best=50.00 last=50.00 at=- s=-"},
     {"Fizika #11 0/1 share=0.00 wrong=m/sx1 d=-", "Algebra #2 2/5 share=0.40 wrong=8x2 d=1.00",
      "Algebra #3 3/5 share=0.60 wrong=0x1 d=1.00",
      "Algebra #5 deleted 3/5 share=0.60 wrong=12x2 d=0.00",
      "Algebra #1 5/5 share=1.00 wrong=x0 d=0.00", "Fizika #10 1/1 share=1.00 wrong=x0 d=-"}},
    {"one day: undated rows out, three attempts rank 100, 50, 50",
     range("2024-05-13", "2024-05-13"),
     {"#2 Ali Valiyev Algebra 4/4 100.00 2024-05-13 10:04 s=240",
      "#4 Dilnoza Rahimova Algebra 2/4 50.00 timeout 2024-05-13 11:00 s=90",
      "#6 #9 Algebra 2/4 50.00 2024-05-13 12:00 s=600"},
     {"Algebra n=3 st=3 est=0 mean=66.67 med=50.00 lo=50.00 hi=100.00 h=0000020001 "
      "2024-05-13:3:66.67",
      "Fizika n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000",
      "Kimyo n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000",
      "Tarix n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000"},
     {"#9 | Algebra n=1 best=50.00 last=50.00 at=2024-05-13 12:00 s=600",
      "Ali Valiyev | Algebra n=1 best=100.00 last=100.00 at=2024-05-13 10:04 s=240",
      "Dilnoza Rahimova | Algebra n=1 best=50.00 last=50.00 at=2024-05-13 11:00 s=90"},
     {"Algebra #2 1/3 share=0.33 wrong=8x2 d=1.00", "Algebra #3 1/3 share=0.33 wrong=0x1 d=1.00",
      "Algebra #1 3/3 share=1.00 wrong=x0 d=0.00",
      "Algebra #5 deleted 3/3 share=1.00 wrong=x0 d=0.00"}},
    {"a range from a time on: the morning of the 13th is left out",
     range("2024-05-13 10:30", "2024-05-31"),
     {"#4 Dilnoza Rahimova Algebra 2/4 50.00 timeout 2024-05-13 11:00 s=90",
      "#6 #9 Algebra 2/4 50.00 2024-05-13 12:00 s=600"},
     {"Algebra n=2 st=2 est=0 mean=50.00 med=50.00 lo=50.00 hi=50.00 h=0000020000 "
      "2024-05-13:2:50.00",
      "Fizika n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000",
      "Kimyo n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000",
      "Tarix n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000"},
     {"#9 | Algebra n=1 best=50.00 last=50.00 at=2024-05-13 12:00 s=600",
      "Dilnoza Rahimova | Algebra n=1 best=50.00 last=50.00 at=2024-05-13 11:00 s=90"},
     // Two attempts: one each end (0.54 rounds to 1), the tie broken by the earlier id.
     {"Algebra #2 0/2 share=0.00 wrong=8x2 d=0.00", "Algebra #3 0/2 share=0.00 wrong=0x1 d=0.00",
      "Algebra #1 2/2 share=1.00 wrong=x0 d=0.00",
      "Algebra #5 deleted 2/2 share=1.00 wrong=x0 d=0.00"}},
    {"chosen topics only, in the order given, with one the database does not know",
     only({"Fizika", "Geografiya"}),
     {"old Dilnoza Rahimova Fizika 1/2 50.00 est - s=-",
      "#5 Bobur Karimov Fizika 1/2 50.00 2024-05-07 09:00 s=60"},
     {"Fizika n=2 st=2 est=1 mean=50.00 med=50.00 lo=50.00 hi=50.00 h=0000020000 "
      "2024-05-07:1:50.00",
      "Geografiya n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000"},
     {"Bobur Karimov | Fizika n=1 best=50.00 last=50.00 at=2024-05-07 09:00 s=60",
      "Dilnoza Rahimova | Fizika n=1 best=50.00 last=50.00 at=- s=-"},
     {"Fizika #11 0/1 share=0.00 wrong=m/sx1 d=-", "Fizika #10 1/1 share=1.00 wrong=x0 d=-"}},
};

// The same rows serve all the cases, so computeFigures must not depend on an earlier call. A
// failed comparison does not stop the others, and the trace names the case it belongs to.
TEST(ReportFigures, SmallClassByHand) {
    const report::Rows rows = report_test::smallClass();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const report::Figures f = report::computeFigures(rows, c.selection);
        EXPECT_EQ(results(f), c.results);
        EXPECT_EQ(topics(f), c.topics);
        EXPECT_EQ(students(f), c.students);
        EXPECT_EQ(questions(f), c.questions);
    }
}

// Calls the add methods with the empty values a database can hold. A row without the id it hangs
// on is dropped; a missing number becomes 0 and the row stays, as with the second record's degree
// and the question count of attempt 2.
TEST(ReportRows, EveryReaderKeepsOnlyRowsThatCanBeShown) {
    report::Rows rows;
    rows.addStudent(std::nullopt, "Id", "Yo'q");
    rows.addStudent(7, "Ali", "Valiyev");
    rows.addQuestion(std::nullopt, "Tarix", "?");
    rows.addRecord(std::nullopt, "Tarix", 3);
    rows.addRecord(7, "Tarix", std::nullopt);
    rows.addAttempt(1, std::nullopt, "Tarix", 3, 5, std::nullopt, std::nullopt, false);
    rows.addAttempt(2, 7, "Tarix", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
    // Widened before the addition, because INT32_MAX + 1 would overflow in 32 bits. Answers keep
    // only ids that fit: this one is just above the range, and the question id two lines below it
    // is just under.
    const std::int64_t past32 = std::int64_t{INT32_MAX} + 1;
    // Of the five answers the first and the last stay. An empty answer text is valid and kept,
    // unlike an empty attempt id.
    rows.addAnswer(2, 10, "A", true);
    rows.addAnswer(past32, 10, "B", false);
    rows.addAnswer(2, INT32_MIN - std::int64_t{1}, "C", false);
    rows.addAnswer(std::nullopt, 10, "D", false);
    rows.addAnswer(2, 11, "", false);
    // The sizes are checked with ASSERT, which ends the test, because the lines after them index
    // into the vectors.
    ASSERT_EQ(rows.students.size(), 1u);
    EXPECT_EQ(rows.students[0].id, 7);
    EXPECT_TRUE(rows.questions.empty());
    ASSERT_EQ(rows.records.size(), 1u);
    EXPECT_EQ(rows.records[0].degree, 0);
    ASSERT_EQ(rows.attempts.size(), 1u);
    EXPECT_EQ(rows.attempts[0].id, 2);
    EXPECT_EQ(rows.attempts[0].questions, 0);
    ASSERT_EQ(rows.answers.size(), 2u);
    // Answers refer to their text by its place in `choices`. The empty text has place 0 although
    // "A" was added before it, so the blank answer to question 11 has chosen == 0.
    EXPECT_EQ(rows.choices, (std::vector<std::string>{"", "A"}))
        << "a left-out answer adds no text";
    EXPECT_EQ(rows.answers[1].chosen, 0u);
}

TEST(ReportFigures, NothingToReport) {
    // Only the topic list is filled, without questions, students or attempts, so any sum divided
    // by its count would be divided by zero here.
    report::Rows rows;
    rows.topics = {"Algebra"};
    const report::Figures f = report::computeFigures(rows, {});
    ASSERT_EQ(topics(f), std::vector<std::string>{
                             "Algebra n=0 st=0 est=0 mean=- med=- lo=- hi=- h=0000000000"});
    EXPECT_TRUE(f.students.empty());
    EXPECT_TRUE(f.questions.empty());
    // The page still renders, with no chart of a topic that has no results.
    const std::string page = report::renderHtml(f);
    EXPECT_EQ(page.find("class=\"chart histogram\""), std::string::npos);
    EXPECT_NE(page.find("natija yo'q"), std::string::npos);
}

// A plain date as the end of a range becomes the next midnight, also across a year: 2024-12-31
// gives 2025-01-01 00:00. With a time, start and end are the same. Refused are a 29 February
// outside a leap year, month 13, hour 24, a month or second of one digit, and empty text.
TEST(ReportDates, ParsedAndShown) {
    struct {
        const char* text;
        const char* start;  // formatStamp of parseStamp, or "" when refused
        const char* end;    // formatStamp of parseRangeEnd
    } cases[] = {
        {"2024-05-13", "2024-05-13 00:00", "2024-05-14 00:00"},
        {"2024-12-31", "2024-12-31 00:00", "2025-01-01 00:00"},
        {"2024-02-29 23:59", "2024-02-29 23:59", "2024-02-29 23:59"},
        {"2024-05-13T08:30:15", "2024-05-13 08:30", "2024-05-13 08:30"},
        {"2023-02-29", "", ""},
        {"2024-13-01", "", ""},
        {"2024-5-13", "", ""},
        {"2024-05-13 24:00", "", ""},
        {"2024-05-13 08:30:1", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto s = report::parseStamp(c.text);
        auto e = report::parseRangeEnd(c.text);
        // A refused text gives an empty optional, shown as "", so one comparison covers both
        // outcomes.
        EXPECT_EQ(s ? report::formatStamp(*s) : "", c.start);
        EXPECT_EQ(e ? report::formatStamp(*e) : "", c.end);
    }
    // Access's day count: 2024-05-13 12:00 is day 45425.5; seconds survive the round trip.
    EXPECT_DOUBLE_EQ(report::serialOf(report::stampOf(2024, 5, 13, 12)), 45425.5);
    // The last second of a year: an error of one second on the way back would change the day, the
    // month and the year.
    const report::Stamp t = report::stampOf(1999, 12, 31, 23, 59, 59);
    // A serial is a double, and a part of a day such as 86399/86400 has no exact double, so
    // equality shows that the way back lands on the whole second again.
    EXPECT_EQ(report::stampFromSerial(report::serialOf(t)), t);
    // A date before 1970, where times counted from the Unix epoch are negative; the day and the
    // hour must still come out right.
    EXPECT_EQ(report::formatStamp(report::stampOf(1960, 3, 1, 7, 5)), "1960-03-01 07:05");
}

// Percentages have a decimal comma and at most one decimal, rounded and left out when whole: 200/3
// gives "66,7%", 100 gives "100%". Durations show hours only when there are some, and then the
// minutes get two digits: 3725 = 3600 + 2 * 60 + 5 gives "1:02:05", while 65 gives "1:05".
TEST(ReportText, PercentAndDuration) {
    EXPECT_EQ(report::formatPercent(72.5), "72,5%");
    EXPECT_EQ(report::formatPercent(100), "100%");
    EXPECT_EQ(report::formatPercent(200.0 / 3), "66,7%");
    EXPECT_EQ(report::formatDuration(65), "1:05");
    EXPECT_EQ(report::formatDuration(3725), "1:02:05");
    EXPECT_EQ(report::formatDuration(0), "0:00");
}

}  // namespace
