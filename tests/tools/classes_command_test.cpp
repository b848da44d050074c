// sinov-db classes, run as a teacher runs it: a class list of 40 that openpyxl wrote taken in
// with its login slips (read back by pdftotext, each password checked against the hash stored),
// faulty lists named row by row with nothing stored, the listings, the file read by mdbtools,
// and on a server the slips failing after the accounts were stored, which takes them back.
#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_schema.h"
#include "data/password.h"
#include "jet/database.h"
#include "jet/text.h"
#include "jet/write.h"
#include "support/fixtures.h"
#include "support/run_tool.h"
#include "support/table_text.h"
#if defined(SINOV_CLASSES_SLIPS) && !defined(_WIN32)
#include "pg/connection.h"
#include "pg/schema.h"
#include "support/server_database.h"
#endif

// Found by argument-dependent lookup, so also for the texts in a list of rows.
[[maybe_unused]] void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using testing_support::TempDir;
using testing_support::ToolOutcome;

[[maybe_unused]] QString u(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

struct Student {
    const char* last;
    const char* first;
};

// A class of 40 in both alphabets: ʻ and ' in names, the Uzbek Cyrillic letters, е at a word's
// start. Karimov Jasur's and Тошматов Ўткир's logins belong to other students already.
[[maybe_unused]] const std::vector<Student> kClass = {
    {"Abdullayeva", "Madina"}, {"Karimov", "Jasur"},       {"Qo'chqorov", "G'ayrat"},
    {"Oʻrinboyeva", "Gʻulom"}, {"Rahimova", "Dilnoza"},    {"Yusupov", "Bobur"},
    {"Sobirova", "Malika"},    {"Toshpoʻlatov", "Sardor"}, {"Nazarova", "Nigora"},
    {"Xolmatov", "Otabek"},    {"Hamidova", "Shahnoza"},   {"Mirzayev", "Sherzod"},
    {"Ergashev", "Yevgeniy"},  {"Tursunova", "Zarina"},    {"Aliyev", "Javohir"},
    {"Boboyeva", "Ozoda"},     {"Sultonov", "Ulugʻbek"},   {"Umarova", "Feruza"},
    {"Jo'rayev", "Islom"},     {"Normatova", "Laylo"},     {"Ismoilov", "Akmal"},
    {"Gʻaniyeva", "Muxlisa"},  {"Тошматов", "Ўткир"},      {"Иванова", "Елена"},
    {"Цой", "Юлия"},           {"Чориев", "Ёрқин"},        {"Ҳасанова", "Қумри"},
    {"Ғафуров", "Шерзод"},     {"Шукуров", "Яҳё"},         {"Эргашев", "Ўктам"},
    {"Юсупов", "Ерлан"},       {"Қодиров", "Бекзод"},      {"Раҳимова", "Гулноза"},
    {"Ёқубов", "Жамшид"},      {"Назаров", "Шоҳруҳ"},      {"Ўринбоева", "Дилфуза"},
    {"Щербакова", "Юлия"},     {"Мирзаев", "Элёр"},        {"Хасанов", "Ғайрат"},
    {"Собиров", "Сардор"},
};

// The accounts there before the list: two whose logins the list's names would give.
void addAccounts(jet::Write& w) {
    w.insert(u"users", {{},
                        jet::fromUtf8("jasur.karimov"),
                        jet::fromUtf8("eski1"),
                        jet::fromUtf8("Jasur"),
                        jet::fromUtf8("Karimov"),
                        {}});
    w.insert(u"users", {{},
                        jet::fromUtf8("otkir.toshmatov"),
                        jet::fromUtf8("eski2"),
                        jet::fromUtf8("Oʻtkir"),
                        jet::fromUtf8("Toshmatov"),
                        {}});
}

// Some of the logins the names give: Cyrillic in the Latin alphabet, the taken two numbered.
[[maybe_unused]] const std::vector<std::pair<std::string, std::string>> kLogins = {
    {"Karimov Jasur", "jasur.karimov2"},        {"Тошматов Ўткир", "otkir.toshmatov2"},
    {"Иванова Елена", "yelena.ivanova"},        {"Цой Юлия", "yuliya.tsoy"},
    {"Чориев Ёрқин", "yorqin.choriyev"},        {"Oʻrinboyeva Gʻulom", "gulom.orinboyeva"},
    {"Qo'chqorov G'ayrat", "gayrat.qochqorov"}, {"Шукуров Яҳё", "yahyo.shukurov"},
};

#if defined(SINOV_CLASSES_SLIPS) && !defined(_WIN32)
// Whether `probe` (a shell command) succeeds; a missing tool fails the test where CI is set,
// since the set-up script installs it.
bool haveTool(const std::string& probe, const char* what) {
    if (std::system((probe + " >/dev/null 2>&1").c_str()) == 0) return true;
    if (const char* ci = std::getenv("CI"); ci && *ci)
        ADD_FAILURE() << what << " is not installed (CI is set: run scripts/setup)";
    return false;
}

// A workbook of `rows` (tab-separated cells, an empty cell left empty) written by openpyxl.
void writeWorkbook(const TempDir& dir, const std::filesystem::path& xlsx,
                   const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& r : rows) text += r + "\n";
    const auto tsv = dir / "rows.tsv";
    testing_support::writeFile(tsv, {text.begin(), text.end()});
    const ToolOutcome r = testing_support::runTool(
        "/usr/bin/python3", dir,
        {"-c",
         "import sys, openpyxl\n"
         "wb = openpyxl.Workbook()\n"
         "for line in open(sys.argv[2], encoding=\"utf-8\").read().splitlines():\n"
         "    wb.active.append([c or None for c in line.split(\"\\t\")])\n"
         "wb.save(sys.argv[1])\n",
         xlsx.string(), tsv.string()});
    ASSERT_EQ(r.status, 0) << r.err;
}

std::vector<std::string> listRows(const std::vector<Student>& students) {
    std::vector<std::string> rows = {"Familiya\tIsm"};
    for (const Student& s : students) rows.push_back(std::string(s.last) + "\t" + s.first);
    return rows;
}

// Login to password, as pdftotext reads the slips in the order they were drawn.
QMap<QString, QString> slipsOf(const TempDir& dir, const std::filesystem::path& pdf) {
    const ToolOutcome r = testing_support::runTool("pdftotext", dir, {"-raw", pdf.string(), "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    QMap<QString, QString> out;
    QString login;
    for (const QString& line : u(r.out).split(u'\n')) {
        if (line.startsWith(u"Login: ")) login = line.mid(7).trimmed();
        if (line.startsWith(u"Parol: ")) out.insert(login, line.mid(7).trimmed());
    }
    return out;
}

// Every account of `users` (id, login, parol, firstname, lastname, pochta) whose login the slips
// name has the slip's password; the count of them.
int verified(const std::vector<QStringList>& users, const QMap<QString, QString>& slips) {
    int n = 0;
    for (const QStringList& row : users) {
        if (!slips.contains(row[1])) continue;
        EXPECT_TRUE(data::isHashedPassword(row[2])) << row[1].toStdString();
        EXPECT_TRUE(data::verifyPassword(row[2], slips[row[1]])) << row[1].toStdString();
        ++n;
    }
    return n;
}

std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}
#endif

class ClassesCommand : public testing::Test {
protected:
    void SetUp() override {
        auto db = jet::Database::create(file, sinov::applicationTables());
        jet::Write w(*db);
        addAccounts(w);
        w.commit();
    }
    ToolOutcome classes(std::vector<std::string> args) const {
        args.insert(args.begin(), {"classes", file.string()});
        return testing_support::sinovDb(dir, args);
    }
    std::vector<QStringList> users() const { return testing_support::tableText(file, u"users"); }

    TempDir dir;
    std::filesystem::path file = dir / "database.mdb";
};

TEST_F(ClassesCommand, AddsAndListsClasses) {
    EXPECT_EQ(classes({"list"}).out, "");
    for (const char* name : {"10-A", "7-A", "7-B"}) EXPECT_EQ(classes({"add", name}).status, 0);
    const ToolOutcome again = classes({"add", "7-a"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "\"7-A\" sinfi bor\n");
    EXPECT_EQ(classes({"list"}).out, "7-A\t0\n7-B\t0\n10-A\t0\n");
    const ToolOutcome none = classes({"list", "9-V"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "\"9-V\" degan sinf yo'q\n");
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"add"},
                                               {"import", "7-A"},
                                               {"list", "7-A", "--slips", "x.pdf"},
                                               {"passwords", "7-A"},
                                               {"rename", "7-A", "7-V"}})
        EXPECT_EQ(classes(wrong).status, 2) << wrong[0];
}

#if defined(SINOV_CLASSES_SLIPS) && !defined(_WIN32)
TEST_F(ClassesCommand, ImportsAListOfFortyWithItsSlips) {
    if (!haveTool("/usr/bin/python3 -c 'import openpyxl'", "python3-openpyxl") ||
        !haveTool("command -v pdftotext", "poppler-utils"))
        GTEST_SKIP() << "python3-openpyxl or pdftotext not installed";
    const auto xlsx = dir / "7-A.xlsx";
    const auto pdf = dir / "7-A slips.pdf";
    writeWorkbook(dir, xlsx, listRows(kClass));
    ASSERT_EQ(classes({"add", "7-A"}).status, 0);
    const std::vector<QStringList> before = users();

    // Without slips the passwords would be nowhere: refused before anything is stored.
    const ToolOutcome refused = classes({"import", "7-A", xlsx.string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("40 ta yangi hisob"), std::string::npos) << refused.err;
    EXPECT_EQ(users(), before);
    EXPECT_EQ(classes({"list"}).out, "7-A\t0\n");

    // "7-a" is the class there is.
    const ToolOutcome imported = classes({"import", "7-a", xlsx.string(), "--slips", pdf.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err,
              "\"7-A\" sinfi: 40 ta yangi hisob ochildi, 0 ta o'quvchining hisobi avvaldan bor "
              "edi\nLogin varaqalari: " +
                  pdf.string() + "\n");
    EXPECT_EQ(classes({"list"}).out, "7-A\t40\n");

    const std::vector<QStringList> after = users();
    ASSERT_EQ(after.size(), before.size() + kClass.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
    const QMap<QString, QString> slips = slipsOf(dir, pdf);
    EXPECT_EQ(slips.size(), 40);
    EXPECT_EQ(verified(after, slips), 40);

    // The listing: every student as "Familiya Ism", a tab, the login; the made logins.
    const QStringList listed = u(classes({"list", "7-A"}).out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(listed.size(), 40);
    EXPECT_EQ(listed.first(), u("Abdullayeva Madina\tmadina.abdullayeva"));
    QStringList made;
    for (std::size_t i = before.size(); i < after.size(); ++i)
        made << after[i][4] + u' ' + after[i][3] + u'\t' + after[i][1];
    for (const QString& line : made) EXPECT_TRUE(listed.contains(line)) << line.toStdString();
    for (const auto& [name, login] : kLogins)
        EXPECT_TRUE(listed.contains(u(name) + u'\t' + u(login))) << name;

    // Again: everyone is there, no account is made and no slip written.
    const ToolOutcome again = classes({"import", "7-A", xlsx.string()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(users(), after);

    // The file is sound, and mdbtools reads the classes' tables as the engine does.
    const ToolOutcome check = testing_support::sinovDb(dir, {"check", file.string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    if (!haveTool("command -v mdb-export", "mdbtools")) return;
    EXPECT_EQ(output("mdb-export '" + file.string() + "' sinov_classes"), "id,name\n1,\"7-A\"\n");
    QStringList members;
    for (const QStringList& row : testing_support::tableText(file, u"sinov_members"))
        members << row.join(u',');
    QStringList exported = u(output("mdb-export -H '" + file.string() + "' sinov_members"))
                               .split(u'\n', Qt::SkipEmptyParts);
    members.sort();
    exported.sort();
    EXPECT_EQ(exported, members);
    EXPECT_EQ(exported.size(), 40);
}

// A list's own faults (an empty first name, an empty last name, a row twice) and one the store
// finds (a login another student has) are named by their rows, and nothing is stored.
TEST_F(ClassesCommand, NamesFaultyRowsAndStoresNothing) {
    if (!haveTool("/usr/bin/python3 -c 'import openpyxl'", "python3-openpyxl"))
        GTEST_SKIP() << "python3-openpyxl not installed";
    std::vector<std::string> rows = listRows(kClass);
    // After the header, rows 2-11 are the first ten students.
    rows.insert(rows.begin() + 11, "Valiyev\t");
    rows.insert(rows.begin() + 22, "\tAziza");
    rows.push_back("Yusupov\tBobur");  // row 7 too
    ASSERT_EQ(rows.size(), 44u);
    const auto xlsx = dir / "faulty.xlsx";
    writeWorkbook(dir, xlsx, rows);
    const auto bytes = testing_support::readFile(file);
    const auto pdf = dir / "slips.pdf";

    const ToolOutcome r = classes({"import", "7-B", xlsx.string(), "--slips", pdf.string()});
    EXPECT_EQ(r.status, 1);
    const std::string at = xlsx.string() + ": ";
    EXPECT_EQ(r.err, at + "12-qator: ism bo'sh\n" + at + "23-qator: familiya bo'sh\n" + at +
                         "44-qator: bu o'quvchi 7-qatorda ham bor\n"
                         "Hech narsa saqlanmadi: ro'yxatda 3 ta xato bor\n");
    EXPECT_EQ(testing_support::readFile(file), bytes);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    const auto csv = dir / "taken.csv";
    const std::string taken = "Familiya,Ism,Login\nValiyev,Ali,\nQodirov,Bek,JASUR.karimov\n";
    testing_support::writeFile(csv, {taken.begin(), taken.end()});
    const std::vector<QStringList> before = users();
    const ToolOutcome t = classes({"import", "7-B", csv.string(), "--slips", pdf.string()});
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.err.find(csv.string() + ": 3-qator: \"JASUR.karimov\" logini boshqa o'quvchiniki"),
              std::string::npos)
        << t.err;
    EXPECT_EQ(users(), before);
    EXPECT_EQ(classes({"list"}).out, "");
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

// On a server: the list taken in and its passwords verified; then, with files limited to a few kB,
// the slips fail after the store's write, and both an import and new passwords are taken back.
TEST(ClassesCommandServer, TakesBackWhatTheSlipsCouldNotCarry) {
    REQUIRE_PG_CLUSTER();
    if (!haveTool("command -v pdftotext", "poppler-utils")) GTEST_SKIP() << "no pdftotext";
    TempDir dir;
    const testing_support::ServerDatabase server;
    {
        pg::Connection c(server.conninfo());
        pg::addOwnTables(c);
    }
    server.insert(u"users", {{{},
                              jet::fromUtf8("otkir.toshmatov"),
                              jet::fromUtf8("eski"),
                              jet::fromUtf8("Oʻtkir"),
                              jet::fromUtf8("Toshmatov"),
                              {}}});
    const std::string where = server.conninfo();
    const auto csv = dir / "5-B.csv";
    const std::string list = "Тошматов;Ўткир\nИванова;Елена\nQo'chqorov;G'ayrat\n";
    testing_support::writeFile(csv, {list.begin(), list.end()});
    const auto pdf = dir / "5-B.pdf";
    auto classes = [&](std::vector<std::string> args, bool limited = false) {
        args.insert(args.begin(), {"classes", where});
        if (!limited) return testing_support::sinovDb(dir, args);
        // A write past a few kB fails (EFBIG) instead of stopping the program.
        args.insert(args.begin(),
                    {"-c", "trap \"\" XFSZ; ulimit -f 4; exec \"$0\" \"$@\"", SINOV_DB});
        return testing_support::runTool("/bin/sh", dir, args);
    };

    const auto before = server.rows(u"users");
    const ToolOutcome failed =
        classes({"import", "5-B", csv.string(), "--slips", pdf.string()}, true);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("Hech narsa saqlanmadi"), std::string::npos) << failed.err;
    EXPECT_EQ(server.rows(u"users"), before);
    EXPECT_TRUE(server.rows(u"sinov_classes").empty());
    EXPECT_TRUE(server.rows(u"sinov_members").empty());
    EXPECT_FALSE(std::filesystem::exists(pdf));

    const ToolOutcome r = classes({"import", "5-B", csv.string(), "--slips", pdf.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(classes({"list", "5-b"}).out,
              "Qo'chqorov G'ayrat\tgayrat.qochqorov\n"
              "Иванова Елена\tyelena.ivanova\nТошматов Ўткир\totkir.toshmatov2\n");
    const auto stored = server.rows(u"users");
    EXPECT_EQ(verified(stored, slipsOf(dir, pdf)), 3);
    EXPECT_EQ(stored[0], before[0]);

    // New passwords: kept only once their slips are written.
    const auto renewed = dir / "new.pdf";
    const ToolOutcome unwritten =
        classes({"passwords", "5-B", "YELENA.ivanova", "--slips", renewed.string()}, true);
    EXPECT_EQ(unwritten.status, 1) << unwritten.err;
    EXPECT_NE(unwritten.err.find("Parollar o'zgarmadi"), std::string::npos) << unwritten.err;
    EXPECT_EQ(server.rows(u"users"), stored);
    const ToolOutcome p =
        classes({"passwords", "5-B", "yelena.ivanova", "--slips", renewed.string()});
    ASSERT_EQ(p.status, 0) << p.err;
    const QMap<QString, QString> slips = slipsOf(dir, renewed);
    ASSERT_EQ(slips.keys(), QStringList{u("yelena.ivanova")});
    const auto now = server.rows(u"users");
    EXPECT_EQ(verified(now, slips), 1);
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i][1] != u("yelena.ivanova")) {
            EXPECT_EQ(now[i], stored[i]);
        }
}
#endif

#ifndef SINOV_CLASSES_SLIPS
TEST_F(ClassesCommand, WithoutAPdfWriterMakesNoAccounts) {
    const auto csv = dir / "7-A.csv";
    const std::string list = "Familiya,Ism\nValiyev,Ali\n";
    testing_support::writeFile(csv, {list.begin(), list.end()});
    const auto before = users();
    const ToolOutcome r = classes({"import", "7-A", csv.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("PDF yozuvchisi yo'q"), std::string::npos) << r.err;
    EXPECT_EQ(users(), before);
    EXPECT_EQ(classes({"import", "7-A", csv.string(), "--slips", "x.pdf"}).status, 1);
}
#endif

}  // namespace
