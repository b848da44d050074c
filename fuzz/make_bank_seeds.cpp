// Writes small question files of every format into a folder, each behind the selector byte
// that fuzz-read-questions reads first, as seeds for its corpus; the .xlsx and Moodle XML ones
// with pictures, so that the pictures' checks are reached.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdio>

#include "bank/bank.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-make-bank-seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::vector<bank::Question> questions = {
        {QStringLiteral("Ikki qatorli\r\nsavol: {qavs} ~ = # \"tirnoq\";"),
         {QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("a; b"),
          QStringLiteral("<d>")},
         1,
         0},
        {QString::fromUtf8("Ўзбекистон пойтахти?"),
         {QString::fromUtf8("Тошкент"), QString::fromUtf8("Самарқанд"), QString::fromUtf8("Бухоро"),
          QString::fromUtf8("Хива")},
         0,
         0},
    };
    // A tiny picture for a question and for an option that is a picture alone.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(0xFF2060A0u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const pictures::Accepted picture = pictures::accept(png);
    if (!picture.ok()) return 1;
    questions[0].picture = picture.picture;
    questions[1].options[2] = bank::optionPictureText(2);
    questions[1].optionPictures[2] = picture.picture;
    int n = 0;
    const std::pair<bank::Format, char> formats[] = {
        {bank::Format::Xlsx, 1}, {bank::Format::Csv, 2},       {bank::Format::Aiken, 3},
        {bank::Format::Gift, 4}, {bank::Format::MoodleXml, 5}, {bank::Format::Csv, 0}};
    for (const auto& [format, pick] : formats) {
        QFile f(folder + QStringLiteral("/seed-%1.%2").arg(++n).arg(bank::extension(format)));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(QByteArray(1, pick) + bank::write(questions, format, QStringLiteral("Mavzu")));
    }
    // Files found by their content: other kinds of question among four-option ones, and
    // Excel's "Unicode text" (UTF-16, tabs, a Cyrillic header).
    const QString unicodeText =
        QString::fromUtf8("Савол\tА\tБ\tВ\tГ\tЖавоб\r\n\"Икки\nқатор\"\t1\t2\t3\t4\tБ\r\n");
    const QByteArray found[] = {
        "Yer yumaloq. {T}\n\n2+3=? {#5}\n\nJuft {=a -> b =c -> d}\n\n"
        "Tub? {~%50%2 ~%50%3 ~%-50%4 ~%-50%6}\n\nSavol {=a ~b ~c ~d}\n",
        "<quiz><question type=\"truefalse\"><questiontext><text>Ha?</text></questiontext>"
        "</question><question type=\"multichoice\"><single>false</single><answer "
        "fraction=\"50\"><text>a</text></answer></question></quiz>",
        QByteArray("\xFF\xFE") +
            QByteArray(reinterpret_cast<const char*>(unicodeText.utf16()), unicodeText.size() * 2),
    };
    for (const QByteArray& bytes : found) {
        QFile f(folder + QStringLiteral("/seed-%1.txt").arg(++n));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(QByteArray(1, 0) + bytes);
    }
    return 0;
}
