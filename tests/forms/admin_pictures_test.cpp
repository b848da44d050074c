// The pictures of the administration window's question tabs: chosen from a file or pasted
// beside the question's text and each option, an option that is a picture alone, and a
// question written, changed and deleted with its pictures in one write.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <vector>

#include "support/picture_files.h"
#include "admin/AdminUnit.h"
#include "admin_test_support.h"
#include "data/own_tables.h"
#include "exam/pictures.h"
#include "forms_fixture.h"
#include "pictures/picture.h"
#include "student/MainUnit.h"

namespace {

using namespace forms_testing;
using namespace admin_testing;

QByteArray Png(QSize size, QColor colour) {
    return testing_support::pictureFile("PNG", size, colour);
}

exam::Picture PictureOf(const QString& part, QSize size, QColor colour) {
    return {part, QStringLiteral("png"), size.width(), size.height(), Png(size, colour)};
}

// A stored picture in brief: "part format WxH colour", the colour of its first pixel.
QString Brief(const exam::Picture& p) {
    const QImage image = pictures::decode(p.bytes);
    return QStringLiteral("%1 %2 %3x%4 %5")
        .arg(p.part, p.format)
        .arg(p.width)
        .arg(p.height)
        .arg(image.isNull() ? QStringLiteral("unreadable") : image.pixelColor(0, 0).name());
}

// Tarix's two questions (ids 1 and 2), Fizika's (3), and Kimyo's (4) under two topics of that
// name. The file has sinov's own tables on a server, where the windows cannot add them; on the
// file the first picture stored adds its table.
class AdminPictures : public FormsTest {
protected:
    void MakeDatabase(const std::filesystem::path& file) override {
        std::vector<jet::TableLayout> tables = sinov::applicationTables();
        if (OnServer())
            for (const auto& own : data::ownTableLayouts()) tables.push_back(own);
        jet::Database::create(file, tables);
    }
    void Fill(jet::Database& db) override {
        Insert(db, u"Tema", {{text("Tarix")}, {text("Fizika")}, {text("Kimyo")}, {text("Kimyo")}});
        Insert(db, u"Mytable",
               {{null, text("Sana?"), text("1991"), text("1992"), text("1993"), text("1994"),
                 text("1991"), text("Tarix")},
                {null, text("Shahar?"), text("[rasm A]"), text("Toshkent"), text("Samarqand"),
                 text("Buxoro"), text("[rasm A]"), text("Tarix")},
                {null, text("Kuch?"), text("N"), text("J"), text("W"), text("Pa"), text("N"),
                 text("Fizika")},
                {null, text("Modda?"), text("suv"), text("tuz"), text("qum"), text("yog'"),
                 text("suv"), text("Kimyo")}});
    }

    TQuestionTabs& Q() const { return *Admin->Questions; }
    TADOConnection* Connection() const { return Main->Connection; }

    // Every stored picture of question `id`, in brief.
    QStringList Stored(qint32 id) const {
        QStringList out;
        for (const exam::Picture& p : exam::readPictures(Connection(), id)) out << Brief(p);
        return out;
    }
    // The picture a slot holds, in brief; "" for none.
    static QString Held(const TPictureSlot* slot) {
        return slot->Picture() ? Brief(*slot->Picture()) : QString();
    }
    std::vector<QStringList> Questions() const { return Rows(u"Mytable"); }

    QString WriteFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QString::fromStdString((Dir() / name.toStdString()).string());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // "Rasm…" of `slot`, the dialog answering `path` ("" as if cancelled).
    void ChooseFile(TPictureSlot* slot, const QString& path) {
        Q().ChoosePictureFile = [path] { return path; };
        slot->Choose->click();
    }
    static void PasteImage(QWidget* box, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QGuiApplication::clipboard()->setImage(image);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

    // Tab 4 filled as the administrator fills it: topic, text and the four options typed.
    void FillAddTab(const QString& topic, const QString& question, const QStringList& options) {
        Q().TabItem4Click();
        Q().TemaBox->setCurrentIndex(Q().TemaBox->findText(topic));
        Q().question->setPlainText(question);
        QLineEdit* boxes[] = {Q().A, Q().B, Q().C, Q().D};
        for (int i = 0; i < 4; ++i) Type(boxes[i], options[i]);
    }
    void PickAnswer(TClickComboBox* list, const QString& text) {
        emit list->Click();  // as the list opens
        list->setCurrentIndex(list->findText(text));
        ASSERT_GE(list->currentIndex(), 0) << text.toStdString();
    }
    // Tab 5: the topic chosen, then the question with that id, which loads it.
    void Load(const QString& topic, int id) {
        Q().TabItem5Click();
        Q().ComboBox5->setCurrentIndex(Q().ComboBox5->findText(topic));
        Q().ComboBox3->setCurrentIndex(Q().ComboBox3->findData(id));
    }
    QString TakeError() {
        EXPECT_EQ(Boxes().errors.size(), 1);
        const QString error = Boxes().errors.value(0);
        Boxes().errors.clear();
        return error;
    }
    void ExpectMessage(const QString& text) {
        EXPECT_EQ(Boxes().messages, QStringList{text});
        Boxes().messages.clear();
    }
};

TEST_F(AdminPictures, AQuestionIsAddedWithAChosenAndAPastedPicture) {
    const QByteArray file = Png({40, 30}, Qt::red);
    Admin->Show();  // the previews get their sizes
    QCoreApplication::processEvents();
    FillAddTab("Fizika", "Qaysi rang?", {"qizil", "yashil", "ko'k", "sariq"});
    ChooseFile(Q().Pictures[0], WriteFile("savol.png", file));
    PasteImage(Q().C, {20, 20}, Qt::blue);
    // Text on the clipboard pastes as text, also when a picture of it comes along (as a word
    // processor copies).
    auto* both = new QMimeData;
    both->setText(QStringLiteral(" rang"));
    both->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(both);
    QTest::keyClick(Q().D, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(Q().D, Qt::Key_Return);
    EXPECT_FALSE(Q().Pictures[4]->Picture());
    EXPECT_EQ(Q().C->text(), QStringLiteral("ko'k"));
    EXPECT_EQ(Q().D->text(), QStringLiteral("sariq rang"));
    EXPECT_EQ(Held(Q().Pictures[0]), QStringLiteral("question png 40x30 #ff0000"));
    EXPECT_EQ(Held(Q().Pictures[3]), QStringLiteral("c png 20x20 #0000ff"));
    for (int i : {0, 3}) {
        SCOPED_TRACE(i);
        const TPictureSlot* slot = Q().Pictures[std::size_t(i)];
        EXPECT_FALSE(slot->Preview->pixmap().isNull());
        EXPECT_LE(slot->Preview->pixmap().deviceIndependentSize().width(), slot->Preview->width());
        EXPECT_LE(slot->Preview->pixmap().deviceIndependentSize().height(),
                  slot->Preview->height());
        EXPECT_TRUE(slot->Remove->isEnabled());
    }
    PickAnswer(Q().Answer, "ko'k");
    Q().Add->click();
    ExpectMessage("Malumot qo'shildi");

    const QStringList added = Questions().back();
    EXPECT_EQ(added.mid(1), (QStringList{"Qaysi rang?", "qizil", "yashil", "ko'k", "sariq rang",
                                         "ko'k", "Fizika"}));
    const qint32 id = added[0].toInt();
    EXPECT_EQ(Stored(id), (QStringList{"question png 40x30 #ff0000", "c png 20x20 #0000ff"}));
    EXPECT_EQ(exam::readPictures(Connection(), id)[0].bytes, file) << "a small file is kept as is";
    // The tab is emptied for the next question, pictures too.
    for (const TPictureSlot* slot : Q().Pictures) {
        EXPECT_FALSE(slot->Picture());
        EXPECT_TRUE(slot->Preview->pixmap().isNull());
        EXPECT_FALSE(slot->Remove->isEnabled());
    }
}

TEST_F(AdminPictures, AnOptionThatIsAPictureAloneIsStoredAsItsMarkerAndCanBeTheAnswer) {
    FillAddTab("Tarix", "Qaysi bayroq?", {"Fransiya", "", "Italiya", "Ispaniya"});
    EXPECT_EQ(Items(Q().Answer), (QStringList{"Fransiya", "", "Italiya", "Ispaniya"}));
    ChooseFile(Q().Pictures[2], WriteFile("bayroq.png", Png({30, 20}, Qt::green)));
    EXPECT_EQ(Items(Q().Answer), (QStringList{"Fransiya", "[rasm B]", "Italiya", "Ispaniya"}));
    PickAnswer(Q().Answer, "[rasm B]");

    // Its marker typed into another option would make two options one: refused.
    Type(Q().D, "[rasm B]");
    PickAnswer(Q().Answer, "Italiya");
    const std::vector<QStringList> before = Questions();
    Q().Add->click();
    const QString error = TakeError();
    EXPECT_TRUE(error.contains("[rasm B]") && error.startsWith("D ")) << error.toStdString();
    EXPECT_EQ(Questions(), before);

    Type(Q().D, "Ispaniya");
    PickAnswer(Q().Answer, "[rasm B]");
    Q().Add->click();
    ExpectMessage("Malumot qo'shildi");
    const QStringList added = Questions().back();
    EXPECT_EQ(added.mid(1), (QStringList{"Qaysi bayroq?", "Fransiya", "[rasm B]", "Italiya",
                                         "Ispaniya", "[rasm B]", "Tarix"}));
    EXPECT_EQ(Stored(added[0].toInt()), QStringList{"b png 30x20 #00ff00"});

    // Without its picture the option is empty, and nothing is added.
    FillAddTab("Tarix", "Yana?", {"a", "", "c", "d"});
    ChooseFile(Q().Pictures[2], WriteFile("bayroq.png", Png({30, 20}, Qt::green)));
    PickAnswer(Q().Answer, "[rasm B]");
    Q().Pictures[2]->Remove->click();
    EXPECT_EQ(Items(Q().Answer), (QStringList{"a", "", "c", "d"}));
    EXPECT_EQ(Q().Answer->currentIndex(), -1);
    const std::vector<QStringList> now = Questions();
    Q().Answer->setCurrentIndex(0);
    Q().Add->click();
    EXPECT_EQ(Questions(), now);
}

TEST_F(AdminPictures, ARefusedPictureIsReportedAndNothingIsStored) {
    const QByteArray png = Png({64, 64}, Qt::red);
    const auto file = [this](const QString& name, const QByteArray& bytes) {
        return [=, this] { ChooseFile(Q().Pictures[2], WriteFile(name, bytes)); };
    };
    const struct {
        const char* name;
        std::function<void()> act;
        QString source, says;  // what the error names, and what it says of it
    } cases[] = {
        {"not a picture", file("matn.png", "salom, bu matn"), "matn.png", "rasm emas"},
        {"cut short", file("yarim.png", png.left(png.size() / 2)), "yarim.png", "buzilgan"},
        {"empty", file("bosh.png", {}), "bosh.png", "bo'sh"},
        {"missing",
         [this] {
             ChooseFile(Q().Pictures[2], QString::fromStdString((Dir() / "yoq.png").string()));
         },
         "yoq.png", "ochib bo'lmadi"},
        {"a device without end", [this] { ChooseFile(Q().Pictures[2], "/dev/zero"); }, "zero",
         "juda katta"},
        {"pasted, too large",
         [this] {
             PasteImage(Q().B, {10001, 1}, Qt::red);
         },
         "Buferdagi rasm", "juda katta"},
    };
    FillAddTab("Tarix", "Rasmli savol?", {"a", "", "c", "d"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        const QString error = TakeError();
        EXPECT_TRUE(error.startsWith(c.source + ": ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        EXPECT_FALSE(Q().Pictures[2]->Picture());
        EXPECT_FALSE(Q().Pictures[2]->Remove->isEnabled());
        EXPECT_EQ(Q().B->text(), QString());
    }
    // Cancelling the dialog changes nothing either.
    ChooseFile(Q().Pictures[2], QString());
    EXPECT_EQ(Boxes().errors, QStringList{});

    // B is left without text or picture: the question is not added.
    EXPECT_EQ(Items(Q().Answer), (QStringList{"a", "", "c", "d"}));
    const std::vector<QStringList> before = Questions();
    Q().Answer->setCurrentIndex(0);
    Q().Add->click();
    EXPECT_EQ(Questions(), before);
    if (!OnServer()) {
        EXPECT_FALSE(Connection()->HasTable("sinov_pictures")) << "the file is as it was";
    }
}

TEST_F(AdminPictures, TheChangeTabLoadsReplacesAndRemovesAQuestionsPictures) {
    // Question 2: its text has a picture, and option A is a picture alone. Its C has bytes no
    // reader decodes, which are kept untouched.
    const QByteArray damaged = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x');
    exam::savePicture(Connection(), 2, PictureOf("question", {50, 40}, Qt::yellow));
    exam::savePicture(Connection(), 2, PictureOf("a", {16, 16}, Qt::cyan));
    exam::savePicture(Connection(), 2, {"c", "png", 10, 10, damaged});

    Load("Tarix", 2);
    EXPECT_EQ(Held(Q().EditPictures[0]), "question png 50x40 #ffff00");
    EXPECT_EQ(Held(Q().EditPictures[1]), "a png 16x16 #00ffff");
    EXPECT_EQ(Held(Q().EditPictures[3]), "c png 10x10 unreadable");
    EXPECT_EQ(Q().EditPictures[3]->Preview->text(), pictures::unreadableText());
    EXPECT_EQ(Q().AEdit->text(), QString()) << "a picture alone shows no text";
    EXPECT_EQ(Items(Q().answerEdit), (QStringList{"[rasm A]", "Toshkent", "Samarqand", "Buxoro"}));

    // Another question, without pictures, shows none.
    Load("Tarix", 1);
    for (const TPictureSlot* slot : Q().EditPictures) EXPECT_FALSE(slot->Picture());
    EXPECT_EQ(Q().AEdit->text(), QStringLiteral("1991"));

    Load("Tarix", 2);
    PasteImage(Q().QuestionEdit, {24, 24}, Qt::magenta);
    EXPECT_EQ(Q().QuestionEdit->toPlainText(), QStringLiteral("Shahar?"));
    Q().EditPictures[1]->Remove->click();
    Type(Q().AEdit, "Andijon");
    ChooseFile(Q().EditPictures[4], WriteFile("yangi.png", Png({12, 8}, Qt::black)));
    PickAnswer(Q().answerEdit, "Andijon");
    Q().EditButton->click();
    ExpectMessage("Malumot o'zgartirildi!");

    EXPECT_EQ(Questions()[1], (QStringList{"2", "Shahar?", "Andijon", "Toshkent", "Samarqand",
                                           "Buxoro", "Andijon", "Tarix"}));
    EXPECT_EQ(Stored(2), (QStringList{"question png 24x24 #ff00ff", "c png 10x10 unreadable",
                                      "d png 12x8 #000000"}));
    EXPECT_EQ(exam::readPictures(Connection(), 2)[1].bytes, damaged);
    EXPECT_EQ(Stored(1), QStringList{});

    // Loaded again, it shows what was written.
    Load("Tarix", 2);
    EXPECT_EQ(Held(Q().EditPictures[0]), "question png 24x24 #ff00ff");
    EXPECT_FALSE(Q().EditPictures[1]->Picture());
    EXPECT_EQ(Held(Q().EditPictures[4]), "d png 12x8 #000000");
}

TEST_F(AdminPictures, DeletingAQuestionOrATopicTakesItsPicturesAlong) {
    for (qint32 id : {1, 2, 3, 4}) {
        exam::savePicture(Connection(), id, PictureOf("question", {8, 8}, Qt::red));
        exam::savePicture(Connection(), id, PictureOf("b", {8, 8}, Qt::blue));
    }
    const QStringList both{"question png 8x8 #ff0000", "b png 8x8 #0000ff"};

    Q().TabItem6Click();
    Q().QuestionDelete->setCurrentIndex(Q().QuestionDelete->findText("Sana?"));
    Q().Delete->click();
    EXPECT_EQ(Questions().size(), 3u);
    EXPECT_EQ(Stored(1), QStringList{});
    EXPECT_EQ(Stored(2), both);

    // A rename keeps them: they are the questions'.
    Admin->Topics->TabItem2Click();
    Admin->Topics->ComboBox1->setCurrentIndex(1);  // Fizika
    Admin->Topics->Edit2->setText("Mexanika");
    Admin->Topics->Button2->click();
    ExpectMessage("Mavzu nomi o'zgartirildi");
    EXPECT_EQ(Stored(3), both);

    const struct {
        const char* topic;
        qint32 question;
        QStringList left;
    } cases[] = {
        {"Tarix", 2, {}}, {"Kimyo", 4, both},  // the other Kimyo still shows its questions
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        Admin->Topics->TabItem3Click();
        Admin->Topics->ComboBox2->setCurrentIndex(Admin->Topics->ComboBox2->findText(c.topic));
        Admin->Topics->Button3->click();
        ExpectMessage("Mavzu o'chirildi");
        EXPECT_EQ(Stored(c.question), c.left);
    }
    EXPECT_EQ(Stored(3), both);
    EXPECT_EQ(Questions().size(), 3u) << "a deleted topic's questions stay";
}

// A database where storing a picture fails after the question's row is written: on a server
// without sinov's own tables (which the windows cannot add there), and on a file whose
// sinov_pictures is another program's table.
class AdminPicturesFailing : public AdminPictures {
protected:
    void MakeDatabase(const std::filesystem::path& file) override {
        std::vector<jet::TableLayout> tables = sinov::applicationTables();
        if (!OnServer())
            tables.push_back(jet::TableLayout{u"sinov_pictures", {jet::ColumnLayout{u"izoh"}}, {}});
        jet::Database::create(file, tables);
    }
    std::vector<std::vector<QStringList>> Snapshot() const {
        return {Rows(u"Tema"), Rows(u"Mytable")};
    }
};

TEST_F(AdminPicturesFailing, AWriteFailingHalfwayLeavesNothingWritten) {
    const auto before = Snapshot();
    FillAddTab("Fizika", "Rasmli savol?", {"a", "b", "c", "d"});
    ChooseFile(Q().Pictures[1], WriteFile("a.png", Png({8, 8}, Qt::red)));
    PickAnswer(Q().Answer, "a");
    Q().Add->click();
    EXPECT_NE(TakeError(), QString());
    EXPECT_EQ(Boxes().messages, QStringList{});
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Q().Pictures[1]->Picture()) << "the tab keeps what was typed";
    if (OnServer()) return;  // deleting asks nothing of a missing table

    // Deleting a question or a topic fails on their pictures after the row is deleted.
    const struct {
        const char* name;
        std::function<void()> list;
        QComboBox* choice;
        QPushButton* button;
    } deletes[] = {
        {"question", [this] { Q().TabItem6Click(); }, Q().QuestionDelete, Q().Delete},
        {"topic", [] { Admin->Topics->TabItem3Click(); }, Admin->Topics->ComboBox2,
         Admin->Topics->Button3},
    };
    for (const auto& d : deletes) {
        SCOPED_TRACE(d.name);
        d.list();
        d.choice->setCurrentIndex(1);
        d.button->click();
        EXPECT_NE(TakeError(), QString());
        EXPECT_EQ(Snapshot(), before);
        // The list no longer matches the query's rows: pressed again, nothing is deleted.
        d.button->click();
        EXPECT_TRUE(TakeError().contains("list it again"));
        EXPECT_EQ(Snapshot(), before);
    }
}

}  // namespace
