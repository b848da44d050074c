// The question bank: files of four-option questions in the forms teachers already keep them
// (an Excel sheet, CSV, Aiken, GIFT, Moodle XML) read into a plain list of questions with every
// problem named by its line, and written back out. It knows nothing of the database: the caller
// hands over the questions a topic already has and the sizes of the columns, and stores what
// comes back.
//
//     bank::ReadResult file = bank::read(bytes, "savollar.xlsx");
//     bank::Checked checked = bank::check(file.entries, topicQuestions, limits);
//     if (file.problems.empty() && checked.problems.empty()) store(checked.questions);
//
// Questions of other kinds (true/false, short answer, ...) are not problems: they are listed in
// `skipped` and left out, and the rest of the file comes in.
//
// A question's text keeps its line breaks as CR LF, as the question tabs store a multi-line
// text; every text is trimmed of blanks at both ends.
//
// Pictures: each part of a question (its text, options A to D) may have one picture, already
// accepted by pictures::accept (a picture it refuses is a problem of the file, named by its
// line). Moodle XML and .xlsx carry them both ways; CSV, Aiken and GIFT have no room for them
// and write the rest (see write()). A question's text is needed even with a picture; an option
// may be a picture alone, and then check() gives it the text optionPictureText(i), "[rasm A]"
// for the first option: never shown in place of the picture, it is what the right answer is
// stored and compared by.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "pictures/picture.h"

namespace bank {

enum class Format { Xlsx, Csv, Aiken, Gift, MoodleXml };
enum class Encoding { Auto, Utf8, Utf16, Cp1251, Cp1252, Cp1254 };

// A file that cannot be read at all (not a spreadsheet, broken XML, an unknown name); the
// message says what to do.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Something wrong with one place of a file: `line` is the line or the sheet's row, counted from
// 1, or 0 for the file as a whole.
struct Problem {
    int line = 0;
    QString text;
    // "12-qator: ..." or the text alone for the whole file.
    QString toString() const;
    friend bool operator==(const Problem&, const Problem&) = default;
};

// A question as the file gives it, before any check.
struct Entry {
    int line = 0;
    QString text;
    QStringList options;
    // The right option as written: a letter or the option's text (sheets, CSV, Aiken).
    QString answer;
    // Or the options the file marks right, by index (GIFT, Moodle XML).
    bool byMarks = false;
    QList<int> marked;
    // The question's picture and the options' (by index; a shorter list, or an empty place,
    // for options without one).
    std::optional<pictures::Picture> picture = {};
    std::vector<std::optional<pictures::Picture>> optionPictures = {};
};

// The text of option `index` (0 for A) that is a picture alone: "[rasm A]".
QString optionPictureText(int index);

// A question that passed every check: four options, exactly one of them right.
struct Question {
    QString text;
    std::array<QString, 4> options;
    int answer = 0;  // index into options
    int line = 0;    // where it came from; 0 for a question not read from a file
    std::optional<pictures::Picture> picture = {};
    std::array<std::optional<pictures::Picture>, 4> optionPictures = {};
    QString answerText() const { return options[static_cast<std::size_t>(answer)]; }
    // How many of its parts have a picture.
    int pictureCount() const;
};

// A question of another kind than four options with one right answer (true/false, short
// answer, essay, several right answers...): left out of the import, which goes on without it.
struct Skipped {
    int line = 0;
    QString kind;  // "to'g'ri/noto'g'ri", "\"ddwtos\" turidagi", ...
    QString text;  // the question's text where the file gives one
    // "12-qator: to'g'ri/noto'g'ri savoli o'tkazib yuborildi"
    Problem notice() const;
};

// "5 ta savol o'tkazib yuborildi: to'rt variantli emas"
QString skippedSummary(std::size_t count);

struct ReadResult {
    Format format = Format::Csv;
    Encoding encoding = Encoding::Utf8;  // what the text was read as; Utf8 for a sheet
    std::vector<Entry> entries;
    // Questions of other kinds, in file order; they do not stop an import.
    std::vector<Skipped> skipped;
    // Parts of the file that cannot be read as questions (an unclosed brace, an Aiken
    // question without its answer): they stop an import.
    std::vector<Problem> problems;
    // What was changed on the way in without loss of meaning (HTML made plain text), and
    // pictures left out (a second one in one text, one inside an Excel cell).
    std::vector<Problem> notices;
};

// Reads `bytes`, a file named `fileName` (its extension helps tell the format). With no
// `format` it is found from the content, then the extension; with Encoding::Auto the text's
// encoding is found from its byte order mark or its bytes. Throws Error when the file cannot be
// read as any question file.
ReadResult read(const QByteArray& bytes, const QString& fileName,
                std::optional<Format> format = std::nullopt, Encoding encoding = Encoding::Auto);

// A list that is not of questions (a class list), as rows of cells: the first sheet of an
// .xlsx file, or a CSV or tab-separated text in `encoding` (Auto: found from the bytes).
// Throws Error for an old .xls file; a damaged workbook's faults are in `problems`.
struct Row {
    int line = 0;  // the sheet's row or the text's line it starts on
    QStringList cells;
};
struct Rows {
    std::vector<Row> rows;
    Encoding encoding = Encoding::Utf8;  // what the text was read as; Utf8 for a sheet
    std::vector<Problem> problems;
};
Rows readRows(const QByteArray& bytes, Encoding encoding = Encoding::Auto);

// Column sizes in characters; 0 for no limit.
struct Limits {
    int question = 0;
    int option = 0;
};

struct Checked {
    std::vector<Question> questions;  // in file order; all of them only when problems is empty
    std::vector<Problem> problems;
};

// The checks a file must pass before anything is stored: four options, one right answer, no
// two options alike, nothing empty, nothing longer than its column, no question already in the
// topic (`existing`, compared without regard to letter case, as the question tabs look a
// question up) or twice in the file.
Checked check(const std::vector<Entry>& entries, const QStringList& existing, Limits limits);

// Stored questions (the right answer as its text, as the database keeps it) made into
// Questions; a question whose answer is none of its options is a problem named by its place
// in `rows` (1-based).
struct StoredQuestion {
    QString text;
    std::array<QString, 4> options;
    QString answer;
    std::optional<pictures::Picture> picture = {};
    std::array<std::optional<pictures::Picture>, 4> optionPictures = {};
};
Checked fromStored(const std::vector<StoredQuestion>& rows);

// The questions as a file of `format` (UTF-8; CSV with a byte order mark and semicolons, as
// Excel opens it); `topic` names the category where the format has one. Throws Error when a
// text cannot be held by the format (a line break in an Aiken option). Pictures go into .xlsx
// (over their cells) and Moodle XML (as Moodle keeps them); the other formats are written
// without them, and `picturesLeftOut`, when given, is set to how many were not written.
QByteArray write(const std::vector<Question>& questions, Format format, const QString& topic,
                 int* picturesLeftOut = nullptr);

// "3 ta rasm yozilmadi: bu formatda rasm yo'q"
QString picturesLeftOutSummary(int count);

// Names: "xlsx", "csv", "aiken", "gift", "xml"; "utf-8", "utf-16", "cp1251", "cp1252", "cp1254".
QString formatName(Format format);
std::optional<Format> formatFromName(const QString& name);  // also by a file's extension
QString extension(Format format);                           // without the dot
QString encodingName(Encoding encoding);
std::optional<Encoding> encodingFromName(const QString& name);

}  // namespace bank
