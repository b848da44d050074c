/*
 * Shows forms plainly and modally and checks when they close, in what order, and how their
 * settings become a window's place, size and buttons. Probe writes a line to a shared log when it
 * closes, and the tests add their own lines to fix the order of events. ShowModal() blocks, so
 * what happens in the open window is queued with Later beforehand and runs inside its loop.
 * Close() takes effect later, whereas Qt's own close() acts at once.
 */
#include "app/form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A form that leaves a trace of closing. It keeps a reference to the log, so the log must outlive
// it; the tests declare the log first.
class Probe : public fmx::TForm {
public:
    Probe(Log& log, std::string name, const fmx::TFormSettings& settings = {})
        : TForm(settings), log_(log), name_(std::move(name)) {}

protected:
    void FormClose() override { log_.push_back(name_ + " closed"); }

private:
    Log& log_;
    std::string name_;
};

// Runs `handler` as the next event of whatever event loop runs next: the way a click handler
// of the window now shown modally is reached in a test. Pending calls die with the context.
struct Later {
    QObject context;
    void operator()(std::function<void()> handler) {
        QTimer::singleShot(0, &context, std::move(handler));
    }
};

// Sign-in window, test window over it, administrator sign-in dialog over that, administration
// window on top. The dialog's handler closes the dialog and then shows the administration window:
// the dialog must stay until that window has closed and the handler has returned.
TEST(TForm, FourDeepChainClosesTheDialogAfterTheWindowItOpened) {
    // Each later() is queued just before the ShowModal() whose loop is to run it, so the nesting
    // of the handlers matches the nesting of the windows.
    Log log;
    Probe signIn(log, "sign-in"), test(log, "test"), dialog(log, "dialog"), admin(log, "admin");
    Later later;
    signIn.Show();

    later([&] {      // the test window's "Admin"
        later([&] {  // the dialog's "Kirish", credentials accepted
            // Asks for closing while this handler is still running. The checks inside the
            // administration window show that the dialog stays visible until the handler is done.
            dialog.Close();
            later([&] {  // the administration window's close button
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_TRUE(test.isVisible());
                EXPECT_EQ(QApplication::activeModalWidget(), &admin);
                admin.close();
            });
            // Returns once admin.close() above has run, so the lines after it see the
            // administration window gone and the dialog still there.
            admin.ShowModal();
            EXPECT_FALSE(admin.isVisible());
            EXPECT_TRUE(dialog.isVisible());
            log.push_back("dialog handler returns");
        });
        dialog.ShowModal();
        log.push_back("back in the test window");
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &test);
        test.close();
    });
    test.ShowModal();
    log.push_back("back in the sign-in window");

    // "dialog closed" must come after "dialog handler returns": the early Close() waited for the
    // whole handler, including the modal window it opened.
    EXPECT_EQ(log, (Log{"admin closed", "dialog handler returns", "dialog closed",
                        "back in the test window", "test closed", "back in the sign-in window"}));
    EXPECT_TRUE(signIn.isVisible());
    EXPECT_FALSE(test.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    signIn.hide();
}

// Inside the handler the form is still visible and FormClose() has not run. The log then shows the
// handler's line first and the closing second.
TEST(TForm, CloseFromAHandlerTakesEffectAfterTheHandlerReturns) {
    Log log;
    Probe form(log, "form");
    Later later;
    later([&] {
        form.Close();
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(log.empty());
        log.push_back("handler returns");
    });
    form.ShowModal();
    EXPECT_EQ(log, (Log{"handler returns", "form closed"}));
    EXPECT_FALSE(form.isVisible());
}

// Shows the same form twice. The edit is empty on the first pass and holds "first" on the second,
// so closing neither destroys the form nor resets its children. The handler captures `typed` by
// reference, which is sound because ShowModal() runs it within the same pass.
TEST(TForm, ClosingHidesAndKeepsTheFormForTheNextShowing) {
    Log log;
    Probe form(log, "form");
    QPointer<QLineEdit> edit = new QLineEdit(&form);
    Later later;
    for (const char* typed : {"first", "second"}) {
        later([&] {
            EXPECT_EQ(edit->text().isEmpty(), std::string(typed) == "first");
            edit->setText(typed);
            form.close();
        });
        form.ShowModal();
    }
    // A QPointer turns null when its widget is destroyed, so this proves the edit survived both
    // closings before its text is read.
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "second");
    EXPECT_EQ(log, (Log{"form closed", "form closed"}));
}

// The refusal must also leave the form's state alone, so IsModal() stays false after the
// exception.
TEST(TForm, AVisibleFormCannotBeShownModally) {
    Log log;
    Probe form(log, "form");
    form.Show();
    EXPECT_THROW(form.ShowModal(), std::logic_error);
    EXPECT_FALSE(form.IsModal());
    form.hide();
}

// Without a modal loop to end, Close() still does not act inside the call: the form stays visible
// until the event loop runs.
TEST(TForm, CloseOfAFormNotShownModallyIsPosted) {
    Log log;
    Probe form(log, "form");
    form.Show();
    form.Close();
    EXPECT_TRUE(form.isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(log, Log{"form closed"});
}

TEST(TForm, WindowSettings) {
    Log log;
    Probe main(log, "main",
               {.Caption = "main", .ClientWidth = 300, .ClientHeight = 200, .Left = 40, .Top = 30});
    // Needed by the case centred on the main form, which compares against this window's geometry.
    fmx::SetMainForm(&main);
    main.Show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        fmx::TFormSettings settings;
        std::function<void(const fmx::TForm&)> check;
    } cases[] = {
        {"designed position: the frame's top-left; client area as given",
         {.Caption = "Test", .ClientWidth = 400, .ClientHeight = 300, .Left = 320, .Top = 133},
         [](const fmx::TForm& f) {
             // Left and Top place the outer frame, while ClientWidth and ClientHeight give the
             // area inside it, hence frameGeometry() for one and size() for the other.
             EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(320, 133));
             EXPECT_EQ(f.size(), QSize(400, 300));
             EXPECT_EQ(f.windowTitle(), "Test");
         }},
        {"designed place past the screen's right edge: moved in, size kept",
         {.Caption = "Test",
          .ClientWidth = screen.width() - 100,
          .ClientHeight = 300,
          .Left = 320,
          .Top = 133},
         [&](const fmx::TForm& f) {
             // The width is 100 less than the screen's and Left is 320, so the form would reach
             // 220 pixels too far. It is moved left until the edges meet; its top and size do not
             // change.
             EXPECT_TRUE(screen.contains(f.frameGeometry()));
             EXPECT_EQ(f.frameGeometry().right(), screen.right());
             EXPECT_EQ(f.frameGeometry().top(), 133);
             EXPECT_EQ(f.size(), QSize(screen.width() - 100, 300));
         }},
        {"larger than the screen: made smaller to fit, at its top-left",
         {.Caption = "Big",
          .ClientWidth = screen.width() + 50,
          .ClientHeight = screen.height() + 50,
          .Left = 20,
          .Top = 20},
         [&](const fmx::TForm& f) { EXPECT_EQ(f.frameGeometry(), screen); }},
        {"screen centre, fixed size, system menu and minimise only",
         {.Caption = "Authorization",
          .ClientWidth = 210,
          .ClientHeight = 232,
          .Position = fmx::poScreenCenter,
          .BorderStyle = fmx::bsSingle,
          .BorderIcons = fmx::biSystemMenu | fmx::biMinimize},
         [&](const fmx::TForm& f) {
             EXPECT_EQ(f.geometry().center(), screen.center());
             // Equal minimum and maximum sizes are what make the window fixed.
             EXPECT_EQ(f.minimumSize(), QSize(210, 232));
             EXPECT_EQ(f.maximumSize(), QSize(210, 232));
             EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
             EXPECT_TRUE(f.windowFlags() & Qt::WindowCloseButtonHint);
             EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
         }},
        {"centred on the main form, no frame",
         {.Caption = "Form1",
          .ClientWidth = 213,
          .ClientHeight = 178,
          .Position = fmx::poMainFormCenter,
          .BorderStyle = fmx::bsNone},
         [&](const fmx::TForm& f) {
             EXPECT_EQ(f.geometry().center(), main.geometry().center());
             EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
         }},
        {"resizable",
         {.Caption = "Ro'yxatdan o'tish",
          .ClientWidth = 380,
          .ClientHeight = 319,
          .Position = fmx::poScreenCenter},
         [](const fmx::TForm& f) {
             // The designed width lies strictly between the limits, so the user can drag it either
             // way.
             EXPECT_LT(f.minimumWidth(), 380);
             EXPECT_GT(f.maximumWidth(), 380);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe form(log, "form", c.settings);
        EXPECT_FALSE(form.isVisible());
        form.Show();
        // Lets pending window events take effect before the geometry is checked.
        QApplication::processEvents();
        c.check(form);
    }
    // `main` is a local, so the main form is cleared before it goes out of scope.
    fmx::SetMainForm(nullptr);
}

}  // namespace
