// The administration window's "Savollar banki" tab through its real widgets: a teacher's
// spreadsheet previewed and added to a new topic in one write, a file with faults refused with
// each fault's line and nothing written, a topic saved to a file, and pictures in and out.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTabBar>
#include <QTest>

#include "support/picture_files.h"
#include "admin/AdminUnit.h"
#include "admin/BankTab.h"
#include "admin_test_support.h"
#include "bank/bank_support.h"
#include "data/own_tables.h"
#include "exam/pictures.h"
#include "forms_fixture.h"
#include "student/MainUnit.h"

namespace {

using namespace forms_testing;
using admin_testing::Items;
using admin_testing::Tables;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A teacher's sheet as Excel keeps it: a header, strings shared, numbers as numbers.
QByteArray teachersSheet(int questions) {
    QString shared, sheet;
    int strings = 0;
    auto text = [&](const QString& cell, const QString& s) {
        shared += u("<si><t xml:space=\"preserve\">") + s.toHtmlEscaped() + u("</t></si>");
        return u("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(cell).arg(strings++);
    };
    auto number = [](const QString& cell, const char* v) {
        return u("<c r=\"%1\"><v>%2</v></c>").arg(cell, QLatin1String(v));
    };
    sheet += u("<row r=\"1\">") + text("A1", u("Savol")) + text("B1", "A") + text("C1", "B") +
             text("D1", "C") + text("E1", "D") + text("F1", u("To'g'ri javob")) + u("</row>");
    for (int i = 1; i <= questions; ++i) {
        const int r = i + 1;
        auto at = [&](char col) { return QString(QChar(col)) + QString::number(r); };
        QString row = u("<row r=\"%1\">").arg(r);
        if (i == 3) {
            row += text(at('A'), u("Ikki qatorli savol:\nnechta?")) + number(at('B'), "12.5") +
                   number(at('C'), "13") + number(at('D'), "14") + number(at('E'), "15") +
                   number(at('F'), "13");
        } else if (i % 2) {
            row += text(at('A'), u("%1-savol: O'zbekiston shahri qaysi?").arg(i)) +
                   text(at('B'), u("Toshkent")) + text(at('C'), u("Parij")) +
                   text(at('D'), u("Rim")) + text(at('E'), u("Berlin")) + text(at('F'), "A");
        } else {
            row += text(at('A'), u("%1-савол: Ўзбекистон шаҳри қайси?").arg(i)) +
                   text(at('B'), u("Лондон")) + text(at('C'), u("Самарқанд")) +
                   text(at('D'), u("Мадрид")) + text(at('E'), u("Вена")) +
                   text(at('F'), u("Самарқанд"));
        }
        sheet += row + u("</row>");
    }
    return bank_testing::workbook(sheet, shared);
}

class BankTabTest : public FormsTest {
protected:
    // A server has sinov's own tables (pictures among them) from its owner; the windows cannot
    // add them there. A file gains its pictures table with the first picture.
    void MakeDatabase(const std::filesystem::path& file) override {
        std::vector<jet::TableLayout> tables = sinov::applicationTables();
        if (OnServer())
            for (const auto& own : data::ownTableLayouts()) tables.push_back(own);
        jet::Database::create(file, tables);
    }
    void Fill(jet::Database& db) override {
        Insert(db, u"Tema", {{text("Matematika")}, {text("Tarix")}});
        Insert(db, u"Mytable",
               {{null, text("2+2?"), text("4"), text("5"), text("3"), text("22"), text("4"),
                 text("Matematika")},
                {null, text("3*3?"), text("6"), text("9"), text("33"), text("0"), text("9"),
                 text("Matematika")}});
    }
    void SetUp() override {
        FormsTest::SetUp();
        Admin->Show();
        QCoreApplication::processEvents();
        QTabBar* bar = Admin->TabControl1->tabBar();
        const int index = Admin->TabControl1->indexOf(Admin->BankItem);
        ASSERT_GE(index, 6);  // after the six designed tabs
        EXPECT_EQ(bar->tabText(index), u("Savollar banki"));
        Admin->TabControl1->setCurrentIndex(index);
        emit Admin->BankItem->Click();  // as a click on its header
        tab = Admin->BankTab;
        tab->ChooseOpenFile = [this] { return chosen; };
        tab->ChooseSaveFile = [this](const QString& suggested) {
            suggestedName = suggested;
            return chosen;
        };
    }
    QString Save(const char* name, const QByteArray& bytes) {
        const QString path = QString::fromStdString((Dir() / name).string());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QStringList ProblemLines() const {
        QStringList out;
        for (int i = 0; i < tab->Problems->count(); ++i) out << tab->Problems->item(i)->text();
        return out;
    }
    TBankTab* tab = nullptr;
    QString chosen, suggestedName;
};

TEST_F(BankTabTest, ATeachersSpreadsheetIsPreviewedAndAddedToANewTopicInOneWrite) {
    EXPECT_EQ(Items(tab->TopicBox), (QStringList{"Matematika", "Tarix"}));
    tab->TopicBox->setEditText(u("Geografiya"));
    chosen = Save("geografiya.xlsx", teachersSheet(40));
    QTest::mouseClick(tab->OpenButton, Qt::LeftButton);

    EXPECT_EQ(tab->FileLabel->text(), u("geografiya.xlsx"));
    ASSERT_EQ(tab->Preview->rowCount(), 40);
    EXPECT_EQ(tab->Preview->item(2, 0)->text(), u("4"));  // the sheet's row
    EXPECT_EQ(tab->Preview->item(2, 2)->text(), u("12.5"));
    EXPECT_EQ(ProblemLines(),
              QStringList{u("40 ta savol, xato yo'q: \"Qo'shish\" ularning hammasini mavzuga "
                            "qo'shadi")});
    ASSERT_TRUE(tab->AddButton->isEnabled());
    const auto questionsBefore = Rows(u"Mytable").size();

    QTest::mouseClick(tab->AddButton, Qt::LeftButton);
    EXPECT_EQ(Boxes().messages,
              QStringList{u("Yangi \"Geografiya\" mavzusi va uning 40 ta savoli qo'shildi")});
    Boxes().messages.clear();
    EXPECT_EQ(Rows(u"Tema").back(), QStringList{u("Geografiya")});
    const auto questions = Rows(u"Mytable");
    ASSERT_EQ(questions.size(), questionsBefore + 40);
    EXPECT_EQ(questions[questionsBefore + 2],
              (QStringList{questions[questionsBefore + 2][0], u("Ikki qatorli savol:\r\nnechta?"),
                           "12.5", "13", "14", "15", "13", u("Geografiya")}));
    EXPECT_EQ(questions[questionsBefore + 1].mid(1),
              (QStringList{u("2-савол: Ўзбекистон шаҳри қайси?"), u("Лондон"), u("Самарқанд"),
                           u("Мадрид"), u("Вена"), u("Самарқанд"), u("Geografiya")}));
    // The tab is cleared for the next file; the new topic is offered.
    EXPECT_EQ(tab->Preview->rowCount(), 0);
    EXPECT_FALSE(tab->AddButton->isEnabled());
    EXPECT_EQ(Items(tab->TopicBox), (QStringList{"Matematika", "Tarix", "Geografiya"}));

    // The same file again into that topic: every question is already there, nothing added.
    QTest::mouseClick(tab->OpenButton, Qt::LeftButton);
    EXPECT_EQ(ProblemLines().first(),
              u("40 ta xato: ular tuzatilmaguncha hech narsa qo'shilmaydi"));
    EXPECT_EQ(ProblemLines()[1], u("2-qator: bu savol mavzuda allaqachon bor"));
    EXPECT_FALSE(tab->AddButton->isEnabled());
}

TEST_F(BankTabTest, AFileWithThreeFaultsIsRefusedWithTheirLinesAndNothingIsWritten) {
    tab->TopicBox->setEditText(u("matematika"));  // the existing topic, in other letters
    chosen = Save("xato.csv",
                  "Savol;A;B;C;D;Javob\n"
                  "Yangi savol;1;2;3;4;A\n"
                  "2+2?;4;5;3;22;A\n"
                  "Bo'sh variant;1;;3;4;A\n"
                  "Yaxshi savol;1;2;3;4;A\n"
                  "Javobsiz;1;2;3;4;E\n");
    const Tables before{Rows(u"Tema"), Rows(u"Mytable"), Rows(u"users"), Rows(u"records")};
    QTest::mouseClick(tab->OpenButton, Qt::LeftButton);
    EXPECT_EQ(
        ProblemLines(),
        (QStringList{u("3 ta xato: ular tuzatilmaguncha hech narsa qo'shilmaydi"),
                     u("3-qator: bu savol mavzuda allaqachon bor"), u("4-qator: B variant bo'sh"),
                     u("6-qator: to'g'ri javob \"E\" variantlarning birortasi ham emas")}));
    EXPECT_EQ(tab->Preview->rowCount(), 5);
    EXPECT_FALSE(tab->AddButton->isEnabled());
    // Even asked directly, the tab writes nothing while a problem stands.
    tab->AddButtonClick();
    EXPECT_EQ(Boxes().messages,
              QStringList{u("Faylda xatolar bor, hech narsa qo'shilmadi: ro'yxatdagi xatolarni "
                            "tuzating va faylni qaytadan tanlang")});
    Boxes().messages.clear();
    EXPECT_EQ((Tables{Rows(u"Tema"), Rows(u"Mytable"), Rows(u"users"), Rows(u"records")}), before);

    // Another topic: the question 2+2? is new there, two faults remain.
    tab->TopicBox->setEditText(u("Tarix"));
    EXPECT_EQ(ProblemLines().first(), u("2 ta xato: ular tuzatilmaguncha hech narsa qo'shilmaydi"));
}

TEST_F(BankTabTest, OtherKindsShowGreyedWithTheirReasonAndTheRestIsAdded) {
    tab->TopicBox->setEditText(u("Tarix"));
    chosen = Save("moodle.xml",
                  "<?xml version=\"1.0\"?>\n<quiz>\n"
                  "<question type=\"multichoice\"><questiontext><text>Birinchi?</text>"
                  "</questiontext><answer fraction=\"100\"><text>a</text></answer><answer "
                  "fraction=\"0\"><text>b</text></answer><answer fraction=\"0\"><text>c</text>"
                  "</answer><answer fraction=\"0\"><text>d</text></answer></question>\n"
                  "<question type=\"truefalse\"><questiontext><text>Rostmi?</text>"
                  "</questiontext></question>\n"
                  "<question type=\"multichoice\"><questiontext><text>Ikkinchi?</text>"
                  "</questiontext><answer fraction=\"0\"><text>a</text></answer><answer "
                  "fraction=\"100\"><text>b</text></answer><answer fraction=\"0\"><text>c</text>"
                  "</answer><answer fraction=\"0\"><text>d</text></answer></question>\n</quiz>\n");
    QTest::mouseClick(tab->OpenButton, Qt::LeftButton);
    ASSERT_EQ(tab->Preview->rowCount(), 3);
    EXPECT_EQ(tab->Preview->item(1, 0)->text(), u("4"));
    EXPECT_EQ(tab->Preview->item(1, 1)->text(), u("Rostmi?"));
    EXPECT_EQ(tab->Preview->item(1, 2)->text(),
              u("o'tkazib yuboriladi: to'g'ri/noto'g'ri savol, to'rt variantli emas"));
    EXPECT_EQ(tab->Preview->columnSpan(1, 2), 5);
    EXPECT_NE(tab->Preview->item(1, 1)->foreground(), tab->Preview->item(0, 1)->foreground());
    EXPECT_EQ(ProblemLines(),
              (QStringList{u("2 ta savol, xato yo'q: \"Qo'shish\" ularning hammasini mavzuga "
                             "qo'shadi"),
                           u("1 ta savol o'tkazib yuborildi: to'rt variantli emas"),
                           u("Eslatma: 4-qator: to'g'ri/noto'g'ri savol: to'rt variantli emas, "
                             "o'tkazib yuborildi")}));
    ASSERT_TRUE(tab->AddButton->isEnabled());
    QTest::mouseClick(tab->AddButton, Qt::LeftButton);
    EXPECT_EQ(Boxes().messages, QStringList{u("\"Tarix\" mavzusiga 2 ta savol qo'shildi")});
    Boxes().messages.clear();
    EXPECT_EQ(Rows(u"Mytable").size(), 4u);
}

TEST_F(BankTabTest, ATopicIsSavedInTheChosenFormatAndReadsBackTheSame) {
    tab->TopicBox->setCurrentIndex(0);  // Matematika
    tab->FormatBox->setCurrentIndex(tab->FormatBox->findData(QStringLiteral("gift")));
    chosen = QString::fromStdString((Dir() / "matematika.gift").string());
    QTest::mouseClick(tab->SaveButton, Qt::LeftButton);
    EXPECT_EQ(suggestedName, u("Matematika.gift"));
    EXPECT_EQ(Boxes().messages, QStringList{u("2 ta savol matematika.gift fayliga saqlandi")});
    Boxes().messages.clear();
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const bank::ReadResult r = bank::read(f.readAll(), chosen);
    EXPECT_EQ(bank_testing::rows(bank::check(r.entries, {}, {}).questions),
              (std::vector<QStringList>{{"2+2?", "4", "5", "3", "22", "A"},
                                        {"3*3?", "6", "9", "33", "0", "B"}}));
}

// A Moodle export with a picture in a question and an option that is a picture alone comes in
// through the tab with both; saved again as Moodle XML, the same bytes go out.
TEST_F(BankTabTest, PicturesComeInAndGoOutWithTheirQuestions) {
    const QByteArray png = testing_support::pictureFile("PNG", {30, 20}, qRgb(10, 160, 60));
    ASSERT_FALSE(png.isEmpty());
    const QString base64 = QString::fromLatin1(png.toBase64());
    tab->TopicBox->setEditText(u("Biologiya"));
    chosen = Save("biologiya.xml",
                  u("<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"multichoice\">\n"
                    "<questiontext format=\"html\"><text>Hujayra &lt;img "
                    "src=\"@@PLUGINFILE@@/h.png\"&gt;</text>\n"
                    "<file name=\"h.png\" path=\"/\" encoding=\"base64\">%1</file>"
                    "</questiontext>\n"
                    "<answer fraction=\"0\"><text>Yadro</text></answer>\n"
                    "<answer fraction=\"100\" format=\"html\"><text>&lt;img "
                    "src=\"data:image/png;base64,%1\"&gt;</text></answer>\n"
                    "<answer fraction=\"0\"><text>Qobiq</text></answer>\n"
                    "<answer fraction=\"0\"><text>Vakuola</text></answer>\n"
                    "</question>\n</quiz>\n")
                      .arg(base64)
                      .toUtf8());
    QTest::mouseClick(tab->OpenButton, Qt::LeftButton);
    ASSERT_TRUE(tab->AddButton->isEnabled()) << ProblemLines().join(u'\n').toStdString();
    QTest::mouseClick(tab->AddButton, Qt::LeftButton);
    EXPECT_EQ(Boxes().messages,
              QStringList{u("Yangi \"Biologiya\" mavzusi va uning 1 ta savoli qo'shildi")});
    Boxes().messages.clear();
    const auto rows = Rows(u"Mytable");
    ASSERT_EQ(rows.back().mid(1), (QStringList{u("Hujayra"), u("Yadro"), u("[rasm B]"),
                                               u("Qobiq"), u("Vakuola"), u("[rasm B]"),
                                               u("Biologiya")}));
    const QList<exam::Picture> stored = exam::readPictures(Main->Connection, rows.back()[0].toInt());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].part, u("question"));
    EXPECT_EQ(stored[1].part, u("b"));
    for (const exam::Picture& p : stored) EXPECT_EQ(p.bytes, png) << p.part.toStdString();

    tab->TopicBox->setCurrentIndex(tab->TopicBox->findText(u("Biologiya")));
    tab->FormatBox->setCurrentIndex(tab->FormatBox->findData(QStringLiteral("xml")));
    chosen = QString::fromStdString((Dir() / "qaytib.xml").string());
    QTest::mouseClick(tab->SaveButton, Qt::LeftButton);
    Boxes().messages.clear();
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const bank::Checked back = bank::check(bank::read(f.readAll(), chosen).entries, {}, {});
    ASSERT_EQ(back.questions.size(), 1u);
    ASSERT_TRUE(back.questions[0].picture && back.questions[0].optionPictures[1]);
    EXPECT_EQ(back.questions[0].picture->bytes, png);
    EXPECT_EQ(back.questions[0].optionPictures[1]->bytes, png);
}

}  // namespace
