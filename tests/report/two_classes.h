// Two classes whose figures are worked out by hand in class_figures_test.cpp: "10-A" (Ali,
// Dilnoza, Zarina) and "7-B" (Aziz, Bobur, Dilnoza), Dilnoza in both, Aziz without a result,
// Ozoda in no class. Algebra grades on 80/60/40 (its attempts reach each threshold exactly and
// one falls just short), Fizika has a row that does not grade, Kimyo grades on the default
// scale and has one old records row only. Rows as the tables hold them, checks and all: a
// member whose account is gone, one of a class that is not there, a scale out of order, a
// grade out of range.
#pragma once

#include "report/rows.h"

namespace report_test {

struct GradingRow {
    const char* topic;
    bool on;
    std::optional<std::int64_t> five, four, three;
};
inline const GradingRow kGradingRows[] = {{"Algebra", true, 80, 60, 40},
                                          {"Fizika", false, 80, 60, 40},
                                          {"Kimyo", true, std::nullopt, std::nullopt, std::nullopt},
                                          {"Tarix", true, 50, 60, 30}};
inline const std::pair<std::int64_t, std::int64_t> kStoredGrades[] = {{3, 3}, {7, 5}, {5, 7}};
inline const std::pair<std::int64_t, std::int64_t> kMembers[] = {{1, 1}, {1, 3}, {1, 5}, {2, 2},
                                                                 {2, 3}, {2, 4}, {2, 9}, {99, 6}};

inline report::Rows twoClasses() {
    using report::stampOf;
    report::Rows r;
    r.topics = {"Algebra", "Fizika", "Kimyo"};
    r.students = {{1, "Ali", "Valiyev", "ali"},          {2, "Bobur", "Karimov", "bobur"},
                  {3, "Dilnoza", "Rahimova", "dilnoza"}, {4, "Aziz", "Abdullayev", "aziz"},
                  {5, "Zarina", "Valiyeva", "zarina"},   {6, "Ozoda", "Ergasheva", "ozoda"}};
    for (int i = 1; i <= 4; ++i) r.questions.push_back({100 + i, "Kimyo", "Savol"});
    auto attempt = [&](std::int64_t id, std::int64_t user, const char* topic, std::int64_t degree,
                       std::int64_t questions, int day) {
        r.attempts.push_back({id, user, topic, degree, questions, stampOf(2024, 5, day, 9),
                              stampOf(2024, 5, day, 9, 10), false});
        r.records.push_back({user, topic, degree});
    };
    attempt(1, 1, "Algebra", 2, 5, 6);      // 40 %, then
    attempt(2, 1, "Algebra", 4, 5, 13);     // 80 %: a 5 exactly
    attempt(3, 2, "Algebra", 3, 5, 6);      // 60 % (a 4 now), stored a 3
    attempt(4, 3, "Algebra", 2, 5, 13);     // 40 %: a 3 exactly
    attempt(5, 5, "Algebra", 1, 5, 6);      // 20 %, its stored 7 left out, then
    attempt(10, 5, "Algebra", 79, 100, 7);  // 79 %: a 4, just short of a 5
    attempt(6, 2, "Fizika", 1, 2, 7);       // Fizika does not grade: none
    attempt(7, 3, "Fizika", 2, 2, 7);       // stored a 5 when it graded
    attempt(9, 6, "Algebra", 5, 5, 6);      // in no class
    r.records.push_back({2, "Kimyo", 3});   // old: 3 of Kimyo's 4 now, 75 %, a 4
    r.classes = {{1, "10-A"}, {2, "7-B"}};
    for (const auto& [cls, user] : kMembers) r.addMember(cls, user);
    for (const auto& [attempt, grade] : kStoredGrades) r.addGrade(attempt, grade);
    for (const auto& g : kGradingRows) r.addGrading(g.topic, g.on, g.five, g.four, g.three);
    return r;
}

}  // namespace report_test
