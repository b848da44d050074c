// The six windows on a real X screen the size of a classroom's, under a window manager (on_xvfb
// starts both and runs this program there): each opens whole inside the screen's available
// area, frame included, at its designed size, and where it fits at its designed place; the test
// window's bottom bar is on screen and a click there reaches its controls.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <optional>

#include "../forms_fixture.h"
#include "accounts/AuthorizationUnit.h"
#include "accounts/RecordsUnit.h"
#include "accounts/RegistrationUnit.h"
#include "admin/AdminUnit.h"
#include "admin/LoginUnit.h"
#include "student/MainUnit.h"

namespace {

using forms_testing::DemoFormsTest;

std::string Text(const QRect& r) {
    return QStringLiteral("%1x%2 at (%3, %4)")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toStdString();
}

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Waits until the window is on screen and, if it has a frame, the window manager has framed
// it and the window has settled inside the screen. A window that never gets there fails the
// checks that follow; the wait itself asserts nothing.
void Settle(QWidget* window, bool framed) {
    (void)QTest::qWaitFor(
        [&] {
            return window->windowHandle() && window->windowHandle()->isExposed() &&
                   (!framed || window->frameGeometry() != window->geometry());
        },
        5000);
    (void)QTest::qWaitFor([&] { return Available().contains(window->frameGeometry()); }, 2000);
    QApplication::processEvents();
}

// What every window must be on this screen.
struct Designed {
    const char* name;
    fmx::TForm* form;
    QSize client;
    std::optional<QPoint> frameTopLeft;  // a designed place; else centred
    bool framed = true;
};

void CheckOnScreen(const Designed& d) {
    SCOPED_TRACE(d.name);
    QWidget* w = d.form;
    Settle(w, d.framed);
    const QRect area = Available();
    const QRect frame = w->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << Text(frame) << " outside " << Text(area);
    EXPECT_EQ(w->size(), d.client) << "client " << Text(w->geometry());
    if (d.frameTopLeft) {
        // The designed place when the whole frame fits there; else as near as the screen allows.
        const QRect designed(*d.frameTopLeft, frame.size());
        if (area.contains(designed))
            EXPECT_EQ(frame.topLeft(), *d.frameTopLeft) << Text(frame);
        else
            EXPECT_EQ(frame.right(), area.right()) << Text(frame);
    } else if (d.form != Login) {
        const QPoint off = w->geometry().center() - area.center();
        EXPECT_LE(off.manhattanLength(), 2) << "client " << Text(w->geometry());
    }
}

// The controls along the bottom: inside the screen, and the widget a click at their centre
// would reach.
void CheckBottomBar() {
    const QRect area = Available();
    for (QWidget* control :
         {static_cast<QWidget*>(Main->Admin), static_cast<QWidget*>(Main->result),
          static_cast<QWidget*>(Main->check)}) {
        SCOPED_TRACE(control->accessibleName().toStdString() + control->objectName().toStdString());
        const QRect global(control->mapToGlobal(QPoint()), control->size());
        EXPECT_TRUE(area.contains(global)) << Text(global) << " outside " << Text(area);
        EXPECT_TRUE(Main->geometry().contains(global)) << Text(global) << " outside the window";
        EXPECT_EQ(QApplication::widgetAt(global.center()), control) << Text(global);
    }
}

// Runs `check` while `form` is shown modally, then closes it.
void WhileShown(fmx::TForm* form, std::function<void()> check,
                std::function<void()> show = nullptr) {
    QTimer::singleShot(0, qApp, [form, check] {
        check();
        form->Close();
    });
    if (show)
        show();
    else
        form->ShowModal();
}

class OnScreen : public DemoFormsTest {
protected:
    void SetUp() override {
        DemoFormsTest::SetUp();
        ASSERT_NE(QGuiApplication::platformName(), "offscreen")
            << "run by on_xvfb, on a real X screen";
        const QByteArray expected = qgetenv("SINOV_SCREEN");
        if (!expected.isEmpty()) {
            const QRect s = QGuiApplication::primaryScreen()->geometry();
            ASSERT_EQ(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()).toLatin1(), expected);
        }
    }
    void TearDown() override {
        if (Authorization) Authorization->hide();
        DemoFormsTest::TearDown();
    }

    // Registers a student through the registration window and signs in through the sign-in
    // window, which shows the test window; `check` runs while it is shown.
    void SignInAndCheck(std::function<void()> check) {
        Regis->Edit1->setText("Ali");
        Regis->Edit2->setText("Valiyev");
        Regis->Edit3->setText("ali");
        Regis->Edit4->setText("parol-1");
        Regis->Edit5->setText("ali@maktab.uz");
        Regis->Button1Click();
        ASSERT_EQ(Boxes().messages.size(), 1u);
        Boxes().messages.clear();
        Authorization->Edit1->setText("ali");
        Authorization->Edit2->setText("parol-1");
        WhileShown(Main, check, [] { Authorization->LoginClick(); });
        EXPECT_EQ(Boxes().messages, QStringList{});
    }
};

TEST_F(OnScreen, EveryWindowOpensWholeInsideTheScreen) {
    Authorization->Show();
    CheckOnScreen({"Authorization", Authorization, {210, 232}, std::nullopt});

    const Designed modal[] = {
        {"Regis", Regis, {380, 319}, std::nullopt},
        {"Records", Records, {453, 411}, std::nullopt},
        // As wide as its tab headers at their design width: the designed six and those beside.
        // As wide as its tab headers, within a screen narrower than them (side frames of 8).
        {"Admin", Admin,
         {std::max(642, std::min(107 * Admin->TabControl1->count(), Available().width() - 16)),
          285},
         std::nullopt},
        {"Login", Login, {213, 178}, std::nullopt, false},
    };
    for (const Designed& d : modal) WhileShown(d.form, [&] { CheckOnScreen(d); });

    SignInAndCheck([] {
        CheckOnScreen({"Main", Main, {749, 483}, QPoint(320, 133)});
        CheckBottomBar();
    });
}

TEST_F(OnScreen, TheTestWindowKeepsItsSizeAndBottomBarWithATopicShown) {
    Authorization->Show();
    Settle(Authorization, true);
    SignInAndCheck([] {
        Settle(Main, true);
        const QRect before = Main->frameGeometry();
        Main->TemaBox->setCurrentIndex(0);
        emit Main->TemaBox->activated(0);
        ASSERT_FALSE(Main->Cards.empty());
        QTest::qWait(200);  // let a resize the window manager would make arrive
        EXPECT_EQ(Main->frameGeometry(), before) << Text(Main->frameGeometry());
        EXPECT_EQ(Main->size(), QSize(749, 483));
        CheckBottomBar();
        // The last card is reached by scrolling, not by a taller window.
        EXPECT_GT(Main->VertScrollBox1->Content()->height(), Main->VertScrollBox1->height());
    });
}

}  // namespace
