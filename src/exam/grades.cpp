#include "exam/grades.h"

namespace exam {

bool valid(const GradeScale& s) {
    return 0 <= s.three && s.three <= s.four && s.four <= s.five && s.five <= 100;
}

int grade(int correct, int total, const GradeScale& s) {
    if (total <= 0 || correct < 0) return 2;
    // correct / total >= p / 100, in whole numbers.
    auto reaches = [&](int percent) {
        return static_cast<long long>(correct) * 100 >= static_cast<long long>(percent) * total;
    };
    return reaches(s.five) ? 5 : reaches(s.four) ? 4 : reaches(s.three) ? 3 : 2;
}

}  // namespace exam
