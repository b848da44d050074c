#include "tables/tables.h"

namespace tables {

namespace {

Column text(const char* name) {
    return {name, Type::Text};
}
Column memo(const char* name) {
    return {name, Type::Memo};
}
Column number(const char* name) {
    return {name, Type::Long};
}
Column autoNumber(const char* name) {
    return {name, Type::Long, true};
}
Column yesNo(const char* name) {
    return {name, Type::Boolean};
}
Column dateTime(const char* name) {
    return {name, Type::DateTime};
}
Column text(const char* name, std::uint16_t length) {
    return {name, Type::Text, false, length};
}
Column binary(const char* name) {
    return {name, Type::Binary};
}

// Access names a table's key PrimaryKey, and an index of one column after the column.
Index primaryKey(const char* column) {
    return {.name = "PrimaryKey", .columns = {{column}}, .primaryKey = true};
}
Index primaryKey(const char* first, const char* second) {
    return {.name = "PrimaryKey", .columns = {{first}, {second}}, .primaryKey = true};
}
Index index(const char* column, bool ascending = true) {
    return {.name = column, .columns = {{column, ascending}}};
}
Index uniqueIndex(const char* column) {
    return {.name = column, .columns = {{column}}, .unique = true};
}
Index inAccess(Index i) {
    i.accessOnly = true;
    return i;
}

}  // namespace

const std::vector<Table>& applicationTables() {
    static const std::vector<Table> list{
        {"Tema", {text("tema")}, {inAccess(primaryKey("tema"))}, Writers::Administrator},
        {"Mytable",
         {autoNumber("id"), memo("question"), text("a"), text("b"), text("c"), text("d"),
          text("answer"), text("tema")},
         {primaryKey("id"), inAccess(index("tema"))},
         Writers::Administrator},
        {"users",
         {autoNumber("id"), text("login"), text("parol"), text("firstname"), text("lastname"),
          text("pochta")},
         {primaryKey("id"), inAccess(index("login")), inAccess(index("lastname", false))},
         Writers::Everyone},
        {"records",
         {number("user_id"), text("tema"), number("degree")},
         {inAccess(index("tema"))},
         Writers::Everyone},
    };
    return list;
}

const std::vector<Table>& ownTables() {
    static const std::vector<Table> list{
        // A topic's exam options; a topic without a row keeps the designed behaviour.
        {options::table,
         {text(options::tema), yesNo(options::shuffleQuestions), yesNo(options::shuffleOptions),
          number(options::questionCount), number(options::minutes), yesNo(options::review)},
         {primaryKey(options::tema)},
         Writers::Administrator},
        // Every attempt, with the result records gets, and each of its answers.
        {attempts::table,
         {autoNumber(attempts::id), number(attempts::userId), text(attempts::tema),
          number(attempts::degree), number(attempts::questions), dateTime(attempts::started),
          dateTime(attempts::finished), yesNo(attempts::timedOut), text(attempts::computer)},
         {primaryKey(attempts::id)},
         Writers::Everyone},
        {answers::table,
         {number(answers::attemptId), number(answers::questionId), number(answers::position),
          text(answers::chosen), yesNo(answers::correct)},
         {index(answers::attemptId), index(answers::questionId)},
         Writers::Everyone},
        // A question's pictures, one a part; the data is the picture's file as given.
        {pictures::table,
         {number(pictures::questionId), text(pictures::part, 8), text(pictures::format, 8),
          number(pictures::width), number(pictures::height), binary(pictures::data)},
         {primaryKey(pictures::questionId, pictures::part)},
         Writers::Administrator},
        // A school's classes and who is in them; deleting a class takes its members' rows only.
        {classes::table,
         {autoNumber(classes::id), text(classes::name, classes::nameLength)},
         {primaryKey(classes::id), uniqueIndex(classes::name)},
         Writers::Administrator},
        {members::table,
         {number(members::classId), number(members::userId)},
         {primaryKey(members::classId, members::userId), index(members::userId)},
         Writers::Administrator},
        // A topic's grade scale; a topic without a row does not grade.
        {grading::table,
         {text(grading::tema), yesNo(grading::on), number(grading::five), number(grading::four),
          number(grading::three)},
         {primaryKey(grading::tema)},
         Writers::Administrator},
        // An attempt's grade, stored with the attempt when its topic grades.
        {grades::table,
         {number(grades::attemptId), number(grades::grade)},
         {primaryKey(grades::attemptId)},
         Writers::Everyone},
    };
    return list;
}

}  // namespace tables
