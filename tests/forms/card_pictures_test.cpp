// The questions' pictures on the test window's cards: the question's under its text, an
// option's beside its button, scaled down and never up, decoded when first painted; a damaged
// one shows a placeholder; an option may be a picture alone; a picture follows its option when
// the options are shuffled; a click opens a picture at full size, Esc closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <map>

#include "support/picture_files.h"
#include "data/own_tables.h"
#include "exam/pictures.h"
#include "forms_fixture.h"
#include "pictures/picture.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

namespace {

using forms_testing::null;
using forms_testing::text;
using forms_testing::whole;

const QString kTopic = QStringLiteral("Rasmlar");
// The tests compare these exactly with a pixel read back from a card. Each of question 2's option
// pictures has its own colour, so a picture put beside the wrong button shows as a wrong colour.
const QColor kRed(0xC0, 0x20, 0x20), kGreen(0x20, 0xA0, 0x40), kBlue(0x20, 0x40, 0xC0),
    kYellow(0xE0, 0xC0, 0x20), kCyan(0x20, 0xC0, 0xC0), kMagenta(0xC0, 0x20, 0xC0),
    kGrey(0x80, 0x80, 0x80);

// A picture of one colour, as a PNG file's bytes.
QByteArray png(QColor color, QSize size) {
    return testing_support::pictureFile("PNG", size, color);
}

// The part says where the picture belongs: "question" for the question itself, "a" to "d" for a
// stored option. The width and height are stored beside the bytes and here agree with them.
exam::Picture picture(const char* part, QColor color, QSize size) {
    return {QString::fromLatin1(part), QStringLiteral("png"), size.width(), size.height(),
            png(color, size)};
}

// Bytes that are no picture, stored as if they were one.
exam::Picture damaged(const char* part) {
    QByteArray bytes = png(kGrey, {100, 80});
    // A PNG's signature and header chunk take 33 bytes, so 40 keep the 100 x 80 size but end
    // before any pixel data. The stored size looks right and only decoding finds the damage.
    bytes.truncate(40);  // the header and no more
    return {QString::fromLatin1(part), QStringLiteral("png"), 100, 80, bytes};
}

// The questions (ids 1 to 4 in this order) and their stored options A to D.
struct Question {
    const char* text;
    QStringList options;
    const char* answer;
};
// The order matters: the shuffled test takes the question id minus 1 as the index here. An answer
// must equal one of its options letter for letter, and options within a question must differ,
// since they are looked up by text. The texts in brackets belong to options shown as a picture
// alone.
const Question kQuestions[] = {
    {"Rasmdagi shakl qaysi rangda?", {"bir", "ikki", "uch", "to'rt"}, "ikki"},
    {"Qaysi rasm ko'k-yashil?", {"[rasm A]", "[rasm B]", "matn", "[rasm D]"}, "[rasm B]"},
    {"Rasmi buzilgan savol", {"x", "y", "z", "w"}, "z"},
    {"Rasmsiz savol", {"1", "2", "3", "4"}, "3"},
};

// The colour of each stored option's picture, by question and option (0 to 3); none without.
const std::map<std::pair<int, int>, QColor> kOptionColours{
    {{0, 1}, kGreen}, {{0, 2}, kBlue}, {{1, 0}, kYellow}, {{1, 1}, kCyan}, {{1, 3}, kMagenta}};

// The colour a card shows in the middle of a picture.
QColor colourOf(const TPicture* p) {
    // The middle is far from the edges, where scaling could blend colours. The picture must have
    // been decoded first, by painting or by Decode(), or there is no pixmap to read.
    const QImage image = p->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Fill writes the topics, questions and tables; SetUp then adds the pictures through the window's
// own connection, so it can do so only after the base SetUp has run. A test next calls Choose,
// which makes the cards, and Show, which lays them out and paints them. What must hold before
// painting is checked between the two.
class CardPictures : public forms_testing::FormsTest {
protected:
    void Fill(jet::Database& db) override {
        // The second topic has no questions at first. One test fills it with thirty, and another
        // picks it to see the cards go away.
        Insert(db, u"Tema", {{text(kTopic)}, {text("Boshqa")}});
        std::vector<std::vector<jet::Value>> rows;
        for (const Question& q : kQuestions)
            rows.push_back({null, text(q.text), text(q.options[0]), text(q.options[1]),
                            text(q.options[2]), text(q.options[3]), text(q.answer), text(kTopic)});
        Insert(db, u"Mytable", rows);
        jet::Write w(db);
        for (const auto& t : data::ownTableLayouts()) w.createTable(t);
        w.commit();
        // Without this row the options keep their stored order, and the tests of the unshuffled
        // fixture rely on that when they compare buttons A to D with the stored options by
        // position.
        if (shuffle_)
            Insert(db, u"sinov_options", {{text(kTopic), false, true, whole(0), whole(0), true}});
    }

    void SetUp() override {
        FormsTest::SetUp();
        // A skip in the base SetUp leaves only that function, so this one has to stop by itself
        // before it touches the window.
        if (IsSkipped()) return;
        Main->UserId = 7;
        // The generator has a fixed seed, so a shuffled test sees the same order on each run and
        // its check that something moved does not depend on luck.
        Main->Random = &random_;
        TADOConnection* c = Main->Connection;
        // The sizes cover both sides of the limits: 1200 x 900 is too large for a card and 300 x
        // 200 too high for an option, while 20 x 10 would show any scaling up.
        exam::savePicture(c, 1, picture("question", kRed, {1200, 900}));
        exam::savePicture(c, 1, picture("b", kGreen, {300, 200}));
        exam::savePicture(c, 1, picture("c", kBlue, {20, 10}));
        exam::savePicture(c, 2, picture("question", kGrey, {50, 40}));
        exam::savePicture(c, 2, picture("a", kYellow, {40, 30}));
        exam::savePicture(c, 2, picture("b", kCyan, {40, 30}));
        exam::savePicture(c, 2, picture("d", kMagenta, {40, 30}));
        exam::savePicture(c, 3, damaged("question"));
        exam::savePicture(c, 3, damaged("a"));
    }

    void Choose() {
        // Picking the topic makes the cards at once, without the event loop, so a test can look at
        // them before anything has been painted.
        Main->TemaBox->setCurrentIndex(Main->TemaBox->findText(kTopic));
        ASSERT_EQ(Main->Cards.size(), 4u);
    }
    // The window on screen, the cards laid out and those in view painted.
    static void Show() {
        // The first round of events shows the window, realign then places the cards, and the
        // second round paints those in view. Pictures are decoded by painting, so the checks on
        // Decoded() need that last round.
        Main->Show();
        QApplication::processEvents();
        fmx::realign(Main->VertScrollBox1->Content());
        QApplication::processEvents();
    }
    // The card of question `id`.
    static TTestF* Card(qint32 id) {
        // QuestionIds and Cards run in parallel, one entry for each card. Looking up by id keeps
        // the tests free of the order in which the cards stand.
        for (std::size_t i = 0; i < Main->QuestionIds.size(); ++i)
            if (Main->QuestionIds[i] == id) return Main->Cards[i];
        ADD_FAILURE() << "no card of question " << id;
        return nullptr;
    }
    // The order is that of the places on the card, not of the stored options; after a shuffle the
    // first button can hold stored option C.
    static std::array<TRadioButton*, 4> Buttons(TTestF* card) {
        return {card->A, card->B, card->C, card->D};
    }
    // A click where the student makes it: on the button, scrolled into view.
    static void Click(QWidget* button) {
        Main->VertScrollBox1->ensureWidgetVisible(button);
        QApplication::processEvents();
        // A radio button takes clicks on its circle and its text, at its left.
        const QPoint at = qobject_cast<QRadioButton*>(button) ? QPoint(8, button->height() / 2)
                                                              : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    static void Check() { QTest::mouseClick(Main->check, Qt::LeftButton); }

    bool shuffle_ = false;
    QRandomGenerator random_{20261218};
};

TEST_F(CardPictures, PicturesShowOnTheirCardsScaledDownNeverUp) {
    Choose();
    // Nothing is decoded until it is painted.
    for (TTestF* card : Main->Cards)
        for (TPicture* p : card->findChildren<TPicture*>()) EXPECT_FALSE(p->Decoded());
    Show();
    const int third = Main->screen()->availableGeometry().height() / 3;

    TTestF* first = Card(1);
    ASSERT_NE(first->QuestionPicture, nullptr);
    TPicture* q = first->QuestionPicture;
    // This has to come before the call of Decode() below, which would decode the picture itself
    // and hide a paint that did not.
    EXPECT_TRUE(q->Decoded()) << "painted as the window showed it";
    ASSERT_TRUE(q->Decode());
    const QSize shown = q->pixmap().size();
    EXPECT_FALSE(q->pixmap().isNull());
    EXPECT_EQ(q->Natural(), QSize(1200, 900));
    EXPECT_LE(shown.width(), 639 - 59 - 10);
    // Height is the tighter limit here. With 800 pixels available a third is 266, which at 4:3
    // gives a width of about 355, well under the 570 that the line above allows.
    EXPECT_LE(shown.height(), third);
    // Whole pixels cannot keep 4:3 exactly: 354 by 266 gives 1.331 instead of 1.333, so a small
    // difference is accepted.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0 / 3.0, 0.02) << "proportions kept";
    EXPECT_EQ(colourOf(q), kRed);
    // Under the question's text, inside the card, which grew to hold it.
    EXPECT_GE(q->mapTo(first, QPoint(0, 0)).y(),
              first->question->mapTo(first, QPoint(0, first->question->height())).y());
    EXPECT_GE(q->height(), shown.height());
    EXPECT_EQ(first->height(), first->sizeHint().height());
    // 157 is the height of a card without pictures, as the plain card below shows, so the card
    // must have grown by more than the picture's own height.
    EXPECT_GT(first->height(), 157 + shown.height());
    EXPECT_LE(q->mapTo(first, QPoint(0, q->height())).y(), first->GroupBox2->y());

    // An option's picture beside its button, scaled down to fit there, or as it is.
    EXPECT_EQ(first->PictureOf(first->A), nullptr);
    EXPECT_EQ(first->PictureOf(first->D), nullptr);
    TPicture* b = first->PictureOf(first->B);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->Decode());
    // At 3:2 the height limit of 120 leaves a width of at most 180, so a width of 300 would mean
    // the picture was not scaled at all.
    EXPECT_LT(b->pixmap().width(), 300);
    EXPECT_LE(b->pixmap().height(), 120);
    EXPECT_LE(b->pixmap().width(), b->contentsRect().width());
    // The pixmap must also fit the space the widget really got; a larger one would be cut off even
    // if it kept to the 120.
    EXPECT_LE(b->pixmap().height(), b->contentsRect().height());
    EXPECT_GE(b->x(), first->B->geometry().right()) << "right of its button";
    // The comparison of x with the button's right edge means something only because both have the
    // same parent and so the same coordinates.
    EXPECT_EQ(b->parentWidget(), first->B->parentWidget());
    EXPECT_EQ(colourOf(b), kGreen);
    EXPECT_EQ(first->B->text(), "ikki") << "with its text";
    TPicture* c = first->PictureOf(first->C);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Decode());
    EXPECT_EQ(c->pixmap().size(), QSize(20, 10)) << "never scaled up";
    EXPECT_EQ(Card(2)->QuestionPicture->Shown(), QSize(50, 40)) << "never scaled up";

    // The card without pictures is as designed; the cards stack one under another.
    TTestF* plain = Card(4);
    // The card is stretched to the width of the scrolled content but keeps its height, while its
    // size hint stays 639 wide.
    EXPECT_EQ(plain->size(), QSize(Main->VertScrollBox1->Content()->width(), 157));
    EXPECT_EQ(plain->sizeHint(), QSize(639, 157));
    EXPECT_TRUE(plain->findChildren<TPicture*>().isEmpty());
    EXPECT_EQ(plain->QuestionPicture, nullptr);
    // QRect's bottom() is the last row inside the card, so 1 is added to get past it and 10 for
    // the gap: a card at 0 with height 157 has bottom 156, and the next starts at 167.
    for (std::size_t i = 1; i < Main->Cards.size(); ++i)
        EXPECT_EQ(Main->Cards[i]->y(), Main->Cards[i - 1]->geometry().bottom() + 1 + 10);
    EXPECT_GE(Main->VertScrollBox1->Content()->height(),
              Main->Cards.back()->geometry().bottom() + 1);
}

TEST_F(CardPictures, OnlyWhatIsScrolledToIsDecoded) {
    // Many questions, each with a picture: those out of view wait until they are scrolled to.
    std::vector<std::vector<jet::Value>> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back({null, text(QStringLiteral("Savol %1").arg(i)), text("a"), text("b"),
                        text("c"), text("d"), text("a"), text("Boshqa")});
    Insert(u"Mytable", rows);
    // The fixture's four questions have ids 1 to 4, so the thirty added here get 5 to 34.
    for (qint32 id = 5; id < 35; ++id)
        exam::savePicture(Main->Connection, id, picture("question", kBlue, {400, 300}));
    // The topic is picked only after the questions and their pictures are stored, because picking
    // it makes the cards from what is there.
    Main->TemaBox->setCurrentIndex(Main->TemaBox->findText("Boshqa"));
    ASSERT_EQ(Main->Cards.size(), 30u);
    Show();
    EXPECT_TRUE(Main->Cards.front()->QuestionPicture->Decoded());
    TPicture* last = Main->Cards.back()->QuestionPicture;
    // Thirty cards are far higher than the window, so the last is out of view and has not been
    // painted yet.
    EXPECT_FALSE(last->Decoded());
    Main->VertScrollBox1->ensureWidgetVisible(last);
    QApplication::processEvents();
    // Decode() is not called in this test, so the picture can have become decoded only by being
    // scrolled into view and painted.
    EXPECT_TRUE(last->Decoded());
    EXPECT_EQ(colourOf(last), kBlue);
}

TEST_F(CardPictures, ADamagedPictureShowsThePlaceholderAndTheCardStillWorks) {
    Choose();
    Show();
    TTestF* card = Card(3);
    ASSERT_NE(card->QuestionPicture, nullptr);
    // A failed decode is an ordinary result: it returns false, marks the picture unreadable and
    // puts the placeholder text in its place, and the widget stays visible.
    EXPECT_FALSE(card->QuestionPicture->Decode());
    EXPECT_TRUE(card->QuestionPicture->Unreadable());
    EXPECT_EQ(card->QuestionPicture->text(), pictures::unreadableText());
    EXPECT_TRUE(card->QuestionPicture->isVisible());
    EXPECT_EQ(card->QuestionPicture->Open(), nullptr) << "nothing to open";
    TPicture* a = card->PictureOf(card->A);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->Decode());
    EXPECT_EQ(a->text(), pictures::unreadableText());
    EXPECT_EQ(card->A->text(), "x");
    // A click on a damaged option picture opens no window, since there is no full-size image to
    // show.
    Click(a);
    EXPECT_TRUE(a->findChildren<QScrollArea*>().isEmpty());
    Click(card->C);  // "z", the right one
    EXPECT_TRUE(card->C->isChecked());
    EXPECT_TRUE(card->Correct);
    Check();
    // One of the four questions was answered and it was right, so the result is 1 of 4; unanswered
    // questions count in the total.
    EXPECT_EQ(Main->result->text(), "Siz 4tadan 1ta to'g'ri ishladingiz");
    EXPECT_EQ(Rows(u"records"), (std::vector<QStringList>{{"7", kTopic, "1"}}));
}

TEST_F(CardPictures, AnOptionThatIsAPictureAloneIsChosenAndCheckedByItsStoredText) {
    Choose();
    Show();
    TTestF* card = Card(2);
    // The invalid colour stands for the third option, which has text and no picture.
    const QColor colours[] = {kYellow, kCyan, QColor(), kMagenta};
    const char* names[] = {"A) rasm", "B) rasm", "matn", "D) rasm"};
    for (std::size_t i = 0; i < 4; ++i) {
        TRadioButton* button = Buttons(card)[i];
        SCOPED_TRACE(names[i]);
        // Text() and text() differ here: the first gives the stored option, such as "[rasm A]",
        // and the second the label drawn on the button, empty when the picture stands alone.
        // Checking an answer depends on the stored one.
        EXPECT_EQ(button->Text(), kQuestions[1].options[int(i)]) << "the stored text";
        EXPECT_EQ(button->accessibleName(), names[i]);
        TPicture* p = card->PictureOf(button);
        if (!colours[i].isValid()) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(button->text(), "matn");
            continue;
        }
        EXPECT_TRUE(button->text().isEmpty()) << "the picture alone";
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->Decode());
        EXPECT_EQ(p->pixmap().size(), QSize(40, 30));
        EXPECT_EQ(colourOf(p), colours[i]);
        EXPECT_TRUE(button->isVisible());
        EXPECT_GT(button->width(), 0);
    }
    // The choice goes right, wrong and right again, so Correct must follow the latest click and
    // not keep an earlier result.
    Click(card->B);
    EXPECT_TRUE(card->B->isChecked());
    EXPECT_TRUE(card->Correct);
    EXPECT_EQ(card->Chosen(), "[rasm B]");
    Click(card->A);
    EXPECT_FALSE(card->Correct);
    Click(card->B);
    Check();
    EXPECT_EQ(Main->result->text(), "Siz 4tadan 1ta to'g'ri ishladingiz");
    const auto answers = Rows(u"sinov_answers");
    ASSERT_EQ(answers.size(), 4u);
    // The first column is left out of the comparison. The answer is kept as the option's stored
    // text, not as the letter of its button.
    EXPECT_EQ(answers[1].mid(1), (QStringList{"2", "2", "[rasm B]", "true"}));
}

class ShuffledCardPictures : public CardPictures {
protected:
    void Fill(jet::Database& db) override {
        // The flag must be set before the base Fill runs, which reads it to decide whether to
        // store the shuffle row.
        shuffle_ = true;
        CardPictures::Fill(db);
    }
};

TEST_F(ShuffledCardPictures, EachPictureGoesWithItsOptionAndTheReviewMarksTheRightOne) {
    Choose();
    Show();
    bool moved = false;
    for (std::size_t i = 0; i < Main->Cards.size(); ++i) {
        TTestF* card = Main->Cards[i];
        const int question = Main->QuestionIds[i] - 1;
        const QStringList& stored = kQuestions[question].options;
        for (std::size_t k = 0; k < 4; ++k) {
            TRadioButton* button = Buttons(card)[k];
            // This is the stored place of the option shown at button k. If "uch" stands at the
            // first button, part is 2 while k is 0, which also proves the options moved.
            const int part = int(stored.indexOf(button->Text()));
            SCOPED_TRACE(button->Text().toStdString());
            ASSERT_GE(part, 0);
            moved |= part != int(k);
            TPicture* p = card->PictureOf(button);
            const auto colour = kOptionColours.find({question, part});
            // Index 2 is the question with id 3. Its damaged picture has no entry in the colour
            // map, so it must be handled first, or the next check would expect no picture at all.
            if (question == 2 && part == 0) {
                ASSERT_NE(p, nullptr);
                EXPECT_FALSE(p->Decode()) << "the damaged one, with its option";
                continue;
            }
            if (colour == kOptionColours.end()) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(p->Decode());
            EXPECT_EQ(colourOf(p), colour->second);
            if (question == 1 && part != 2) {
                EXPECT_TRUE(button->text().isEmpty());
                // The name follows the place and not the stored letter: "[rasm D]" shown at the
                // second button is called "B) rasm". Otherwise a spoken name would point to the
                // wrong button.
                EXPECT_EQ(button->accessibleName(), QString(QChar(char16_t(u'A' + k))) + ") rasm")
                    << "named by the letter it is shown at";
            }
        }
    }
    EXPECT_TRUE(moved) << "the options were shuffled";

    // The picture alone that is the answer, chosen and checked; the review marks it.
    TTestF* card = Card(2);
    TRadioButton* right = nullptr;
    // After a shuffle the right option can be at any button, so it is found by its stored text.
    for (TRadioButton* b : Buttons(card))
        if (b->Text() == "[rasm B]") right = b;
    ASSERT_NE(right, nullptr);
    Click(right);
    EXPECT_TRUE(card->Correct);
    Check();
    EXPECT_EQ(Main->result->text(), "Siz 4tadan 1ta to'g'ri ishladingiz");
    for (TRadioButton* b : Buttons(card)) {
        if (TPicture* p = card->PictureOf(b)) {
            // After the check only the right option's picture may carry a mark. The option with
            // text alone has no picture and is passed over.
            EXPECT_EQ(p->Mark().isValid(), b == right) << b->Text().toStdString();
        }
    }
}

TEST_F(CardPictures, AClickOpensThePictureAtFullSizeAndEscClosesIt) {
    Choose();
    Show();
    TPicture* q = Card(1)->QuestionPicture;
    Click(q);
    // The window is a child object of the picture though it stands on screen by itself, so it can
    // be found from the picture and is destroyed with it.
    const auto windows = q->findChildren<QScrollArea*>(QStringLiteral("PictureWindow"));
    ASSERT_EQ(windows.size(), 1);
    QPointer<QScrollArea> window = windows.front();
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal()) << "the test window goes on";
    auto* full = qobject_cast<QLabel*>(window->widget());
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->pixmap().size(), QSize(1200, 900)) << "at full size";
    // Larger than the (800 x 800) screen: within it, scrolling.
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE(window->width(), screen.width());
    EXPECT_LE(window->height(), screen.height());
    // A scroll range above zero means the picture is larger than the view, so it was neither
    // shrunk nor cut to fit the screen.
    EXPECT_GT(window->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(window->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(!window.isNull() && window->isVisible());
    // Objects given to deleteLater() are not destroyed at once, and processEvents() would not do
    // it here, so the pending deletions are sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "gone, with its full-size picture";

    // An option's picture opens the same way; the card is unchanged.
    TPicture* small = Card(1)->PictureOf(Card(1)->C);
    QPointer<QWidget> other = small->Open();
    ASSERT_FALSE(other.isNull());
    EXPECT_EQ(
        qobject_cast<QLabel*>(qobject_cast<QScrollArea*>(other.data())->widget())->pixmap().size(),
        QSize(20, 10));
    QTest::keyClick(other, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(other.isNull());
    EXPECT_FALSE(Card(1)->C->isChecked()) << "a click on a picture chooses nothing";
}

TEST_F(CardPictures, AnotherTopicDropsTheCardsWithTheirPictures) {
    Choose();
    Show();
    // QPointer turns null when its object is destroyed, so the test can look at these two after
    // the cards are gone without touching freed memory.
    QPointer<TPicture> q = Card(1)->QuestionPicture;
    QPointer<QWidget> window = q->Open();
    ASSERT_FALSE(window.isNull());
    // The other topic has no questions in this test, so the old cards go and no new ones take
    // their place.
    Main->TemaBox->setCurrentIndex(Main->TemaBox->findText("Boshqa"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(q.isNull());
    EXPECT_TRUE(window.isNull()) << "the full-size window goes with its card";
    EXPECT_TRUE(Main->Cards.empty());
}

}  // namespace
