// The pictures of questions: at most one for each part of a question (its text, or one of the
// options a to d), kept in sinov_pictures as the bytes of the picture's file. A question
// without pictures (or a database without the table) shows as before. The bytes are stored as
// given; telling a picture's format and size from them is the caller's.
//
// Every change runs inside the connection's open transaction when there is one (so deleting a
// question and its pictures, or saving a question with its pictures, lands together), else in
// one of its own; the table is added to a file the first time a picture is stored.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

#include "data/connection.h"

namespace exam {

struct Picture {
    QString part;               // one of tables::pictures::parts: "question", "a", "b", "c", "d"
    QString format;             // one of tables::pictures::formats: "png", "jpeg", "gif", "bmp"
    int width = 0, height = 0;  // pixels
    QByteArray bytes;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// The pictures of question `questionId`, in the order of tables::pictures::parts.
QList<Picture> readPictures(TADOConnection* connection, qint32 questionId);

// The pictures of the questions `questionIds` (a topic's cards), by question; a question
// without pictures has no entry. A statement's WHERE takes one value (data/statement.h), so
// one statement finds which of them have pictures, leaving the bytes out, and one more for
// each of those reads its pictures: questions without pictures cost nothing further.
QHash<qint32, QList<Picture>> readPictures(TADOConnection* connection,
                                           const QList<qint32>& questionIds);

// Stores `picture` as the picture of its part of question `questionId`, in place of the one
// the part had. Throws std::invalid_argument for an unknown part or format, a size below 1
// pixel or no bytes, and what the database throws (a server without the table among it).
void savePicture(TADOConnection* connection, qint32 questionId, const Picture& picture);

// Adds the pictures of questions that have none yet, each with its question's id, in as few
// statements as their size allows (a server takes each as one); the table is added to a file
// when missing. Nothing is checked: they come from pictures::accept.
void addPictures(TADOConnection* connection,
                 const std::vector<std::pair<qint32, Picture>>& pictures);

// Removes the picture of `part` of question `questionId`; nothing when it has none.
void removePicture(TADOConnection* connection, qint32 questionId, const QString& part);

// Removes every picture of question `questionId`, as the question itself is deleted; nothing
// where the database has no pictures table.
void deleteQuestionPictures(TADOConnection* connection, qint32 questionId);

}  // namespace exam
