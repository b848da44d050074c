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

// Access names a table's key PrimaryKey, and an index of one column after the column.
Index primaryKey(const char* column) {
    return {.name = "PrimaryKey", .columns = {{column}}, .primaryKey = true};
}
Index index(const char* column, bool ascending = true) {
    return {.name = column, .columns = {{column, ascending}}};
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
        {"sinov_options",
         {text("tema"), yesNo("shuffle_questions"), yesNo("shuffle_options"),
          number("question_count"), number("minutes"), yesNo("review")},
         {primaryKey("tema")},
         Writers::Administrator},
        // Every attempt, with the result records gets, and each of its answers.
        {"sinov_attempts",
         {autoNumber("id"), number("user_id"), text("tema"), number("degree"), number("questions"),
          dateTime("started"), dateTime("finished"), yesNo("timed_out"), text("computer")},
         {primaryKey("id")},
         Writers::Everyone},
        {"sinov_answers",
         {number("attempt_id"), number("question_id"), number("position"), text("chosen"),
          yesNo("correct")},
         {index("attempt_id"), index("question_id")},
         Writers::Everyone},
    };
    return list;
}

}  // namespace tables
