// Makes the question bank's benchmark file: an .xlsx of N four-option questions, as a teacher's
// sheet would hold them (Uzbek in Latin and Cyrillic letters, some questions of two lines,
// numeric options), for bench/run to time `sinov-db questions import` on.
//
//   bank_bench FILE.xlsx N
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bank/bank.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bank_bench FILE.xlsx N\n");
        return 2;
    }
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
        questions.push_back(q);
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(bank::write(questions, bank::Format::Xlsx, QStringLiteral("Bench")));
    return 0;
}
