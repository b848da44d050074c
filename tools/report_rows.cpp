/*
 * Copies the tables of an open Access file into one report::Rows, a table at a time. Each block
 * looks up its columns by name once, then walks the rows with a cursor and passes the converted
 * values to the matching add method. The small converters turn a null or a value of another type
 * into an empty optional, an empty string or false, so a single odd value does not stop the
 * report. The first four tables must be there, while the later ones are read only if they exist.
 * Answers take a shorter path from the stored bytes, because there are so many of them.
 */
#include "report_rows.h"

#include <cstdint>
#include <stdexcept>

#include "jet/text.h"
#include "tables/tables.h"

namespace sinov {

namespace {

// Turns a missing column into an exception naming the table and the column, so the loops below can
// use the reference without a test.
const jet::Column& column(const jet::TableDef& table, std::u16string_view name) {
    const jet::Column* c = table.findColumn(name);
    if (!c)
        throw std::runtime_error(jet::toUtf8(table.name) + " has no column " + jet::toUtf8(name));
    return *c;
}

// A column of our tables, by its name in tables/tables.h.
const jet::Column& column(const jet::TableDef& table, const char* name) {
    return column(table, jet::fromUtf8(name));
}

// Accepts whole numbers and doubles, since a column may be stored as either; a fraction is cut
// off, so 4.0 gives 4 and 2.9 gives 2. Null and other types give nothing.
std::optional<std::int64_t> whole(const jet::Value& v) {
    if (auto n = std::get_if<std::int64_t>(&v)) return *n;
    if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

// Null and values that are not text both become an empty string, so the two cannot be told apart
// afterwards.
std::string text(const jet::Value& v) {
    if (auto s = std::get_if<std::u16string>(&v)) return jet::toUtf8(*s);
    return {};
}

// Only a date value gives a stamp; anything else leaves the row undated.
std::optional<report::Stamp> when(const jet::Value& v) {
    if (auto d = std::get_if<jet::DateTime>(&v)) return report::stampFromSerial(d->days);
    return std::nullopt;
}

// A Long Integer column read straight from the row's bytes, for the millions of answers.
std::optional<std::int64_t> longOf(const jet::RowView& row, const jet::Column& c) {
    // The short path is only for the Long type. A column of another type, or a value that is not
    // four bytes long, goes through whole() instead.
    if (c.type != jet::ColumnType::Long) return whole(row.value(c));
    if (row.isNull(c)) return std::nullopt;
    const jet::Bytes b = row.raw(c);
    if (b.size() != 4) return whole(row.value(c));
    // The bytes are stored lowest first: 2C 01 00 00 is 44 + 1 * 256 = 300. The cast to a signed
    // 32-bit number brings back negatives, so FF FF FF FF is -1. The top byte is made unsigned
    // before its shift, so that its high bit is not shifted into the sign of an int.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 |
                                     static_cast<std::uint32_t>(b[3]) << 24);
}

bool yes(const jet::Value& v) {
    if (auto b = std::get_if<bool>(&v)) return *b;
    return false;
}

}  // namespace

report::Rows readReportRows(const jet::Database& db) {
    report::Rows rows;
    {
        // Opened without asking whether it exists, as are the next three tables. Each table has
        // its own block, so its handle is gone before the next is opened, and the column
        // references taken from it must not leave that block.
        auto t = db.table(u"Tema");
        const auto& tema = column(*t, u"tema");
        for (jet::RowCursor c(db, t); c.next();) rows.topics.push_back(text(c.value(tema)));
    }
    {
        auto t = db.table(u"users");
        const auto &id = column(*t, u"id"), &first = column(*t, u"firstname"),
                   &last = column(*t, u"lastname"), &login = column(*t, u"login");
        for (jet::RowCursor c(db, t); c.next();)
            rows.addStudent(whole(c.value(id)), text(c.value(first)), text(c.value(last)),
                            text(c.value(login)));
    }
    {
        auto t = db.table(u"Mytable");
        const auto &id = column(*t, u"id"), &question = column(*t, u"question"),
                   &tema = column(*t, u"tema");
        for (jet::RowCursor c(db, t); c.next();)
            rows.addQuestion(whole(c.value(id)), text(c.value(tema)), text(c.value(question)));
    }
    {
        auto t = db.table(u"records");
        const auto &user = column(*t, u"user_id"), &tema = column(*t, u"tema"),
                   &degree = column(*t, u"degree");
        for (jet::RowCursor c(db, t); c.next();)
            rows.addRecord(whole(c.value(user)), text(c.value(tema)), whole(c.value(degree)));
    }
    namespace attempts = tables::attempts;
    // When the table is not there, rows.attempts simply stays empty.
    if (db.hasTable(jet::fromUtf8(attempts::table))) {
        auto t = db.table(jet::fromUtf8(attempts::table));
        const auto &id = column(*t, attempts::id), &user = column(*t, attempts::userId),
                   &tema = column(*t, attempts::tema), &degree = column(*t, attempts::degree),
                   &questions = column(*t, attempts::questions),
                   &started = column(*t, attempts::started),
                   &finished = column(*t, attempts::finished),
                   &timedOut = column(*t, attempts::timedOut);
        // The row count only sizes the memory ahead, to spare repeated growth. The loop is driven
        // by the cursor, so the count need not be exact.
        rows.attempts.reserve(t->rowCount);
        for (jet::RowCursor c(db, t); c.next();)
            rows.addAttempt(whole(c.value(id)), whole(c.value(user)), text(c.value(tema)),
                            whole(c.value(degree)), whole(c.value(questions)),
                            when(c.value(started)), when(c.value(finished)),
                            yes(c.value(timedOut)));
    }
    namespace answers = tables::answers;
    if (db.hasTable(jet::fromUtf8(answers::table))) {
        auto t = db.table(jet::fromUtf8(answers::table));
        const auto &attempt = column(*t, answers::attemptId),
                   &question = column(*t, answers::questionId),
                   &chosen = column(*t, answers::chosen), &correct = column(*t, answers::correct);
        // Millions of rows: the chosen text goes from its stored bytes to UTF-8 directly.
        const bool plainText = chosen.type == jet::ColumnType::Text;
        // Kept outside the loop so that its memory is used again for each row. Every branch below
        // must therefore set it, or a null choice would show the previous row's text.
        std::string choice;
        rows.answers.reserve(t->rowCount);
        for (jet::RowCursor c(db, t); c.next();) {
            auto a = longOf(c.row(), attempt), q = longOf(c.row(), question);
            // An answer that lacks its attempt or its question has nothing to be counted under, so
            // it is dropped before its text is converted.
            if (!a || !q) continue;
            if (!plainText) {
                choice = text(c.value(chosen));
            } else if (c.row().isNull(chosen)) {
                choice.clear();
            } else {
                const jet::Bytes raw = c.row().raw(chosen);
                // Makes room for the longest result first, then cuts to what was written. Ten
                // stored bytes get 3 * 10 + 3 = 33; if the writer's end pointer is 5 past the
                // start, the string becomes 5 long. It must not be resized between the write and
                // the subtraction, as that could move the data.
                choice.resize(3 * raw.size() + 3);
                choice.resize(static_cast<std::size_t>(jet::writeTextUtf8(choice.data(), raw) -
                                                       choice.data()));
            }
            rows.addAnswer(a, q, choice, yes(c.value(correct)));
        }
    }
    namespace classes = tables::classes;
    if (db.hasTable(jet::fromUtf8(classes::table))) {
        auto t = db.table(jet::fromUtf8(classes::table));
        const auto &id = column(*t, classes::id), &name = column(*t, classes::name);
        for (jet::RowCursor c(db, t); c.next();)
            rows.addClass(whole(c.value(id)), text(c.value(name)));
    }
    namespace members = tables::members;
    // Members tie a class to a student by their ids alone. This table is tested separately from
    // the classes, so either may be missing.
    if (db.hasTable(jet::fromUtf8(members::table))) {
        auto t = db.table(jet::fromUtf8(members::table));
        const auto &cls = column(*t, members::classId), &user = column(*t, members::userId);
        for (jet::RowCursor c(db, t); c.next();)
            rows.addMember(whole(c.value(cls)), whole(c.value(user)));
    }
    namespace grades = tables::grades;
    if (db.hasTable(jet::fromUtf8(grades::table))) {
        auto t = db.table(jet::fromUtf8(grades::table));
        const auto &attempt = column(*t, grades::attemptId), &grade = column(*t, grades::grade);
        for (jet::RowCursor c(db, t); c.next();)
            rows.addGrade(whole(c.value(attempt)), whole(c.value(grade)));
    }
    namespace grading = tables::grading;
    if (db.hasTable(jet::fromUtf8(grading::table))) {
        auto t = db.table(jet::fromUtf8(grading::table));
        // One grade scale for a topic: whether it is on, then the bounds for five, four and three,
        // passed on in that order. A bound that is null stays empty and does not become 0.
        const auto &tema = column(*t, grading::tema), &on = column(*t, grading::on),
                   &five = column(*t, grading::five), &four = column(*t, grading::four),
                   &three = column(*t, grading::three);
        for (jet::RowCursor c(db, t); c.next();)
            rows.addGrading(text(c.value(tema)), yes(c.value(on)), whole(c.value(five)),
                            whole(c.value(four)), whole(c.value(three)));
    }
    return rows;
}

}  // namespace sinov
