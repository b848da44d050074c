// A class list read and checked, the logins its names give, the passwords printed on the
// slips, and the grade a topic's scale gives at each threshold's edge.
#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include "classes/class_list.h"
#include "classes/names.h"
#include "data/password.h"
#include "exam/grades.h"

namespace {

struct Latin {
    const char* cyrillic;
    const char* latin;
};

TEST(ClassNames, CyrillicBecomesTheUzbekLatinAlphabet) {
    // Е becomes Ye at the start of a word and after a vowel ("Мое ер" gives "Moye yer") but plain
    // e after a consonant ("Сергей"). The soft sign is dropped and the hard sign becomes ʼ. Text
    // already in Latin, digits and dashes pass through unchanged.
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
    // Both apostrophe forms, hyphens and accents vanish, and the result is lower case. An empty
    // part takes its dot with it, and names without a usable letter give an empty login. The last
    // case is cut to 30 characters: 13 for the first name, 1 for the dot, 16 of the surname.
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
    // Numbering starts at 2, and ali.valiyev2 is taken too, so 3 is the first free one.
    EXPECT_EQ(unique("ali.valiyev"), "ali.valiyev3");
    EXPECT_EQ(unique("Bobur"), "Bobur2");  // letter case does not count
    // This base already has 30 characters, so the number replaces its last letter instead of being
    // added after it.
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
            // isLetterOrNumber alone would also accept Cyrillic letters, hence the ASCII bound.
            EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << p.toStdString();
            EXPECT_FALSE(QStringLiteral("0Oo1lI").contains(c)) << p.toStdString();
        }
        seen.insert(p);
    }
    // With 2000 passwords there are about 2 million pairs against roughly 9.7e13 possible values,
    // so a chance repeat is about a 2 in 100 million event.
    EXPECT_EQ(seen.size(), 2000);  // 56^8 of them: a repeat would mean a broken generator
}

TEST(ClassList, FortyStudentsWithThreeFaultsEachNamedByItsRow) {
    // Line 1 the header, lines 2-41 the students; line 20 left empty is no student.
    QString csv = QString::fromUtf8("\xEF\xBB\xBF" "Familiya,Ism,Login\r\n");
    // Rows 2 to 42 are 41 lines. Without the empty one that is 40 students, and the three faulty
    // rows leave the 37 expected below.
    for (int line = 2; line <= 42; ++line) {
        if (line == 20) {
            csv += ",,\r\n";
            continue;
        }
        // The line number inside the surname keeps the ordinary rows from being duplicates of each
        // other.
        QString row = QString("Каримов%1,Дилноза,\r\n").arg(line);
        if (line == 8) row = "Toshmatov,,\r\n";                 // no first name
        if (line == 15) row = "  Каримов5 , дилноза,\r\n";      // line 5 again
        if (line == 12) row = "Aliyev,Ali,ali1\r\n";
        if (line == 30) row = "Valiyev,Vali,ALI1\r\n";          // line 12's login
        csv += row;
    }
    const bank::Rows rows = bank::readRows(csv.toUtf8());
    const classes::ClassList list = classes::readClassList(rows.rows);
    std::vector<std::string> problems;
    for (const auto& p : list.problems) problems.push_back(p.toString().toStdString());
    // Problems come in row order. For a repeat it is the later row that is reported, with the
    // earlier one named in the message.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "8-qator: ism bo'sh",
                            "15-qator: bu o'quvchi 5-qatorda ham bor",
                            "30-qator: \"ALI1\" logini 12-qatordagi o'quvchida ham bor",
                        }));
    ASSERT_EQ(list.students.size(), 37u);
    EXPECT_EQ(list.students[0].line, 2);
    EXPECT_EQ(list.students[0].lastName.toStdString(), "Каримов2");
    EXPECT_EQ(list.students[0].firstName.toStdString(), "Дилноза");
    EXPECT_TRUE(list.students[0].login.isEmpty());
    EXPECT_EQ(list.students.back().line, 42);
}

TEST(ClassList, AHeaderRowIsKnownInEachLanguageAndOnlyFirst) {
    const struct {
        const char* header;
        bool skipped;
    } cases[] = {{"Familiya,Ism", true}, {"Фамилия,Имя", true}, {"фамилияси,исми", true},
                 {"Last name,First name", true}, {"Karimov,Ali", false}};
    for (const auto& c : cases) {
        // Row 2 always reads like a header. One student therefore means row 1 was skipped, and two
        // mean it was taken as a student.
        std::vector<bank::Row> rows = {{1, QString::fromUtf8(c.header).split(',')},
                                       {2, {"Familiya", "Ism"}}};
        const auto list = classes::readClassList(rows);
        EXPECT_EQ(list.students.size(), c.skipped ? 1u : 2u) << c.header;
        EXPECT_EQ(list.students.back().line, 2) << "a second header-like row is a student";
    }
}

TEST(Grades, EachThresholdsEdge) {
    const exam::GradeScale usual;  // 86, 71, 56
    const struct {
        // Percentages at the edges: 43/50 is exactly 86 and gives 5, 17/20 is 85 and gives 4,
        // 14/25 is exactly 56 and gives 3. A total of 0 must give the lowest grade without a
        // division by zero.
        int correct, total, grade;
    } cases[] = {
        {20, 20, 5}, {43, 50, 5}, {17, 20, 4}, {71, 100, 4}, {70, 100, 3},
        {14, 25, 3}, {55, 100, 2}, {0, 20, 2},  {0, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exam::grade(c.correct, c.total, usual), c.grade) << c.correct << "/" << c.total;

    // 19/20 is 95, above 90 but short of 100, so only a faultless result earns a 5 on this scale.
    const exam::GradeScale strict{100, 90, 80};
    EXPECT_EQ(exam::grade(19, 20, strict), 4);
    EXPECT_EQ(exam::grade(20, 20, strict), 5);
    EXPECT_TRUE(exam::valid(usual));
    // A scale is refused when its thresholds are out of order, when one is above 100, or when one
    // is below 0.
    EXPECT_FALSE(exam::valid({70, 80, 50}));
    EXPECT_FALSE(exam::valid({101, 71, 56}));
    EXPECT_FALSE(exam::valid({86, 71, -1}));
}

}  // namespace
