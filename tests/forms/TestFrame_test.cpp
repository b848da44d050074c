// The question card on its own: the correct flag, one exclusive group per card, the options'
// widths, the layout as designed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <memory>
#include <vector>

#include "app/fmx_layout.h"
#include "student/TestFrame.h"

namespace {

// Maps a letter of the test tables to that card's button. Letters other than A, B and C all give
// D, so a mistyped letter in a table clicks or reads D instead of failing.
TRadioButton* option(TTestF& card, char letter) {
    switch (letter) {
        case 'A':
            return card.A;
        case 'B':
            return card.B;
        case 'C':
            return card.C;
        default:
            return card.D;
    }
}

// A card as the test window fills one, in a host window on (the offscreen) screen.
struct Host {
    QWidget window;
    // Borrowed pointers: each card is made as a child of `window`, and Qt deletes children with
    // their parent, so nothing here may delete them.
    std::vector<TTestF*> cards;

    explicit Host(int cards = 1) {
        window.resize(639, 400);
        for (int i = 0; i < cards; ++i) {
            auto* card = new TTestF(&window);
            fmx::place(card, fmx::Align::Top, {.bottom = 10}, {639, 157});
            // The constructor's parameter, a count, hides the member of the same name, hence
            // `this->`.
            this->cards.push_back(card);
        }
        window.show();
        // Showing a window posts events; handling them now lets the tests read sizes that have
        // settled.
        QApplication::processEvents();
    }
    // `at` throws on an index beyond the cards made, so a wrong index fails the test instead of
    // reading past the vector.
    TTestF& card(int i = 0) { return *cards.at(static_cast<std::size_t>(i)); }
};

// Needs at least four options, in the order A to D. It clicks nothing, so tests call it first and
// click afterwards, when the texts and the answer to compare are both in place.
void fill(TTestF& card, const QStringList& options, const QString& answer) {
    card.A->SetText(options.at(0));
    card.B->SetText(options.at(1));
    card.C->SetText(options.at(2));
    card.D->SetText(options.at(3));
    card.CorrectAnswer = answer;
}

TEST(TTestF, StartsWithNoOptionCheckedNotCorrectAndNoAnswer) {
    Host host;
    TTestF& card = host.card();
    EXPECT_FALSE(card.Correct);
    EXPECT_TRUE(card.CorrectAnswer.isEmpty());
    for (char letter : {'A', 'B', 'C', 'D'}) EXPECT_FALSE(option(card, letter)->isChecked());
    EXPECT_EQ(card.size(), QSize(639, 157));
}

// What the student clicks, in order, and whether the card is then correct.
TEST(TTestF, CorrectExactlyWhenTheOptionCheckedLastHasTheAnswersText) {
    const QStringList usual{"Toshkent", "Samarqand", "Buxoro", "Xiva"};
    const struct {
        const char* name;
        QStringList options;
        QString answer;
        const char* clicks;
        bool correct;
    } cases[] = {
        {"nothing checked", usual, "Buxoro", "", false},
        {"the correct option", usual, "Buxoro", "C", true},
        {"a wrong option", usual, "Buxoro", "A", false},
        {"correct, then a wrong one", usual, "Buxoro", "CA", false},
        {"wrong, then the correct one", usual, "Buxoro", "DC", true},
        {"the correct option clicked twice", usual, "Buxoro", "CC", true},
        {"letter case differs", {"buxoro", "BUXORO", "Buxoro ", " Buxoro"}, "Buxoro", "A", false},
        {"upper case", {"buxoro", "BUXORO", "Buxoro ", " Buxoro"}, "Buxoro", "B", false},
        {"a trailing space", {"buxoro", "BUXORO", "Buxoro ", " Buxoro"}, "Buxoro", "C", false},
        {"a leading space", {"buxoro", "BUXORO", "Buxoro ", " Buxoro"}, "Buxoro", "D", false},
        {"two options carry the answer: the first", {"7", "8", "7", "9"}, "7", "A", true},
        {"two options carry the answer: the second", {"7", "8", "7", "9"}, "7", "BC", true},
        {"empty answer, empty option", {"", "x", "y", "z"}, "", "A", true},
        {"empty answer, non-empty option", {"", "x", "y", "z"}, "", "B", false},
        {"composed and decomposed letters differ",
         {"o\u02BB", "\u00F6", "o\u0308", "o"},
         "\u00F6",
         "C",
         false},
        {"an ampersand is text like any other",
         {"Tom & Jerry", "Tom && Jerry", "b", "c"},
         "Tom & Jerry",
         "A",
         true},
        {"... and not doubled",
         {"Tom & Jerry", "Tom && Jerry", "b", "c"},
         "Tom & Jerry",
         "B",
         false},
    };
    // A new host for each row: a check mark or a `Correct` left by one row would otherwise decide
    // the next, above all "nothing checked", which makes no click.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        TTestF& card = host.card();
        fill(card, c.options, c.answer);
        // Clicks go in the order of the string: "DC" checks D, then C, and the result after the
        // last one counts. An empty string ends the loop at once.
        for (const char* k = c.clicks; *k; ++k) option(card, *k)->click();
        EXPECT_EQ(card.Correct, c.correct);
    }
}

TEST(TTestF, OptionsShowTheirTextLiterally) {
    Host host;
    TTestF& card = host.card();
    card.A->SetText("Tom & Jerry");
    EXPECT_EQ(card.A->Text(), "Tom & Jerry");
    EXPECT_EQ(card.A->accessibleName(), "Tom & Jerry") << "read out as shown";
    // Qt takes a single ampersand in a button's text as the mark of a shortcut key, so text handed
    // on unchanged would create one.
    EXPECT_TRUE(card.A->shortcut().isEmpty()) << "an Alt+letter shortcut would check the option";
}

TEST(TTestF, ExactlyOneOptionCheckedPerCardAndCardsDoNotAffectEachOther) {
    Host host(2);
    TTestF& first = host.card(0);
    TTestF& second = host.card(1);
    const struct {
        TTestF* card;
        char letter;
        const char* firstChecked;  // the checked option of each card afterwards
        const char* secondChecked;
    } steps[] = {
        {&first, 'A', "A", ""},  {&second, 'B', "A", "B"}, {&first, 'D', "D", "B"},
        {&first, 'D', "D", "B"}, {&second, 'C', "D", "C"}, {&first, 'B', "B", "C"},
    };
    // Collects the letters of all checked options, so two checked at once would give "AB" and
    // match no expected value; a card with none gives an empty string.
    auto checked = [](TTestF& card) {
        std::string out;
        for (char letter : {'A', 'B', 'C', 'D'})
            if (option(card, letter)->isChecked()) out += letter;
        return out;
    };
    // Both cards are compared after every click, the one not clicked too. The fourth step clicks D
    // while it is checked already, and D must stay checked.
    for (const auto& s : steps) {
        option(*s.card, s.letter)->click();
        EXPECT_EQ(checked(first), s.firstChecked);
        EXPECT_EQ(checked(second), s.secondChecked);
    }
}

TEST(TTestF, EachOptionGetsAQuarterOfTheCardsWidth) {
    const struct {
        int cardWidth;
        // Fractional, because a quarter need not be whole pixels: 639 / 4 = 159.75. A widget's own
        // width is an integer, so the test reads `designSize` instead.
        qreal optionWidth;
    } cases[] = {{800, 200}, {639, 159.75}, {1001, 250.25}, {2, 0.5}};
    Host host;
    TTestF& card = host.card();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cardWidth);
        host.window.resize(c.cardWidth, 400);
        QApplication::processEvents();
        // Stops here if the card did not follow the window's new width, since the expected
        // quarters hold for that width only.
        ASSERT_EQ(card.width(), c.cardWidth);
        for (QWidget* layout : {card.Layout2, card.Layout3, card.Layout4, card.Layout5})
            EXPECT_DOUBLE_EQ(fmx::designSize(layout).width(), c.optionWidth);
    }
}

// The designed layout: question strip on top, the four options left to right under it, the
// letter left of each button, the background behind everything.
TEST(TTestF, LaidOutAsDesigned) {
    Host host;
    TTestF& card = host.card();
    // Lays the card out now, before its geometry is read below.
    fmx::realign(&card);
    EXPECT_EQ(card.Top->geometry(), QRect(0, 0, 639, 97));
    // The strips fill the card without a gap: 97 + 60 = 157, its full height.
    EXPECT_EQ(card.GroupBox2->geometry(), QRect(0, 97, 639, 60));
    EXPECT_EQ(card.Rectangle1->geometry(), card.rect());
    EXPECT_EQ(card.GroupBox1->title(), "Question");
    EXPECT_EQ(card.GroupBox2->title(), "Answers");
    EXPECT_EQ(card.number->text(), "1.");
    EXPECT_EQ(card.number->width(), 39);
    // `childAt` gives the topmost child at a point. The centre, (319, 78), lies within the
    // question strip, so the background would be returned only if it were stacked above that
    // strip.
    EXPECT_NE(card.childAt(card.rect().center()), card.Rectangle1)
        << "the background lies behind the controls";

    // The numbers in the names do not follow the letters: B goes with Label4 and Layout4, C with
    // Label3 and Layout3. Keep the pairs as listed.
    const struct {
        QLabel* label;
        TRadioButton* button;
        QWidget* layout;
        const char* letter;
    } options[] = {{card.Label2, card.A, card.Layout2, "A)"},
                   {card.Label4, card.B, card.Layout4, "B)"},
                   {card.Label3, card.C, card.Layout3, "C)"},
                   {card.Label5, card.D, card.Layout5, "D)"}};
    // Below any valid position, so that the first option passes the strict comparison even at x =
    // 0.
    int left = -1;
    for (const auto& o : options) {
        SCOPED_TRACE(o.letter);
        EXPECT_GT(o.layout->x(), left) << "options read A, B, C, D from left to right";
        left = o.layout->x();
        EXPECT_EQ(o.label->text(), o.letter);
        EXPECT_EQ(o.label->geometry(), QRect(10, 0, 30, o.layout->height()));
        EXPECT_EQ(o.button->x(), 40);
        // The label ends at 10 + 30 = 40, where the button starts and takes the rest. It is
        // measured against its own layout, as quarters of 639 are not whole pixels.
        EXPECT_EQ(o.button->width(), o.layout->width() - 40);
    }
}

TEST(TTestF, APictureIsScaledDownToItsPlaceNeverUp) {
    const struct {
        QSize size, box, shown;
    } cases[] = {
        {{100, 50}, {200, 200}, {100, 50}},   {{100, 50}, {100, 50}, {100, 50}},
        {{400, 300}, {200, 200}, {200, 150}}, {{300, 400}, {200, 200}, {150, 200}},
        {{1600, 2}, {100, 100}, {100, 1}},    {{0, 0}, {100, 100}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        // The tighter side sets the scale for both: 400x300 in 200x200 is halved to 200x150.
        // 1600x2 in 100x100 would be 0.125 high, yet keeps one pixel. An empty picture gives a
        // default `QSize`, which is invalid (-1 by -1), not 0x0.
        EXPECT_EQ(TPicture::Fit(c.size, c.box), c.shown);
    }
}

TEST(TTestF, NoPicturesLeaveTheCardAsDesigned) {
    Host host;
    TTestF& card = host.card();
    card.SetPictures(std::nullopt, {});
    fmx::realign(&card);
    EXPECT_EQ(card.sizeHint(), QSize(639, 157));
    EXPECT_EQ(card.Top->geometry(), QRect(0, 0, 639, 97));
    // No picture widget may exist at all, not even a hidden one that could take up room.
    EXPECT_TRUE(card.findChildren<TPicture*>().isEmpty());
    for (TRadioButton* b : {card.A, card.B, card.C, card.D}) EXPECT_EQ(card.PictureOf(b), nullptr);
}

TEST(TTestF, ControlsGoWithTheCard) {
    // Without a parent, the card belongs to the `unique_ptr` alone, so `reset` destroys it.
    auto card = std::make_unique<TTestF>(nullptr);
    // A `QPointer` turns null when its object is destroyed, so it can be checked after the card is
    // gone; a plain pointer would dangle.
    QPointer<QWidget> button = card->D;
    card.reset();
    EXPECT_TRUE(button.isNull());
}

}  // namespace
