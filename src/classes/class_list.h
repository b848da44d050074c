// A class list as a teacher keeps it: one student a row, last name, first name and, where the
// teacher chose them, a login; a header row is recognised and skipped, empty rows too. Every
// fault is named by its row, so that a list is stored whole or not at all.
#pragma once

#include <QString>
#include <vector>

#include "bank/bank.h"

namespace classes {

struct ListedStudent {
    int line = 0;
    QString lastName;
    QString firstName;
    QString login;  // empty: one is made from the name
};

struct ClassList {
    std::vector<ListedStudent> students;  // in the list's order
    std::vector<bank::Problem> problems;  // in the list's order; none when it may be stored
};

// The longest name or login the accounts' columns keep.
inline constexpr int kNameLength = 255;

ClassList readClassList(const std::vector<bank::Row>& rows);

}  // namespace classes
