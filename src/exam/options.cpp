/*
 * Keeps each topic's exam options as one database row and reads them back with defaults for
 * whatever is absent. OpenTopicOptions is the common entry: it points the query at the topic's
 * exact row, and the reading, saving, renaming and deleting functions act on that current row. Its
 * result decides between editing and appending, or between acting and doing nothing.
 */
#include "exam/options.h"

#include <algorithm>
#include <stdexcept>

#include "tables/tables.h"

namespace exam {

namespace {

// Must stay above kSelect, which is built from it: constants in one source file are initialised in
// the order they are written.
const QString kTable = QString::fromLatin1(tables::options::table);
const QString kSelect = QStringLiteral("SELECT * FROM %1 WHERE %2 = :tema")
                            .arg(kTable, QLatin1StringView(tables::options::tema));

// A column of the table, by its name in tables/tables.h.
TFieldValue field(TADOQuery& query, const char* column) {
    return query.FieldValues[QString::fromLatin1(column)];
}

// On true the matching row is current, and callers read, edit or delete it straight away. On false
// the query stays open but stands past its last row.
bool toExactRow(TADOQuery& query, const QString& tema) {
    for (query.First(); !query.Eof(); query.Next())
        if (field(query, tables::options::tema).AsString() == tema) return true;
    return false;
}

}  // namespace

bool OpenTopicOptions(TADOQuery& query, TADOConnection* connection, const QString& tema) {
    query.Close();
    if (query.Connection() != connection) query.setConnection(connection);
    // Returning here leaves the query closed, so a caller that wants to append must make sure of
    // the table first, as saveOptions does.
    if (!connection->HasTable(kTable)) return false;
    query.SQL.setText(kSelect);
    query.Parameters.ParamByName(QStringLiteral("tema")).Value = tema;
    query.Open();
    return toExactRow(query, tema);
}

Options readOptions(TADOQuery& query, TADOConnection* connection, const QString& tema) {
    Options o;
    if (!OpenTopicOptions(query, connection, tema)) return o;
    auto flag = [&](const char* name) { return field(query, name).AsVariant().toBool(); };
    // A null or negative number, which no tab stores, counts as not set.
    auto number = [&](const char* name) {
        TFieldValue f = field(query, name);
        return f.IsNull() ? 0 : std::max(f.AsInteger(), 0);
    };
    o.shuffleQuestions = flag(tables::options::shuffleQuestions);
    o.shuffleOptions = flag(tables::options::shuffleOptions);
    o.questionCount = number(tables::options::questionCount);
    o.minutes = number(tables::options::minutes);
    o.review = flag(tables::options::review);
    return o;
}

void saveOptions(TADOQuery& query, TADOConnection* connection, const QString& tema,
                 const Options& options) {
    // Checked before the transaction begins, so a refused value touches neither the table nor the
    // query.
    if (options.questionCount < 0 || options.minutes < 0)
        throw std::invalid_argument("a question count or time below zero");
    InOpenOrNewTransaction(*connection, [&] {
        QString why;
        if (!connection->AddOwnTable(kTable, why)) throw std::runtime_error(why.toStdString());
        // Editing the exact row keeps a second save from adding a duplicate. A row that differs
        // only in letter case is not a match, so saving "Algebra" beside a stored "algebra"
        // appends a new row.
        if (OpenTopicOptions(query, connection, tema))
            query.Edit();
        else
            query.Append();
        field(query, tables::options::tema) = tema;
        field(query, tables::options::shuffleQuestions) = options.shuffleQuestions;
        field(query, tables::options::shuffleOptions) = options.shuffleOptions;
        field(query, tables::options::questionCount) = options.questionCount;
        field(query, tables::options::minutes) = options.minutes;
        field(query, tables::options::review) = options.review;
        query.Post();
    });
}

std::optional<qint32> parseCount(const QString& typed) {
    bool ok = false;
    // The conversion fails for empty text, for "12.5" and for numbers too large for int, and all
    // of these give no value. " 12 " gives 12, and "0" is a valid count, distinct from no value.
    const int n = typed.trimmed().toInt(&ok, 10);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

void RenameTopicOptions(TADOConnection* connection, const QString& from, const QString& to) {
    // With equal names the deletion below would remove the very row that is to be renamed. A
    // change of letter case alone goes on, since the exact lookup tells the two names apart.
    if (from == to) return;
    TADOQuery query;
    // Options already stored under the new name give way to the renamed topic's own.
    if (OpenTopicOptions(query, connection, to)) query.Delete();
    // The same query is reopened on the old name. A topic without options ends here, after any row
    // under the new name has been removed, so it does not take over foreign options.
    if (!OpenTopicOptions(query, connection, from)) return;
    query.Edit();
    field(query, tables::options::tema) = to;
    query.Post();
}

void DeleteTopicOptions(TADOConnection* connection, const QString& tema) {
    TADOQuery query;
    if (OpenTopicOptions(query, connection, tema)) query.Delete();
}

}  // namespace exam
