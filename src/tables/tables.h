// The application's tables, each stated once: the four the program was designed with and
// sinov's own beside them. Their columns, types, sizes, keys, indexes and who may write them
// are here and nowhere else; a new file (plain or as Access makes it), our tables added to an
// older file or a server, the server's schema and rights, and sinov-db's copy and check all
// derive from this. A new table or column is one edit here.
//
// Standard library only, below both the engine's side (jet_layout.h) and the server's
// (pg/schema.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tables {

enum class Type {
    Text,      // at most `length` characters: a file's Text, a server's varchar
    Memo,      // text of any length
    Long,      // 32-bit whole number
    Boolean,   // Yes/No
    DateTime,  // local time without a zone
    Binary,    // bytes of any length: a file's OLE Object, a server's bytea
};

struct Column {
    std::string name;
    Type type = Type::Text;
    bool autoNumber = false;     // numbered by the database: AutoNumber, a server's identity
    std::uint16_t length = 255;  // Text only: characters
};

struct IndexColumn {
    std::string column;
    bool ascending = true;
};

struct Index {
    std::string name;  // a file's name for it; a server names its own (pg/schema.h)
    std::vector<IndexColumn> columns;
    bool primaryKey = false;
    // No two rows alike; text compared without letter case, as Access compares it.
    bool unique = false;
    // Only in a file made as a teacher makes it in Access (sinov-db create --indexed); the
    // program never needed it, so its own files and the server do without.
    bool accessOnly = false;
};

// Who changes a table's rows beyond reading them; the server's roles get exactly that.
enum class Writers {
    Administrator,  // the administrator adds, changes and removes rows (topics, options)
    Everyone,       // every role adds rows and nobody changes them (accounts, results)
};

struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<Index> indexes;
    Writers writers = Writers::Administrator;
};

// Tema, Mytable, users, records: the tables every database has, in the order they are made.
const std::vector<Table>& applicationTables();
// sinov_options, sinov_attempts, sinov_answers, sinov_pictures, sinov_classes, sinov_members,
// sinov_grading, sinov_grades: ours, added where missing, in that order.
const std::vector<Table>& ownTables();

// The names of our tables and their columns, for the code that reads and writes them: a name
// is spelled here only, so a renamed column cannot leave a reader behind.

// A topic's exam options, one row per topic.
namespace options {
inline constexpr char table[] = "sinov_options";
inline constexpr char tema[] = "tema";
inline constexpr char shuffleQuestions[] = "shuffle_questions";
inline constexpr char shuffleOptions[] = "shuffle_options";
inline constexpr char questionCount[] = "question_count";
inline constexpr char minutes[] = "minutes";
inline constexpr char review[] = "review";
}  // namespace options

// Every attempt, with the result records gets.
namespace attempts {
inline constexpr char table[] = "sinov_attempts";
inline constexpr char id[] = "id";
inline constexpr char userId[] = "user_id";
inline constexpr char tema[] = "tema";
inline constexpr char degree[] = "degree";
inline constexpr char questions[] = "questions";
inline constexpr char started[] = "started";
inline constexpr char finished[] = "finished";
inline constexpr char timedOut[] = "timed_out";
inline constexpr char computer[] = "computer";
}  // namespace attempts

// Each answer of an attempt.
namespace answers {
inline constexpr char table[] = "sinov_answers";
inline constexpr char attemptId[] = "attempt_id";
inline constexpr char questionId[] = "question_id";
inline constexpr char position[] = "position";
inline constexpr char chosen[] = "chosen";
inline constexpr char correct[] = "correct";
}  // namespace answers

// A question's pictures, at most one for each part of it: the question's text or one option.
namespace pictures {
inline constexpr char table[] = "sinov_pictures";
inline constexpr char questionId[] = "question_id";
inline constexpr char part[] = "part";
inline constexpr char format[] = "format";
inline constexpr char width[] = "width";
inline constexpr char height[] = "height";
inline constexpr char data[] = "data";

// The parts, each named after the Mytable column its text is kept in.
inline constexpr char partQuestion[] = "question";
inline constexpr char partA[] = "a";
inline constexpr char partB[] = "b";
inline constexpr char partC[] = "c";
inline constexpr char partD[] = "d";
inline constexpr const char* parts[] = {partQuestion, partA, partB, partC, partD};

// The formats a picture is kept in, by the name its bytes are.
inline constexpr char formatPng[] = "png";
inline constexpr char formatJpeg[] = "jpeg";
inline constexpr char formatGif[] = "gif";
inline constexpr char formatBmp[] = "bmp";
inline constexpr const char* formats[] = {formatPng, formatJpeg, formatGif, formatBmp};
}  // namespace pictures

// A school's classes ("7-A"), each name once whatever its letter case.
namespace classes {
inline constexpr char table[] = "sinov_classes";
inline constexpr char id[] = "id";
inline constexpr char name[] = "name";
inline constexpr int nameLength = 64;
}  // namespace classes

// Which students are in which class; a student may be in several.
namespace members {
inline constexpr char table[] = "sinov_members";
inline constexpr char classId[] = "class_id";
inline constexpr char userId[] = "user_id";
}  // namespace members

// A topic's grade scale: whether it grades, and the lowest percentage for a 5, a 4 and a 3.
namespace grading {
inline constexpr char table[] = "sinov_grading";
inline constexpr char tema[] = "tema";
inline constexpr char on[] = "grading";
inline constexpr char five[] = "five";
inline constexpr char four[] = "four";
inline constexpr char three[] = "three";
}  // namespace grading

// The grade an attempt got, where its topic graded at the time.
namespace grades {
inline constexpr char table[] = "sinov_grades";
inline constexpr char attemptId[] = "attempt_id";
inline constexpr char grade[] = "grade";
}  // namespace grades

}  // namespace tables
