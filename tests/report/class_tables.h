// The two classes (two_classes.h) written into a file that writeReportRows filled
// (support/attempt_tables.h): the students' logins, the class tables, the stored grades and
// the grade scales, as their rows stand in two_classes.h (faults and all), in tables made as
// the program makes them.
#pragma once

#include "support/attempt_tables.h"
#include "two_classes.h"

namespace report_test {

inline void writeTwoClasses(jet::Database& db) {
    {
        jet::Write w(db);
        for (const char16_t* name :
             {u"sinov_classes", u"sinov_members", u"sinov_grading", u"sinov_grades"})
            w.createTable(*data::ownTableLayout(name));
        w.commit();
    }
    const report::Rows rows = twoClasses();
    // writeReportRows gives every account the same login.
    std::vector<std::pair<jet::RowPointer, std::vector<jet::Value>>> users;
    {
        auto t = db.table(u"users");
        for (jet::RowCursor c(db, t); c.next();) {
            std::vector<jet::Value> values;
            for (const auto& column : t->columns) values.push_back(c.value(column));
            const auto id = std::get<std::int64_t>(values[0]);
            for (const auto& s : rows.students)
                if (s.id == id) values[1] = jet::fromUtf8(s.login);
            users.emplace_back(c.rowId(), std::move(values));
        }
    }
    auto n = [](std::int64_t v) { return jet::Value(v); };
    auto optional = [](std::optional<std::int64_t> v) { return v ? jet::Value(*v) : jet::Value{}; };
    jet::Write w(db);
    for (const auto& [row, values] : users) w.update(u"users", row, values);
    for (const auto& c : rows.classes)  // ids from 1, in order, as the counter gives them
        w.insert(u"sinov_classes", {{}, jet::fromUtf8(c.name)});
    for (const auto& [cls, user] : kMembers) w.insert(u"sinov_members", {n(cls), n(user)});
    for (const auto& [attempt, grade] : kStoredGrades)
        w.insert(u"sinov_grades", {n(attempt), n(grade)});
    for (const auto& g : kGradingRows)
        w.insert(u"sinov_grading", {jet::fromUtf8(g.topic), jet::Value(g.on), optional(g.five),
                                    optional(g.four), optional(g.three)});
    w.commit();
}

}  // namespace report_test
