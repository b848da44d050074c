/*
 * Places plain widgets by alignment, margins and size, and compares the resulting geometry in
 * pixels. The usual path is place() or placeAt() for each child, then realign() on the parent,
 * then a look at geometry(). Later tests leave out realign() to show what triggers the layout by
 * itself: resizing a shown parent, setSize(), or adding a child to a visible parent. The last ones
 * cover the scroll box, whose content grows with its children, and parents that place() refuses.
 */
#include "app/fmx_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

namespace {

using fmx::Align;

// Gives a rectangle as "x,y WxH", so that a failed comparison prints readable numbers.
std::string str(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

struct Child {
    Align align;
    fmx::Margins margins;
    // A dimension of -1 is left to the layout, and {} means -1 for both. A top child given {-1,
    // 20} is 20 high and as wide as the room allows.
    QSizeF size;     // for Align::None: with `at`, the bounds given to placeAt
    QRect expected;  // null: not checked
    bool hidden = false;
    QPointF at = {};
};

// One parent with its children. The children's order matters, since those on the same edge stack
// in the order they are placed.
struct Case {
    const char* name;
    QSize parent;
    fmx::Margins padding;
    std::vector<Child> children;  // in creation order
};

const Case kCases[] = {
    {"top and bottom keep their height across the width less margins",
     {300, 200},
     {},
     {{Align::Top, {5, 6, 7, 8}, {-1, 20}, {5, 6, 288, 20}},
      {Align::Bottom, fmx::Margins::all(5), {-1, 30}, {5, 165, 290, 30}},
      {Align::Client, {}, {}, {0, 34, 300, 126}}}},
    {"tops stack down in creation order, bottoms up",
     {100, 100},
     {},
     {{Align::Top, {}, {-1, 10}, {0, 0, 100, 10}},
      {Align::Top, {}, {-1, 20}, {0, 10, 100, 20}},
      {Align::Bottom, {}, {-1, 5}, {0, 95, 100, 5}},
      {Align::Bottom, {}, {-1, 15}, {0, 80, 100, 15}}}},
    {"left and right take what top and bottom leave, whatever the creation order",
     {200, 100},
     {},
     {{Align::Left, {}, {30, -1}, {0, 20, 30, 70}},
      {Align::Top, {}, {-1, 20}, {0, 0, 200, 20}},
      {Align::Right, {}, {40, -1}, {160, 20, 40, 70}},
      {Align::Bottom, {}, {-1, 10}, {0, 90, 200, 10}},
      {Align::Client, {}, {}, {30, 20, 130, 70}}}},
    {"client created before a bottom still leaves the bottom its room; contents covers all",
     {749, 483},
     {},
     {{Align::Top, {}, {-1, 50}, {0, 0, 749, 50}},
      {Align::Client, {}, {}, {0, 50, 749, 389}},
      {Align::Bottom, {}, {-1, 44}, {0, 439, 749, 44}},
      {Align::Contents, {}, {}, {0, 0, 749, 483}}}},
    {"left and right keep their size and margins inside a bar",
     {749, 50},
     {},
     {{Align::Left, {.left = 20}, {193, -1}, {20, 0, 193, 50}},
      {Align::Right, {.top = 11, .right = 20, .bottom = 11}, {200, 28}, {529, 11, 200, 28}}}},
    {"buttons either side with margins, client between",
     {749, 44},
     {},
     {{Align::Left, fmx::Margins::all(5), {96, 34}, {5, 5, 96, 34}},
      {Align::Right, fmx::Margins::all(5), {96, 34}, {648, 5, 96, 34}},
      {Align::Client, {}, {}, {106, 0, 537, 44}}}},
    {"padding keeps edges clear; contents ignores it but keeps its own margins",
     {100, 80},
     fmx::Margins::all(10),
     {{Align::Top, {}, {-1, 10}, {10, 10, 80, 10}},
      {Align::Client, {}, {}, {10, 20, 80, 50}},
      {Align::Contents, {.left = 1}, {}, {1, 0, 99, 80}}}},
    {"client keeps its margins clear",
     {100, 100},
     {},
     {{Align::Client, {1, 2, 3, 4}, {}, {1, 2, 96, 94}}}},
    {"centred kinds centre in what the edges leave",
     {300, 200},
     {},
     {{Align::Top, {}, {-1, 20}, {0, 0, 300, 20}},
      {Align::Center, {}, {100, 40}, {100, 90, 100, 40}},
      {Align::HorzCenter, {}, {50, -1}, {125, 20, 50, 180}},
      {Align::VertCenter, {}, {-1, 30}, {0, 95, 300, 30}}}},
    {"a horizontally centred layout of odd spare width",
     {210, 117},
     {},
     {{Align::HorzCenter, {}, {183, 117}, {14, 0, 183, 117}}}},
    {"edits from the top with top margins, a button row at the bottom",
     {183, 117},
     {},
     {{Align::Top, {.top = 10}, {-1, 22}, {0, 10, 183, 22}},
      {Align::Top, {.top = 10}, {-1, 22}, {0, 42, 183, 22}},
      {Align::Bottom, {}, {-1, 29}, {0, 88, 183, 29}}}},
    {"fractional widths share the pixels without gaps or overlap",
     {639, 60},
     {},
     {{Align::Left, {}, {159.75, -1}, {0, 0, 160, 60}},
      {Align::Left, {}, {159.75, -1}, {160, 0, 160, 60}},
      {Align::Left, {}, {159.75, -1}, {320, 0, 159, 60}},
      {Align::Left, {}, {159.75, -1}, {479, 0, 160, 60}}}},
    {"a hidden edge control takes no space",
     {100, 100},
     {},
     {{Align::Top, {}, {-1, 20}, {}, true}, {Align::Client, {}, {}, {0, 0, 100, 100}}}},
    {"edges that do not fit leave client empty, never negative",
     {100, 50},
     {},
     {{Align::Top, {}, {-1, 40}, {0, 0, 100, 40}},
      {Align::Bottom, {}, {-1, 40}, {0, 10, 100, 40}},
      {Align::Client, {}, {}, {0, 40, 100, 0}}}},
    {"none keeps its own position and size",
     {210, 232},
     {},
     {{Align::None, {}, {177, 22}, {16, 168, 177, 22}, false, {16, 168}},
      {Align::Client, {}, {}, {0, 0, 210, 232}}}},
};

TEST(AlignLayout, PlacesChildrenAsFmxAligns) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(c.parent);
        std::vector<QWidget*> widgets;
        for (const Child& ch : c.children) {
            auto* w = new QWidget(&parent);
            if (ch.align == Align::None)
                fmx::placeAt(w, QRectF(ch.at, ch.size));
            else
                fmx::place(w, ch.align, ch.margins, ch.size);
            if (ch.hidden) w->hide();
            widgets.push_back(w);
        }
        fmx::setPadding(&parent, c.padding);
        // The parent is never shown here, so the layout is asked for explicitly, after the padding
        // has been set.
        fmx::realign(&parent);
        for (size_t i = 0; i < c.children.size(); ++i) {
            // A rectangle is null when both width and height are 0, so the empty client of 100x0
            // is still compared.
            if (c.children[i].expected.isNull()) continue;
            EXPECT_EQ(str(widgets[i]->geometry()), str(c.children[i].expected)) << "child " << i;
        }
    }
}

// Placement order decides the stacking, not creation order: `back` is created first but placed
// last, and childAt() returns the topmost widget.
TEST(AlignLayout, LaterPlacementsStackOnTop) {
    QWidget parent;
    auto* back = new QWidget(&parent);
    auto* front = new QWidget(&parent);
    fmx::place(front, Align::Client);
    fmx::place(back, Align::Contents);  // placed last: on top, as a dim overlay must be
    EXPECT_EQ(parent.childAt(5, 5), back);
}

// A window shown on screen, with a plain child as the resized parent: resizing a shown child
// delivers its resize event at once.
struct Shown {
    QWidget window;
    // Initialised after `window`, which it needs as its parent; the window also deletes it.
    QWidget* parent = new QWidget(&window);
    Shown() {
        window.resize(1000, 1000);
        window.show();
    }
};

TEST(AlignLayout, ResizingTheParentRealigns) {
    Shown s;
    auto* top = new QWidget(s.parent);
    auto* client = new QWidget(s.parent);
    auto* bottom = new QWidget(s.parent);
    fmx::place(top, Align::Top, {}, {-1, 50});
    fmx::place(client, Align::Client);
    fmx::place(bottom, Align::Bottom, {}, {-1, 44});
    s.parent->resize(749, 483);
    // The one explicit layout of this test. The loop below calls just resize(), so the new
    // geometry there comes from the resize event. At 300x120 the client is left 120 - 50 - 44 = 26
    // pixels.
    fmx::realign(s.parent);
    const struct {
        QSize size;
        QRect client, bottom;
    } steps[] = {
        {{900, 600}, {0, 50, 900, 506}, {0, 556, 900, 44}},
        {{300, 120}, {0, 50, 300, 26}, {0, 76, 300, 44}},
        {{749, 483}, {0, 50, 749, 389}, {0, 439, 749, 44}},
    };
    for (const auto& step : steps) {
        s.parent->resize(step.size);
        EXPECT_EQ(str(client->geometry()), str(step.client));
        EXPECT_EQ(str(bottom->geometry()), str(step.bottom));
        EXPECT_EQ(top->width(), step.size.width());
    }
}

// No realign() follows setSize(), so the positions show that it lays out at once. With four widths
// of 200 the last option starts at 600.
TEST(AlignLayout, SetSizeRealignsAtOnceAndKeepsFractions) {
    QWidget parent;
    parent.resize(800, 60);
    std::vector<QWidget*> options;
    for (int i = 0; i < 4; ++i) {
        options.push_back(new QWidget(&parent));
        fmx::place(options.back(), Align::Left, {}, {160, -1});
    }
    fmx::realign(&parent);
    for (QWidget* w : options) fmx::setSize(w, {800 / 4.0, -1});
    EXPECT_EQ(options[3]->x(), 600);
    // Dividing by 4.0 keeps the fraction, 159.75, which a double holds exactly. The last option
    // then ends at pixel 638, the final column of 639, because QRect::right() is left + width - 1.
    for (QWidget* w : options) fmx::setSize(w, {639 / 4.0, -1});
    EXPECT_EQ(fmx::designSize(options[0]).width(), 159.75);
    EXPECT_EQ(options[3]->geometry().right(), 638);
}

// Placing `first` again gives it new settings but keeps it ahead of `second`: it spans 5 to 35 and
// `second` starts at 35. Had it moved to the end, `second` would be at 0 and `first` at 15.
TEST(AlignLayout, PlacingAgainChangesSettingsButKeepsTheOrder) {
    QWidget parent;
    parent.resize(100, 100);
    auto* first = new QWidget(&parent);
    auto* second = new QWidget(&parent);
    fmx::place(first, Align::Top, {}, {-1, 10});
    fmx::place(second, Align::Top, {}, {-1, 10});
    fmx::place(first, Align::Top, {.top = 5}, {-1, 30});
    fmx::realign(&parent);
    EXPECT_EQ(str(first->geometry()), str({0, 5, 100, 30}));
    EXPECT_EQ(str(second->geometry()), str({0, 35, 100, 10}));
}

// A deleted child must drop out of the layout, so the 40 pixels it held go to the client.
TEST(AlignLayout, DestroyingAPlacedChildFreesItsRoom) {
    QWidget parent;
    parent.resize(100, 100);
    auto* gone = new QWidget(&parent);
    auto* stays = new QWidget(&parent);
    fmx::place(gone, Align::Top, {}, {-1, 40});
    fmx::place(stays, Align::Client);
    delete gone;
    fmx::realign(&parent);
    EXPECT_EQ(str(stays->geometry()), str({0, 0, 100, 100}));
}

// Neither show() nor realign() is called for the card; handling the pending events must do both.
// Its given width of 639 yields to the parent's 300, since a top child spans the width.
TEST(AlignLayout, ChildrenAddedToAShownParentAreShownAndAligned) {
    Shown s;
    s.parent->resize(300, 300);
    s.parent->show();
    QPointer<QWidget> card = new QWidget(s.parent);
    fmx::place(card, Align::Top, {.bottom = 10}, {639, 157});
    QApplication::processEvents();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(str(card->geometry()), str({0, 0, 300, 157}));
}

TEST(TVertScrollBox, ContentGrowsWithStackedChildrenAndKeepsTheViewportWidth) {
    fmx::TVertScrollBox box;
    box.resize(400, 300);
    box.show();
    std::vector<QWidget*> cards;
    for (int i = 0; i < 5; ++i) {
        cards.push_back(new QWidget(box.Content()));
        fmx::place(cards.back(), Align::Top, {.bottom = 10}, {639, 157});
    }
    QApplication::processEvents();
    // Read after the events are handled, because a vertical scroll bar that has appeared may take
    // some of the width.
    const int width = box.viewport()->width();
    // Each card takes 157 + 10 = 167 pixels with its bottom margin, so five need 835, more than
    // the box's height of 300, and the last starts at 668.
    EXPECT_EQ(box.Content()->size(), QSize(width, 5 * 167));
    EXPECT_EQ(str(cards.back()->geometry()), str({0, 4 * 167, width, 157}));
    EXPECT_GT(box.verticalScrollBar()->maximum(), 0);

    for (int i = 0; i < 4; ++i) delete cards[static_cast<size_t>(i)];
    QApplication::processEvents();
    // The one card left needs 167 pixels, less than the viewport, so the content shrinks back to
    // the viewport's size and no further.
    EXPECT_EQ(box.Content()->size(), box.viewport()->size());
    EXPECT_EQ(cards.back()->y(), 0);
}

// A child without a parent has nothing to be aligned in, and a widget can hold just one layout, so
// place() throws in both cases. The refused child still belongs to `parent`, which deletes it.
TEST(AlignLayout, RefusesAnOrphanAndAParentWithAnotherLayout) {
    QWidget orphan;
    EXPECT_THROW(fmx::place(&orphan, Align::Client), std::logic_error);
    QWidget parent;
    new QVBoxLayout(&parent);
    EXPECT_THROW(fmx::place(new QWidget(&parent), Align::Client), std::logic_error);
}

}  // namespace
