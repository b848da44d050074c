// A class of 40 students, 6 topics and 600 attempts made at random: the workbook's figures
// against the same figures worked out on their own from the raw rows (class_check.py, with
// openpyxl reading the workbook). The students are in three school classes, two sharing some,
// so each class's register sheet is checked the same way: the grade of every last result,
// stored or from its topic's scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "report/figures.h"
#include "report/write.h"
#include "support/fixtures.h"

#ifndef _WIN32
namespace {

using testing_support::TempDir;

report::Rows randomClass(unsigned seed) {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    report::Rows r;
    for (int t = 0; t < 7; ++t) r.topics.push_back("Mavzu " + std::to_string(t + 1));
    for (int s = 1; s <= 40; ++s)
        r.students.push_back({s, "Ism" + std::to_string(s), "Familiya" + std::to_string(s),
                              "login" + std::to_string(s)});
    // 25 questions a topic; the last two of each were deleted since.
    std::vector<std::vector<std::int32_t>> pool(6);
    std::int32_t id = 0;
    for (int t = 0; t < 6; ++t)
        for (int q = 0; q < 25; ++q) {
            pool[t].push_back(++id);
            if (q < 23) r.questions.push_back({id, r.topics[t], "Savol " + std::to_string(id)});
        }
    const char* options[] = {"A", "B", "C", "D"};
    const report::Stamp first = report::stampOf(2024, 4, 1, 8, 0);
    for (int a = 1; a <= 600; ++a) {
        const int user = 1 + below(45);  // a few accounts deleted since (41..45)
        const int t = below(6);
        const int cards = 5 + 5 * below(3);  // 5, 10 or 15: many equal percentages
        const int skill = 20 + user * 3 % 70;
        report::Attempt at;
        at.id = a;
        at.userId = user;
        at.topic = r.topics[t];
        at.questions = cards;
        at.started = report::Stamp{first.seconds + below(30) * 86400 + below(30000)};
        at.finished = report::Stamp{at.started->seconds + 60 + below(1500)};
        for (int c = 0; c < cards; ++c) {
            const bool right = below(100) < skill;
            at.degree += right;
            const std::string chosen = right ? "A" : below(10) == 0 ? "" : options[1 + below(3)];
            r.answers.push_back({a, pool[t][below(25)], r.choice(chosen), right});
        }
        r.attempts.push_back(at);
        r.records.push_back({user, at.topic, at.degree});
    }
    // Old results: some with a topic's questions to estimate from, one with a topic gone.
    for (int i = 0; i < 30; ++i)
        r.records.push_back({1 + below(40), r.topics[below(6)], below(24)});
    r.records.push_back({3, "Eski mavzu", 4});

    r.classes = {{1, "5-A"}, {2, "10-A"}, {3, "5-B"}};
    for (int s = 1; s <= 41; ++s) {  // 41's account is gone
        r.members.push_back({s <= 15 ? 1 : 3, s});
        if ((s >= 10 && s <= 20) || s > 30) r.members.push_back({2, s});
    }
    // Three topics grade, one on a scale with a 3 for anything; one has a row that does not.
    r.addGrading(r.topics[0], true, 86, 71, 56);
    r.addGrading(r.topics[1], true, 90, 75, 50);
    r.addGrading(r.topics[2], true, 100, 50, 0);
    r.addGrading(r.topics[3], false, 86, 71, 56);
    // Some attempts have the grade they were given stored, whatever the scale says now.
    for (const auto& a : r.attempts)
        if (a.id % 3 == 0) r.addGrade(a.id, 2 + below(4));
    return r;
}

void writeCsv(const std::filesystem::path& file,
              const std::vector<std::vector<std::string>>& rows) {
    std::ofstream out(file);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << row[i];
        out << "\n";
    }
}

std::string iso(report::Stamp s) {
    const std::string t = report::formatStamp(s);
    char sec[4];
    std::snprintf(sec, sizeof sec, ":%02d", static_cast<int>((s.seconds % 60 + 60) % 60));
    return t.substr(0, 10) + "T" + t.substr(11) + sec;
}

TEST(ReportClassCheck, WorkbookMatchesFiguresWorkedOutApart) {
    const char* python = "/usr/bin/python3";
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) {
        if (std::getenv("CI")) FAIL() << "python3-openpyxl is not installed (run scripts/setup)";
        GTEST_SKIP() << "python3-openpyxl not found";
    }
    TempDir dir;
    const report::Rows rows = randomClass(23);
    std::vector<std::vector<std::string>> tema, users, questions, attempts, answers, records,
        classes, members, grades, grading;
    for (const auto& t : rows.topics) tema.push_back({t});
    for (const auto& s : rows.students)
        users.push_back({std::to_string(s.id), s.firstName, s.lastName, s.login});
    for (const auto& c : rows.classes) classes.push_back({std::to_string(c.id), c.name});
    for (const auto& m : rows.members)
        members.push_back({std::to_string(m.classId), std::to_string(m.userId)});
    for (const auto& [attempt, grade] : rows.grades)
        grades.push_back({std::to_string(attempt), std::to_string(grade)});
    for (const auto& [topic, scale] : rows.grading)
        grading.push_back({topic, std::to_string(scale.five), std::to_string(scale.four),
                           std::to_string(scale.three)});
    for (const auto& q : rows.questions) questions.push_back({std::to_string(q.id), q.topic});
    for (const auto& a : rows.attempts)
        attempts.push_back({std::to_string(a.id), std::to_string(a.userId), a.topic,
                            std::to_string(a.degree), std::to_string(a.questions), iso(*a.started),
                            iso(*a.finished)});
    for (const auto& a : rows.answers)
        answers.push_back({std::to_string(a.attemptId), std::to_string(a.questionId),
                           rows.choices[a.chosen], a.correct ? "1" : "0"});
    for (const auto& r : rows.records)
        records.push_back({std::to_string(r.userId), r.topic, std::to_string(r.degree)});
    writeCsv(dir / "tema.csv", tema);
    writeCsv(dir / "users.csv", users);
    writeCsv(dir / "questions.csv", questions);
    writeCsv(dir / "attempts.csv", attempts);
    writeCsv(dir / "answers.csv", answers);
    writeCsv(dir / "records.csv", records);
    writeCsv(dir / "classes.csv", classes);
    writeCsv(dir / "members.csv", members);
    writeCsv(dir / "grades.csv", grades);
    writeCsv(dir / "grading.csv", grading);

    const auto book = dir / "hisobot.xlsx";
    report::writeXlsx(report::computeFigures(rows, {}), book.string());
    const std::string cmd = std::string(python) + " " + SINOV_REPORT_TESTS_DIR +
                            "/class_check.py " + dir.path().string() + " " + book.string() + " >" +
                            (dir / "out").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    const auto out = testing_support::readFile(dir / "out");
    EXPECT_EQ(status, 0) << std::string(out.begin(), out.end());
}

}  // namespace
#endif
