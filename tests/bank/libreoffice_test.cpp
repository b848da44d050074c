// LibreOffice, the spreadsheet program of most Linux classrooms, as the other side: an .xlsx we
// write opens there with the same cells, and one it writes imports the same questions as the
// CSV it was made from. Headless, with a profile folder of the test's own.
#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>

#include "bank_support.h"

// gtest finds PrintTo through the namespace of the argument's type, and QString is a global type,
// so this overload stands outside the anonymous namespace below. It shapes failure messages and
// takes no part in comparisons.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// The list is joined with " | ", so an element that itself holds this separator looks like two in
// a failure message.
[[maybe_unused]] static void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
#include "support/fixtures.h"

namespace {

using bank_testing::rows;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Tries both names in the search path, soffice first. An empty string means neither was found, and
// SetUp tests for that.
QString soffice() {
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty()) return path;
    }
    return {};
}

// gtest builds a new fixture object for each test, so each has its own folder and its own
// LibreOffice profile inside it.
class LibreOffice : public ::testing::Test {
protected:
    void SetUp() override {
        program = soffice();
        if (program.isEmpty()) {
            // With CI set to any value, a missing program is a failure, so the build cannot pass
            // without running these tests; elsewhere it is a skip. Either macro leaves SetUp, and
            // gtest then does not run the test body.
            if (std::getenv("CI")) FAIL() << "soffice not found (Debian: libreoffice-calc-nogui)";
            GTEST_SKIP() << "soffice not found (Debian: libreoffice-calc-nogui); skipped";
        }
    }

    QString path(const QString& name) const {
        return QString::fromStdString((dir.path() / name.toStdString()).string());
    }

    // Converts `file` with LibreOffice's filter `to`, reading it with `inFilter` when given;
    // the result lands beside it.
    void convert(const QString& file, const QString& to, const QString& inFilter = {}) {
        QStringList args{u("-env:UserInstallation=file://") + path(QStringLiteral("profile")),
                         QStringLiteral("--headless"), QStringLiteral("--norestore")};
        if (!inFilter.isEmpty()) args << QStringLiteral("--infilter=") + inFilter;
        args << QStringLiteral("--convert-to") << to << QStringLiteral("--outdir")
             << QString::fromStdString(dir.path().string()) << file;
        QProcess p;
        // The arguments go as a list with no shell between, so a filter name with spaces or
        // brackets stays one argument.
        p.start(program, args);
        // The limit is three minutes, in milliseconds. The wait also returns false when the
        // program could not start. An ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(p.waitForFinished(180000)) << "soffice did not finish";
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QByteArray bytes(const QString& file) {
        // EXPECT is used because ASSERT needs a function returning void; a file that cannot be
        // opened is reported and yields an empty array.
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }

    void save(const QString& file, const QByteArray& data) {
        // The file object closes at the end of this function, which flushes the data before
        // LibreOffice is started on it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QString program;
    testing_support::TempDir dir;
};

TEST_F(LibreOffice, OpensOurSpreadsheetWithTheSameCells) {
    // The first question has a line break, a semicolon and quotes to strain CSV quoting, and
    // options that look like numbers. Answers count from zero: 1 means "2.5" here.
    std::vector<bank::Question> questions = {
        {u("Ikki qatorli\r\nsavol; \"qo'shtirnoq\" bilan"),
         {u("1"), u("2.5"), u("uch"), u("to'rt")},
         1,
         0},
        {u("Ўзбекистон пойтахти?"), {u("Тошкент"), u("Самарқанд"), u("Бухоро"), u("Хива")}, 0, 0},
    };
    const QString xlsx = path(QStringLiteral("savollar.xlsx"));
    save(xlsx, bank::write(questions, bank::Format::Xlsx, u("Mavzu")));
    // CSV out of LibreOffice: comma, double quotes, UTF-8.
    convert(xlsx, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"));
    const QByteArray csv = bytes(path(QStringLiteral("savollar.csv")));
    // Checked on the raw bytes, so a byte order mark or another separator would fail here, before
    // the bank's reader could smooth it over.
    EXPECT_TRUE(csv.startsWith("Savol,A,B,C,D,Javob")) << csv.left(40).toStdString();
    const bank::ReadResult back = bank::read(csv, QStringLiteral("savollar.csv"));
    // LibreOffice ends a cell's lines with LF; the bank keeps them as CR LF either way.
    EXPECT_EQ(rows(bank::check(back.entries, {}, {}).questions), rows(questions));
}

TEST_F(LibreOffice, ASpreadsheetItWritesFromACsvImportsTheSameQuestionsAsTheCsv) {
    // The three rows name the answer in three ways: a Latin letter, a Cyrillic letter and the full
    // text of an option.
    const QByteArray csv =
        "Savol,A,B,C,D,Javob\n"
        "\"Ko'p qatorli\nsavol\",42,3.5,0.125,-7,B\n"
        "Ўзбекча савол?,бир,икки,уч,тўрт,Д\n"
        "Javob matn bilan,Toshkent,Samarqand,Buxoro,Xiva,Xiva\n";
    const QString file = path(QStringLiteral("manba.csv"));
    save(file, csv);
    convert(file, QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("CSV:44,34,76,1"));
    // The name "x" has no extension, so the xlsx format asserted below has to be recognised from
    // the bytes.
    const bank::ReadResult fromSheet = bank::read(bytes(path(QStringLiteral("manba.xlsx"))), "x");
    const bank::ReadResult fromCsv = bank::read(csv, QStringLiteral("manba.csv"));
    ASSERT_EQ(fromSheet.format, bank::Format::Xlsx);
    // The loop indexes both lists with one counter, so the sizes must match before it starts.
    ASSERT_EQ(fromSheet.entries.size(), fromCsv.entries.size());
    for (std::size_t i = 0; i < fromCsv.entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fromSheet.entries[i].text, fromCsv.entries[i].text);
        EXPECT_EQ(fromSheet.entries[i].options, fromCsv.entries[i].options);
        EXPECT_EQ(fromSheet.entries[i].answer, fromCsv.entries[i].answer);
    }
    // Agreement alone could hide the same mistake on both sides, so the numbers are also compared
    // with fixed texts: 0.125 keeps its digits and its point after being a cell.
    EXPECT_EQ(fromSheet.entries[0].options, (QStringList{u("42"), u("3.5"), u("0.125"), u("-7")}));
}

}  // namespace
