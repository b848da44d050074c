// The questions' pictures on the report's page, read from a file or a server for the questions
// the figures name, each made small and carried inside the page.
#include <QByteArray>
#include <QSize>
#include <string>
#include <unordered_map>

#include "jet/text.h"
#include "pg/connection.h"
#include "pictures/picture.h"
#include "report_rows.h"
#include "tables/tables.h"

namespace sinov {

namespace {

namespace names = tables::pictures;

// The size a question's picture is shown at in the report's table.
const QSize kThumbnail(96, 72);

// The figures' questions by id, to give each its picture.
std::unordered_map<std::int64_t, std::vector<report::QuestionFigures*>> byId(
    report::Figures& figures) {
    std::unordered_map<std::int64_t, std::vector<report::QuestionFigures*>> out;
    for (report::QuestionFigures& q : figures.questions)
        if (!q.deleted) out[q.questionId].push_back(&q);
    return out;
}

// A picture that cannot be decoded is left out: the table still names its question.
void give(const std::vector<report::QuestionFigures*>& questions, const QByteArray& bytes) {
    const QByteArray uri = pictures::thumbnailUri(bytes, kThumbnail);
    if (uri.isEmpty()) return;
    for (report::QuestionFigures* q : questions) q->picture = uri.toStdString();
}

}  // namespace

void addFilePictures(const jet::Database& db, report::Figures& figures) {
    const std::u16string table = jet::fromUtf8(names::table);
    if (figures.questions.empty() || !db.hasTable(table)) return;
    const auto wanted = byId(figures);
    auto t = db.table(table);
    const jet::Column* id = t->findColumn(jet::fromUtf8(names::questionId));
    const jet::Column* part = t->findColumn(jet::fromUtf8(names::part));
    const jet::Column* data = t->findColumn(jet::fromUtf8(names::data));
    if (!id || !part || !data) return;
    const std::u16string question = jet::fromUtf8(names::partQuestion);
    for (jet::RowCursor c(db, t); c.next();) {
        const jet::Value n = c.value(*id);
        const auto* number = std::get_if<std::int64_t>(&n);
        if (!number) continue;
        const auto found = wanted.find(*number);
        if (found == wanted.end()) continue;
        const jet::Value p = c.value(*part);
        const auto* name = std::get_if<std::u16string>(&p);
        if (!name || *name != question) continue;
        const jet::Value v = c.value(*data);
        const auto* bytes = std::get_if<jet::Binary>(&v);
        if (!bytes) continue;
        give(found->second,
             QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
    }
}

void addServerPictures(const std::string& location, report::Figures& figures) {
    if (figures.questions.empty()) return;
    const auto wanted = byId(figures);
    pg::Connection c(location);
    if (c.exec("SELECT pg_catalog.to_regclass($1)", {c.quoteIdentifier(names::table)}).isNull(0, 0))
        return;
    // One picture at a time: a topic's pictures may be hundreds of megabytes together.
    const std::string sql = "SELECT " + c.quoteIdentifier(names::data) + " FROM " +
                            c.quoteIdentifier(names::table) + " WHERE " +
                            c.quoteIdentifier(names::questionId) + " = $1 AND " +
                            c.quoteIdentifier(names::part) + " = $2";
    for (const auto& [id, questions] : wanted) {
        pg::Result r = c.exec(sql, {std::to_string(id), std::string(names::partQuestion)});
        if (r.rows() == 0 || r.isNull(0, 0)) continue;
        const std::string bytes = pg::byteaBytes(r.text(0, 0));
        give(questions, QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
}

}  // namespace sinov
