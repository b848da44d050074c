// The logins a class list's names give, the passwords printed on the slips, and the grade a
// topic's scale gives at each threshold's edge.
#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include "classes/names.h"
#include "data/password.h"
#include "exam/grades.h"

namespace {

struct Latin {
    const char* cyrillic;
    const char* latin;
};

TEST(ClassNames, CyrillicBecomesTheUzbekLatinAlphabet) {
    const Latin cases[] = {
        {"Ўзбек", "Oʻzbek"},        {"Шукур", "Shukur"},        {"ШУКУР", "SHUKUR"},
        {"Ёқубов", "Yoqubov"},      {"Юлдуз", "Yulduz"},        {"Яхё", "Yaxyo"},
        {"Ғайрат", "Gʻayrat"},      {"Ҳасан", "Hasan"},         {"Қодиров", "Qodirov"},
        {"Чўлпон", "Choʻlpon"},     {"Цой", "Tsoy"},            {"Аъзам", "Aʼzam"},
        {"Елена", "Yelena"},        {"Сергей", "Sergey"},       {"Мое ер", "Moye yer"},
        {"Ильич", "Ilich"},         {"Eʼtibor", "Eʼtibor"},     {"Oʻktam", "Oʻktam"},
        {"Тошкент — 7-А", "Toshkent — 7-A"},
    };
    for (const Latin& c : cases)
        EXPECT_EQ(classes::latin(QString::fromUtf8(c.cyrillic)).toStdString(), c.latin);
}

TEST(ClassNames, ALoginIsWhatAStudentTypesWithoutThinking) {
    const struct {
        const char* first;
        const char* last;
        const char* login;
    } cases[] = {
        {"Дилноза", "Каримова", "dilnoza.karimova"},
        {"Oʻktam", "G'ulomov", "oktam.gulomov"},
        {"Ғайрат", "Ўринбоев", "gayrat.orinboyev"},
        {"Anna-Maria", "Müller", "annamaria.muller"},
        {"", "Каримов", "karimov"},
        {"Ali", "", "ali"},
        {"!!", "??", ""},
        {"Abdurahmonbek", "Abdulhamidxoʻjayevich-Nurmuhammad", "abdurahmonbek.abdulhamidxojaye"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            classes::loginBase(QString::fromUtf8(c.first), QString::fromUtf8(c.last)).toStdString(),
            c.login)
            << c.first << " " << c.last;
}

TEST(ClassNames, ATakenLoginGetsTheSmallestFreeNumber) {
    const QSet<QString> taken = {"ali.valiyev", "ali.valiyev2", "bobur", "abdurahmonbek.abdulhamidxojaye"};
    auto unique = [&](const char* base) { return classes::uniqueLogin(base, taken).toStdString(); };
    EXPECT_EQ(unique("vali"), "vali");
    EXPECT_EQ(unique("ali.valiyev"), "ali.valiyev3");
    EXPECT_EQ(unique("Bobur"), "Bobur2");  // letter case does not count
    const QString longest = classes::uniqueLogin("abdurahmonbek.abdulhamidxojaye", taken);
    EXPECT_EQ(longest.toStdString(), "abdurahmonbek.abdulhamidxojay2");
    EXPECT_EQ(longest.size(), classes::kLoginLength);
}

TEST(SlipPasswords, EightCharactersNoneToBeTakenForAnother) {
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString p = data::newPassword();
        ASSERT_EQ(p.size(), 8);
        for (QChar c : p) {
            EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << p.toStdString();
            EXPECT_FALSE(QStringLiteral("0Oo1lI").contains(c)) << p.toStdString();
        }
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 2000);  // 56^8 of them: a repeat would mean a broken generator
}

TEST(Grades, EachThresholdsEdge) {
    const exam::GradeScale usual;  // 86, 71, 56
    const struct {
        int correct, total, grade;
    } cases[] = {
        {20, 20, 5}, {43, 50, 5}, {17, 20, 4}, {71, 100, 4}, {70, 100, 3},
        {14, 25, 3}, {55, 100, 2}, {0, 20, 2},  {0, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exam::grade(c.correct, c.total, usual), c.grade) << c.correct << "/" << c.total;

    const exam::GradeScale strict{100, 90, 80};
    EXPECT_EQ(exam::grade(19, 20, strict), 4);
    EXPECT_EQ(exam::grade(20, 20, strict), 5);
    EXPECT_TRUE(exam::valid(usual));
    EXPECT_FALSE(exam::valid({70, 80, 50}));
    EXPECT_FALSE(exam::valid({101, 71, 56}));
    EXPECT_FALSE(exam::valid({86, 71, -1}));
}

}  // namespace
