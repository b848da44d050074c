// What the readers and writers of each format share; not for use outside src/bank.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <vector>

#include "bank/bank.h"

namespace bank::detail {

// The bank's texts through the translation mechanism, in the "bank" context.
inline QString tr(const char* text) {
    return QCoreApplication::translate("bank", text);
}

// The text of `bytes` in `requested`, or the encoding found from a byte order mark or the
// bytes themselves (Auto); `used` says which. A BOM is not part of the text.
QString decode(const QByteArray& bytes, Encoding requested, Encoding* used);

// A cell, option or question as stored: line breaks CR LF, blanks trimmed at both ends.
QString tidy(QString text);

// A row of a sheet or CSV file with the line or row it starts on.
struct SheetRow {
    int line = 0;
    QStringList cells;
};

// A picture over a sheet's cell: `line` its row from 1, `col` its column from 0.
struct CellPicture {
    int line = 0;
    int col = 0;
    pictures::Picture picture;
};

// A cell's name, "B3".
QString cellName(int line, int col);

// The first sheet's rows; the pictures over its cells go to `pictures`, already accepted (a
// refused one is a problem in `out`, one kept inside a cell a notice).
std::vector<SheetRow> readXlsx(const QByteArray& bytes, ReadResult& out,
                               std::vector<CellPicture>* pictures);
std::vector<SheetRow> readCsv(const QString& text);
// Rows of question, A, B, C, D, answer, a header row recognised and skipped; each picture
// goes to the part of the question whose cell it is over.
void rowsToEntries(const std::vector<SheetRow>& rows, ReadResult& out,
                   const std::vector<CellPicture>& pictures = {});
void readAiken(const QString& text, ReadResult& out);
void readGift(const QString& text, ReadResult& out);
void readMoodleXml(const QString& text, ReadResult& out);

// HTML made plain text: tags dropped, line-making tags as line breaks, entities decoded;
// `changed` tells whether there was any markup.
QString htmlToText(const QString& html, bool* changed);

// A sheet's rows of cells, first row first, and pictures placed over their cells.
QByteArray writeXlsx(const std::vector<QStringList>& rows,
                     const std::vector<CellPicture>& pictures);
QByteArray writeCsv(const std::vector<QStringList>& rows);
QByteArray writeAiken(const std::vector<Question>& questions);
QByteArray writeGift(const std::vector<Question>& questions, const QString& topic);
QByteArray writeMoodleXml(const std::vector<Question>& questions, const QString& topic);

// Notices and problems about a part's picture: "savol matnidagi rasm ..." for part -1, else
// "B variantdagi rasm ...".
QString pictureRefused(int part, const QString& why);
QString secondPictureLeftOut(int part);

// Line breaks as the format writes them (LF) from stored CR LF.
inline QString plainLines(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace bank::detail
