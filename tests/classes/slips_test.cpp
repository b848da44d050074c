// Login slips read back by poppler (pdftotext, pdfinfo, pdffonts): every name, login and password
// as text on its page, the font built into the program, a name too long for its slip kept inside
// it; and a file that cannot be written named, with nothing left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "classes/slips.h"

namespace {

const QString kTitle = QStringLiteral("7-«Б» sinf");
// Too long for a slip at any legible size: cut short, and it must not reach the next slip.
const QString kEndlessName = QStringLiteral(
    "Muhammadaminxoʻjayev Abdurahmonbek Nuriddin oʻgʻli Samarqandiy Toshkentiy Fargʻoniy");

// Builds 30 slips: 9 names written out, then 3 surnames with 7 first names each. The first three
// must keep their places, because ANameTooLongIsCutShortInsideItsSlip expects them side by side in
// the first row.
std::vector<classes::Slip> classSlips() {
    QStringList names = {
        QStringLiteral("Тошматов Ўткир"),
        kEndlessName,
        QStringLiteral("Qo'chqorov G'ayrat"),
        QStringLiteral("Oʻrinboyeva Gʻulom"),
        QStringLiteral("Ҳасанова Қумри"),
        QStringLiteral("Ғафуров Шерзод"),
        QStringLiteral("Иванова Елена"),
        QStringLiteral("Щербаков Юрий"),
        // set smaller to fit, but whole
        QStringLiteral("Abdulhamidxoʻjayeva Mohinur-Oydin"),
    };
    for (const char* last : {"Karimov", "Rahimova", "Yusupov"})
        for (const char* first :
             {"Jasur", "Dilnoza", "Bobur", "Malika", "Sardor", "Nigora", "Otabek"})
            names << QString::fromUtf8(last) + ' ' + QString::fromUtf8(first);
    const QString alphabet =
        QStringLiteral("abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    // A fixed seed gives the same passwords on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    std::vector<classes::Slip> slips;
    for (int i = 0; i < names.size(); ++i) {
        // The index is padded to two digits: oquvchi00.sinf up to oquvchi29.sinf.
        classes::Slip slip{
            names[i], QStringLiteral("oquvchi%1.sinf").arg(i, 2, 10, QChar(u'0')), {}};
        for (int k = 0; k < 8; ++k) slip.password += alphabet[random.bounded(int(alphabet.size()))];
        slips.push_back(slip);
    }
    // Index 9 is the first generated name, Karimov Jasur, right after the nine written out.
    slips[9].login = QStringLiteral("abdurahmonbek.abdulhamidxojaye");  // the longest a login is
    return slips;
}

// Returns the program's standard output and waits for it without a time limit. A non-zero exit
// code fails the test but does not stop it, since a fatal assertion cannot be used in a function
// that returns a value.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One PDF of 30 slips for the whole suite.
struct Printed {
    // Members are initialised in the order declared: path needs dir, and the constructor body
    // needs path and slips. dir also has to live as long as the PDF is read, because its
    // destructor deletes the folder.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("slips.pdf"));
    std::vector<classes::Slip> slips = classSlips();
    std::string error;

    Printed() {
        // The exception is kept as text so that SetUp can report it in each test. If it left the
        // constructor, the static in SetUp would stay uninitialised and the PDF would be attempted
        // again for the next test.
        try {
            classes::writeSlips(path, kTitle, slips);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
};

class PrintedSlips : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " not installed (poppler-utils, scripts/setup)";
        // Built by the first test that gets this far, then shared. It comes after the search for
        // the tools, so no PDF is made when one of them is absent.
        static const Printed once;
        printed_ = &once;
        // A fatal failure in SetUp keeps the test body from running against a PDF that was not
        // written.
        ASSERT_EQ(printed_->error, "");
    }

    // pdftotext's text of each page, read with `options`.
    QStringList pages(const QStringList& options) const {
        QStringList pages =
            run(QStringLiteral("pdftotext"), options + QStringList{printed_->path, "-"})
                .split(QChar(u'\f'));
        // pdftotext ends each page with a form feed, so two pages split into three pieces, the
        // last one empty. Without this the page count would be one too many.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }

    const Printed* printed_ = nullptr;
};

TEST_F(PrintedSlips, EveryNameLoginAndPasswordIsTextOnItsPage) {
    constexpr int perPage = classes::kSlipColumns * classes::kSlipRows;
    const int total = static_cast<int>(printed_->slips.size());
    ASSERT_EQ(total, 30);
    // Read twice, in pdftotext's reading order and in its physical layout, since a string may be
    // whole in one and broken up in the other.
    for (const QStringList& options : {QStringList{}, QStringList{"-layout"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const QStringList text = pages(options);
        ASSERT_EQ(text.size(), 2);
        // The title stands once on each slip, so its count is the number of slips on the page: a
        // full first page and the remainder on the second.
        EXPECT_EQ(text[0].count(kTitle), perPage);
        EXPECT_EQ(text[1].count(kTitle), total - perPage);
        for (int i = 0; i < total; ++i) {
            const classes::Slip& slip = printed_->slips[i];
            const QString& page = text[i / perPage];
            // This name is cut short on its slip and cannot be found whole;
            // ANameTooLongIsCutShortInsideItsSlip checks it instead.
            if (slip.name != kEndlessName) {
                EXPECT_TRUE(page.contains(slip.name)) << i << " " << slip.name.toStdString();
            }
            EXPECT_TRUE(page.contains(slip.login)) << i << " " << slip.login.toStdString();
            EXPECT_TRUE(page.contains(slip.password)) << i << " " << slip.password.toStdString();
        }
        EXPECT_EQ(text[0].count(QStringLiteral("Login:")), perPage);
        EXPECT_EQ(text[1].count(QStringLiteral("Parol:")), total - perPage);
    }
}

TEST_F(PrintedSlips, TwoA4PagesTitledWithNoPasswordOutsideThem) {
    const QString info = run(QStringLiteral("pdfinfo"), {printed_->path});
    // Takes one value from pdfinfo's "name: value" lines; "Pages:" followed by spaces and 2 gives
    // "2". MultilineOption lets ^ and $ match at each line. A field that is absent gives an empty
    // string, which fails the comparisons below.
    auto field = [&](const QString& name) {
        return QRegularExpression("^" + name + ": +(.*)$", QRegularExpression::MultilineOption)
            .match(info)
            .captured(1);
    };
    EXPECT_EQ(field("Pages"), "2");
    EXPECT_EQ(field("Title"), kTitle);
    EXPECT_TRUE(field("Page size").endsWith("(A4)")) << info.toStdString();

    QFile file(printed_->path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The passwords can be read from the pages with pdftotext, but must appear neither in the
    // document's properties nor as plain characters in the file's bytes.
    for (const classes::Slip& slip : printed_->slips) {
        EXPECT_FALSE(info.contains(slip.password));
        EXPECT_FALSE(bytes.contains(slip.password.toLatin1())) << slip.password.toStdString();
    }
}

// A letter missing from the built-in font would come from another font, or from none.
TEST_F(PrintedSlips, AllTheTextIsInTheBuiltInFontEmbedded) {
    const QStringList lines =
        run(QStringLiteral("pdffonts"), {printed_->path}).split('\n', Qt::SkipEmptyParts);
    // Two heading lines plus at least two fonts. The loop below starts after the headings.
    ASSERT_GE(lines.size(), 4)
        << lines.join('\n').toStdString();  // a header, a rule, sans and mono
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
        // Guards the index counted from the end below.
        ASSERT_GE(columns.size(), 6) << line.toStdString();
        // contains, not equality, because the name of an embedded subset carries a prefix before
        // the font's own name.
        EXPECT_TRUE(columns[0].contains(QStringLiteral("DejaVu"))) << line.toStdString();
        // Counted from the end because the font type can be two words, such as "CID TrueType",
        // which shifts the columns from the left. The last five are emb, sub, uni and the two
        // numbers of the object ID.
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << line.toStdString();  // emb
    }
}

struct Word {
    double left, top, right, bottom;
    QString text;
};

// The words of the first page, where pdftotext -bbox puts them (points from the top left).
std::vector<Word> firstPageWords(const QString& xhtml) {
    std::vector<Word> words;
    QXmlStreamReader xml(xhtml);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QStringLiteral("page")) break;
        if (!xml.isStartElement() || xml.name() != QStringLiteral("word")) continue;
        const auto a = xml.attributes();
        // The attributes were copied into a first, because readElementText moves the reader on to
        // the end of the word element.
        words.push_back({a.value("xMin").toDouble(), a.value("yMin").toDouble(),
                         a.value("xMax").toDouble(), a.value("yMax").toDouble(),
                         xml.readElementText()});
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return words;
}

TEST_F(PrintedSlips, ANameTooLongIsCutShortInsideItsSlip) {
    const std::vector<Word> words = firstPageWords(
        run(QStringLiteral("pdftotext"), {"-bbox", "-f", "1", "-l", "1", printed_->path, "-"}));
    // The first slip's surname marks the height of the row to look at.
    const auto first = std::find_if(words.begin(), words.end(), [](const Word& w) {
        return w.text == QStringLiteral("Тошматов");
    });
    ASSERT_NE(first, words.end());
    // The first row's names: the words whose middle is within the first name's height.
    std::vector<Word> line;
    for (const Word& w : words) {
        // The middle is compared, not the edges, because a name set in smaller type has a
        // different top and bottom on the same row.
        const double middle = (w.top + w.bottom) / 2;
        if (middle > first->top && middle < first->bottom) line.push_back(w);
    }
    // pdftotext may list the words in another order than left to right, and the checks below go by
    // position.
    std::sort(line.begin(), line.end(),
              [](const Word& a, const Word& b) { return a.left < b.left; });
    QStringList texts;
    for (const Word& w : line) texts << w.text;
    SCOPED_TRACE(texts.join(' ').toStdString());
    // The checks take three words from the start and up to three from the end, so the row must
    // hold enough of them.
    ASSERT_GE(line.size(), 5u);
    EXPECT_EQ(texts.mid(0, 3).join(' '), QStringLiteral("Тошматов Ўткир Muhammadaminxoʻjayev"));
    // Third from the end, just before the two words of the next slip's name, is the last word kept
    // of the long name. It must end in an ellipsis.
    EXPECT_TRUE(texts[texts.size() - 3].endsWith(QChar(0x2026)));
    EXPECT_EQ(texts.mid(texts.size() - 2).join(' '), QStringLiteral("Qo'chqorov G'ayrat"));
    // Each word must end before the next begins. This also covers the step from the cut name to
    // Qo'chqorov, so an overrun into the next slip fails here.
    for (std::size_t i = 1; i < line.size(); ++i) EXPECT_LT(line[i - 1].right, line[i].left) << i;
}

TEST(SlipsFile, OneThatCannotBeWrittenIsNamedAndNothingIsLeft) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const std::vector<classes::Slip> slips = {
        {QStringLiteral("Тошматов Ўткир"), "utkir", "Kx7mPq2r"}};
    // Two ways to fail: the parent folder does not exist, or the path itself is a folder.
    for (const QString& path : {dir.filePath(QStringLiteral("no/such/folder/slips.pdf")),
                                dir.filePath(QStringLiteral("folder"))}) {
        SCOPED_TRACE(path.toStdString());
        try {
            classes::writeSlips(path, kTitle, slips);
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QDir::toNativeSeparators(path)))
                << e.what();
        }
        EXPECT_FALSE(QFileInfo(path).isFile());
        // Hidden entries are listed too, so a temporary file left beside the target would show up.
        // The check after it looks inside the folder that served as a target.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("folder")});
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());
    }
}

}  // namespace

// The suite has its own main because Qt needs a QGuiApplication to work with fonts, and it must
// exist before the tests run.
int main(int argc, char** argv) {
#ifndef Q_OS_WIN
    // Set before the application is constructed, which is when Qt picks its platform plugin.
    // Offscreen lets the tests run without a display, and a value already in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // GoogleTest goes first and removes its own flags from argc and argv, so Qt sees only the
    // rest.
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
