// Login slips a teacher prints for a class and cuts apart: one a student, with the class, the
// student's name, login and password, 24 to an A4 page.
#pragma once

#include <QString>
#include <vector>

namespace classes {

struct Slip {
    QString name;  // as printed: "Familiya Ism"
    QString login;
    QString password;
};

// Slips on a page: columns across, rows down, filled row by row.
inline constexpr int kSlipColumns = 3;
inline constexpr int kSlipRows = 8;

// Writes `slips`, in their order, to a PDF at `path`, which is replaced whole or left as it was.
// `title` (the school or the class) heads every slip and is the document's title; the passwords
// are on the pages alone. A text too wide for its slip is set smaller, and below a legible size
// cut short with "…". The letters come from a font built into the program (DejaVu), so the
// Uzbek and Russian alphabets print where the system has no font for them. No slips give one
// blank page. Needs a QGuiApplication. Throws std::runtime_error, a message naming the file, when
// the file cannot be written.
void writeSlips(const QString& path, const QString& title, const std::vector<Slip>& slips);

}  // namespace classes
