/*
 * Turns table rows into students and a list of problems in one pass. Each row that is neither
 * blank nor a header is checked for gaps and length, then against two tables of rows already seen.
 * A faulty row yields problems and no student, but reading goes on, so `students` can be filled
 * while `problems` is not empty.
 */
#include "classes/class_list.h"

#include <QCoreApplication>
#include <QHash>
#include <utility>

namespace classes {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("classes", text);
}

// A short row reads as if its missing cells were empty.
QString cell(const bank::Row& row, int i) {
    return i < row.cells.size() ? row.cells[i].simplified() : QString();
}

// A first row that names its columns, in Uzbek (either alphabet), Russian or English.
bool isHeader(const bank::Row& row) {
    static const QStringList lastNames = {"familiya", "familiyasi", "фамилия", "фамилияси",
                                          "last name", "surname", "lastname"};
    static const QStringList firstNames = {"ism", "ismi", "исм", "исми", "имя",
                                           "first name", "name", "firstname"};
    return lastNames.contains(cell(row, 0).toLower()) || firstNames.contains(cell(row, 1).toLower());
}

}  // namespace

ClassList readClassList(const std::vector<bank::Row>& rows) {
    ClassList out;
    QHash<QString, int> names, logins;  // in lower case, to the row they were first seen on
    bool first = true;
    for (const bank::Row& row : rows) {
        const QString last = cell(row, 0), given = cell(row, 1), login = cell(row, 2);
        if (last.isEmpty() && given.isEmpty() && login.isEmpty()) continue;
        // The flag is cleared by the first row that is not blank, header or not, so blank rows
        // above a header do no harm and a later row is never taken for one.
        if (std::exchange(first, false) && isHeader(row)) continue;
        auto problem = [&](const QString& text) { out.problems.push_back({row.line, text}); };
        bool ok = true;
        if (last.isEmpty()) problem(tr("familiya bo'sh")), ok = false;
        if (given.isEmpty()) problem(tr("ism bo'sh")), ok = false;
        for (const QString& text : {last, given, login})
            if (text.size() > kNameLength) {
                problem(tr("%1 belgidan uzun: \"%2...\"").arg(kNameLength).arg(text.left(20)));
                ok = false;
            }
        if (!ok) continue;
        // Simplified text holds no newline, so the joined parts cannot run together. Namesakes
        // with different logins get different keys and both pass.
        const QString key = last.toLower() + u'\n' + given.toLower() + u'\n' + login.toLower();
        if (auto seen = names.constFind(key); seen != names.constEnd()) {
            problem(tr("bu o'quvchi %1-qatorda ham bor").arg(*seen));
            continue;
        }
        names.insert(key, row.line);
        // Empty logins are not compared, or the second student without one would be reported.
        if (!login.isEmpty()) {
            if (auto seen = logins.constFind(login.toLower()); seen != logins.constEnd()) {
                problem(tr("\"%1\" logini %2-qatordagi o'quvchida ham bor").arg(login).arg(*seen));
                continue;
            }
            logins.insert(login.toLower(), row.line);
        }
        out.students.push_back({row.line, last, given, login});
    }
    return out;
}

}  // namespace classes
