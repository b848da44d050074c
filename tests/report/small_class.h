// A small class whose figures are worked out by hand in figures_test.cpp: three topics in
// Tema (Kimyo never taken), a fourth (Tarix) only old results still name; a deleted
// account (#9); a deleted question (5); old results without an attempt; a tie in the
// ranking of attempts.
#pragma once

#include "report/rows.h"

namespace report_test {

inline report::Rows smallClass() {
    using report::stampOf;
    report::Rows r;
    r.topics = {"Algebra", "Fizika", "Kimyo"};
    r.students = {{1, "Ali", "Valiyev"}, {2, "Bobur", "Karimov"}, {3, "Dilnoza", "Rahimova"}};
    r.questions = {{1, "Algebra", "2+2?"},
                   {2, "Algebra", "3*3?"},
                   {3, "Algebra", "x-1=0 bo'lsa, x=?"},
                   {4, "Algebra", "Hech kim ko'rmagan savol"},
                   {10, "Fizika", "Kuch birligi?"},
                   {11, "Fizika", "Tezlanish <a>?"}};
    auto attempt = [&](std::int64_t id, std::int64_t user, const char* topic, std::int64_t degree,
                       std::int64_t questions, report::Stamp started, report::Stamp finished,
                       bool timedOut = false) {
        r.attempts.push_back({id, user, topic, degree, questions, started, finished, timedOut});
    };
    attempt(1, 1, "Algebra", 3, 4, stampOf(2024, 5, 6, 10, 0), stampOf(2024, 5, 6, 10, 5));
    attempt(2, 1, "Algebra", 4, 4, stampOf(2024, 5, 13, 10, 0), stampOf(2024, 5, 13, 10, 4));
    attempt(3, 2, "Algebra", 2, 4, stampOf(2024, 5, 6, 10, 0), stampOf(2024, 5, 6, 10, 6));
    attempt(4, 3, "Algebra", 2, 4, stampOf(2024, 5, 13, 10, 58, 30), stampOf(2024, 5, 13, 11, 0),
            true);
    attempt(5, 2, "Fizika", 1, 2, stampOf(2024, 5, 7, 8, 59), stampOf(2024, 5, 7, 9, 0));
    attempt(6, 9, "Algebra", 2, 4, stampOf(2024, 5, 13, 11, 50), stampOf(2024, 5, 13, 12, 0));

    auto answer = [&](std::int32_t attempt, std::int32_t question, bool correct,
                      const char* chosen) {
        r.answers.push_back({attempt, question, r.choice(chosen), correct});
    };
    // Algebra: questions 1, 2, 3 and 5 (deleted since) on every card set.
    answer(1, 1, true, "4"), answer(1, 2, true, "9"), answer(1, 3, true, "1");
    answer(1, 5, false, "12");
    answer(2, 1, true, "4"), answer(2, 2, true, "9"), answer(2, 3, true, "1");
    answer(2, 5, true, "10");
    answer(3, 1, true, "4"), answer(3, 2, false, "7"), answer(3, 3, true, "1");
    answer(3, 5, false, "12");
    answer(4, 1, true, "4"), answer(4, 2, false, "8"), answer(4, 3, false, "");
    answer(4, 5, true, "10");
    answer(6, 1, true, "4"), answer(6, 2, false, "8"), answer(6, 3, false, "0");
    answer(6, 5, true, "10");
    answer(5, 10, true, "Nyuton"), answer(5, 11, false, "m/s");
    answer(99, 1, false, "5");  // of an attempt that is not there

    r.records = {{1, "Algebra", 2}, {1, "Algebra", 3}, {2, "Algebra", 2}, {1, "Algebra", 4},
                 {2, "Algebra", 2}, {3, "Algebra", 2}, {2, "Fizika", 1},  {9, "Algebra", 2},
                 {3, "Fizika", 1},  {2, "Tarix", 3}};
    return r;
}

}  // namespace report_test
