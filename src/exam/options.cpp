#include "exam/options.h"

#include <algorithm>
#include <stdexcept>

namespace exam {

namespace {

const QString kTable = QStringLiteral("sinov_options");
const QString kSelect = QStringLiteral("SELECT * FROM sinov_options WHERE tema = :tema");

bool toExactRow(TADOQuery& query, const QString& tema) {
    for (query.First(); !query.Eof(); query.Next())
        if (query.FieldValues[QStringLiteral("tema")].AsString() == tema) return true;
    return false;
}

}  // namespace

bool OpenTopicOptions(TADOQuery& query, TADOConnection* connection, const QString& tema) {
    query.Close();
    if (query.Connection() != connection) query.setConnection(connection);
    if (!connection->HasTable(kTable)) return false;
    query.SQL.setText(kSelect);
    query.Parameters.ParamByName(QStringLiteral("tema")).Value = tema;
    query.Open();
    return toExactRow(query, tema);
}

Options readOptions(TADOQuery& query, TADOConnection* connection, const QString& tema) {
    Options o;
    if (!OpenTopicOptions(query, connection, tema)) return o;
    auto flag = [&](const char* name) {
        return query.FieldValues[QString::fromLatin1(name)].AsVariant().toBool();
    };
    // A null or negative number, which no tab stores, counts as not set.
    auto number = [&](const char* name) {
        TFieldValue f = query.FieldValues[QString::fromLatin1(name)];
        return f.IsNull() ? 0 : std::max(f.AsInteger(), 0);
    };
    o.shuffleQuestions = flag("shuffle_questions");
    o.shuffleOptions = flag("shuffle_options");
    o.questionCount = number("question_count");
    o.minutes = number("minutes");
    o.review = flag("review");
    return o;
}

void saveOptions(TADOQuery& query, TADOConnection* connection, const QString& tema,
                 const Options& options) {
    if (options.questionCount < 0 || options.minutes < 0)
        throw std::invalid_argument("a question count or time below zero");
    InTransaction(*connection, [&] {
        QString why;
        if (!connection->AddOwnTable(kTable, why)) throw std::runtime_error(why.toStdString());
        if (OpenTopicOptions(query, connection, tema))
            query.Edit();
        else
            query.Append();
        query.FieldValues[QStringLiteral("tema")] = tema;
        query.FieldValues[QStringLiteral("shuffle_questions")] = options.shuffleQuestions;
        query.FieldValues[QStringLiteral("shuffle_options")] = options.shuffleOptions;
        query.FieldValues[QStringLiteral("question_count")] = options.questionCount;
        query.FieldValues[QStringLiteral("minutes")] = options.minutes;
        query.FieldValues[QStringLiteral("review")] = options.review;
        query.Post();
    });
}

std::optional<qint32> parseCount(const QString& typed) {
    bool ok = false;
    const int n = typed.trimmed().toInt(&ok, 10);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

void RenameTopicOptions(TADOConnection* connection, const QString& from, const QString& to) {
    if (from == to) return;
    TADOQuery query;
    // Options already stored under the new name give way to the renamed topic's own.
    if (OpenTopicOptions(query, connection, to)) query.Delete();
    if (!OpenTopicOptions(query, connection, from)) return;
    query.Edit();
    query.FieldValues[QStringLiteral("tema")] = to;
    query.Post();
}

void DeleteTopicOptions(TADOConnection* connection, const QString& tema) {
    TADOQuery query;
    if (OpenTopicOptions(query, connection, tema)) query.Delete();
}

}  // namespace exam
