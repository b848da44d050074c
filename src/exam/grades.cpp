/*
 * Turns a count of right answers into a grade and keeps each topic's scale in the database.
 * Reading, saving, renaming and deleting all go through openRow, which leaves the query on the
 * topic's exact row, ready to be read, edited or deleted. The scale is checked on both ways:
 * saving refuses one out of order, and reading switches grading off for it.
 */
#include "exam/grades.h"

#include <stdexcept>

#include "data/connection.h"
#include "data/query.h"
#include "tables/tables.h"

namespace exam {

bool valid(const GradeScale& s) {
    // Equal thresholds pass. With five and four both at 80, a 4 is never given, because grade
    // tests the 5 first.
    return 0 <= s.three && s.three <= s.four && s.four <= s.five && s.five <= 100;
}

int grade(int correct, int total, const GradeScale& s) {
    // Without this test 0 of 0 would reach every threshold, as 0 >= 0 holds, and earn a 5.
    if (total <= 0 || correct < 0) return 2;
    // correct / total >= p / 100, in whole numbers.
    auto reaches = [&](int percent) {
        // Widened before multiplying so that large counts cannot overflow int. For 6 of 7 against
        // 86, 600 >= 602 fails, so 85.7 % is not rounded up to a 5; against 71, 600 >= 497 holds
        // and gives a 4.
        return static_cast<long long>(correct) * 100 >= static_cast<long long>(percent) * total;
    };
    return reaches(s.five) ? 5 : reaches(s.four) ? 4 : reaches(s.three) ? 3 : 2;
}

namespace {

namespace g = tables::grading;

TFieldValue field(TADOQuery& query, const char* column) {
    return query.FieldValues[QString::fromLatin1(column)];
}

// `query` on the exact row of `tema`; false when it has none or there is no table.
bool openRow(TADOQuery& query, TADOConnection& connection, const QString& tema) {
    query.Close();
    query.setConnection(&connection);
    if (!connection.HasTable(QString::fromLatin1(g::table))) return false;
    query.SQL.setText(QStringLiteral("SELECT * FROM %1 WHERE %2 = :tema")
                          .arg(QLatin1StringView(g::table), QLatin1StringView(g::tema)));
    query.Parameters.ParamByName(QStringLiteral("tema")).Value = tema;
    query.Open();
    // The query may return names that differ only in letter case, so each is compared exactly.
    for (query.First(); !query.Eof(); query.Next())
        if (field(query, g::tema).AsString() == tema) return true;
    return false;
}

}  // namespace

Grading readGrading(TADOConnection& connection, const QString& tema) {
    Grading out;
    TADOQuery q;
    if (!openRow(q, connection, tema)) return out;
    auto number = [&](const char* column, int otherwise) {
        TFieldValue f = field(q, column);
        return f.IsNull() ? otherwise : f.AsInteger();
    };
    // The order must follow GradeScale's fields: five, four, three. A null column takes its
    // default, which can clash with stored ones: five at 70 with a null four gives 70 and 71, and
    // grading is then off.
    out.scale = {number(g::five, out.scale.five), number(g::four, out.scale.four),
                 number(g::three, out.scale.three)};
    // A scale no tab stores (edited by hand) grades nobody rather than wrongly.
    out.on = field(q, g::on).AsVariant().toBool() && valid(out.scale);
    return out;
}

void saveGrading(TADOConnection& connection, const QString& tema, const Grading& grading) {
    if (!valid(grading.scale)) throw std::invalid_argument("a grade scale out of order");
    InOpenOrNewTransaction(connection, [&] {
        QString why;
        if (!connection.AddOwnTable(QString::fromLatin1(g::table), why))
            throw std::runtime_error(why.toStdString());
        TADOQuery q;
        // The table exists by now, so the query is open even when no row matches, and Append has
        // something to work on.
        if (openRow(q, connection, tema))
            q.Edit();
        else
            q.Append();
        field(q, g::tema) = tema;
        field(q, g::on) = grading.on;
        field(q, g::five) = grading.scale.five;
        field(q, g::four) = grading.scale.four;
        field(q, g::three) = grading.scale.three;
        q.Post();
    });
}

void RenameTopicGrading(TADOConnection& connection, const QString& from, const QString& to) {
    // Without this return, equal names would delete the topic's own row in the next step.
    if (from == to) return;
    TADOQuery q;
    if (openRow(q, connection, to)) q.Delete();
    // By now any scale under the new name is gone, so a topic without a row leaves the new name
    // without one too.
    if (!openRow(q, connection, from)) return;
    q.Edit();
    field(q, g::tema) = to;
    q.Post();
}

void DeleteTopicGrading(TADOConnection& connection, const QString& tema) {
    TADOQuery q;
    if (openRow(q, connection, tema)) q.Delete();
}

}  // namespace exam
