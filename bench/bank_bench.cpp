// Makes the question bank's benchmark files, for bench/run to time `sinov-db questions import`
// on: an .xlsx of N four-option questions, as a teacher's sheet would hold them (Uzbek in Latin
// and Cyrillic letters, some questions of two lines, numeric options); or, with --pictures, a
// Moodle XML file of N questions, each with its own photograph of about 90 KB in its text, as
// Moodle exports them (about 60 MB for 500).
//
//   bank_bench FILE.xlsx N
//   bank_bench --pictures FILE.xml N
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bank/bank.h"
#include "photograph.h"

namespace {

// About 85 KB each.
pictures::Picture photograph(std::uint32_t seed) {
    return {pictures::Format::Jpeg, 380, 285, bench_pictures::photograph(380, 285, 85, seed)};
}

}  // namespace

int main(int argc, char** argv) {
    const bool withPictures = argc == 4 && std::strcmp(argv[1], "--pictures") == 0;
    if (argc != 3 && !withPictures) {
        std::fprintf(stderr, "usage: bank_bench FILE.xlsx N | --pictures FILE.xml N\n");
        return 2;
    }
    if (withPictures) ++argv;
    const int n = std::atoi(argv[2]);
    std::vector<bank::Question> questions;
    questions.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        bank::Question q;
        switch (i % 3) {
            case 0:
                q.text = QStringLiteral("%1-savol: O'zbekistonning qaysi shahri qadimiy?").arg(i);
                q.options = {QStringLiteral("Samarqand"), QStringLiteral("Navoiy"),
                             QStringLiteral("Zarafshon"), QStringLiteral("Yangiyer")};
                break;
            case 1:
                q.text = QString::fromUtf8("%1-савол: Тенгламани ечинг:\r\n2x + %2 = %3")
                             .arg(i)
                             .arg(i % 50)
                             .arg(i % 50 + 8);
                q.options = {QStringLiteral("4"), QStringLiteral("2.5"), QStringLiteral("8"),
                             QStringLiteral("-4")};
                break;
            default:
                q.text = QString::fromUtf8("%1-савол: Ўзбек тилида нечта унли товуш бор?").arg(i);
                q.options = {QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("7"),
                             QStringLiteral("10")};
        }
        q.answer = i % 4;
        if (withPictures) q.picture = photograph(std::uint32_t(i));
        questions.push_back(q);
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    const bank::Format format = withPictures ? bank::Format::MoodleXml : bank::Format::Xlsx;
    f.write(bank::write(questions, format, QStringLiteral("Bench")));
    return 0;
}
