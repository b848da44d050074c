// A topic's grade scale: the school's grade from 2 to 5 for the share of right answers.
#pragma once

#include <QString>

class TADOConnection;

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

// A topic's row of sinov_grading: whether its attempts get a grade, and on which scale. A topic
// without a row (or a database without the table) does not grade, on the default scale.
struct Grading {
    bool on = false;
    GradeScale scale;
    friend bool operator==(const Grading&, const Grading&) = default;
};

// Topics are told apart exactly, as their options are (exam/options.h).
Grading readGrading(TADOConnection& connection, const QString& tema);
// Stores the row of `tema`, adding the table to a file that has none, in one transaction.
// An invalid scale is refused (std::invalid_argument); nothing is stored then.
void saveGrading(TADOConnection& connection, const QString& tema, const Grading& grading);
// Renaming and deleting a topic carry its scale along, inside the caller's transaction.
void RenameTopicGrading(TADOConnection& connection, const QString& from, const QString& to);
void DeleteTopicGrading(TADOConnection& connection, const QString& tema);

}  // namespace exam
