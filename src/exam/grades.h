// A topic's grade scale: the school's grade from 2 to 5 for the share of right answers.
#pragma once

namespace exam {

// The lowest percentage of right answers for a 5, a 4 and a 3; below the last, a 2.
struct GradeScale {
    int five = 86;
    int four = 71;
    int three = 56;
    friend bool operator==(const GradeScale&, const GradeScale&) = default;
};

// Each threshold from 0 to 100, and none above the one for the better grade.
bool valid(const GradeScale& scale);

// The grade for `correct` of `total` questions: a percentage that reaches a threshold exactly
// (17 of 20 is 85 %) gets its grade, compared without rounding. No questions is a 2.
int grade(int correct, int total, const GradeScale& scale);

}  // namespace exam
