/*
 * Checks how the application object treats exceptions and how it creates, runs and destroys forms.
 * One table of failing handlers drives two tests: a click connected through fmx::connect, and an
 * event handler whose exception reaches the application object itself. The form tests share a log
 * of creation steps and global form pointers, which the fixture resets around each test.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/handler.h"

namespace {

// The cast is unchecked, so the test program must have constructed its application object as a
// fmx::TApplication before any test calls this.
fmx::TApplication& application() {
    return *static_cast<fmx::TApplication*>(qApp);
}

// `shown` lists the error boxes expected: the runtime_error's text gains a final period, EAbort
// opens no box, and a thrown int opens one box with empty text.
const struct {
    const char* name;
    std::function<void()> handler;
    QStringList shown;
} kFailingHandlers[] = {
    {"an error",
     [] { throw std::runtime_error("Table 'Tema' not found"); },
     {"Table 'Tema' not found."}},
    {"the silent abort", [] { throw fmx::EAbort(); }, {}},
    {"not an error object", [] { throw 7; }, {""}},
};

// The handler stops at the error, the box shows it, and the next click is handled as usual.
TEST(Handlers, AnExceptionEndsTheHandlerAndIsShownAndTheProgramGoesOn) {
    for (const auto& c : kFailingHandlers) {
        SCOPED_TRACE(c.name);
        fmx::DialogRecorder boxes;
        // Declared after the recorder, so it is destroyed first and never outlasts it; both are
        // new for each case, which keeps one case's errors out of the next.
        fmx::ScopedDialogs use(boxes);
        QWidget window;
        auto* failing = new QPushButton("fails", &window);
        auto* next = new QPushButton("next", &window);
        next->move(0, 50);
        bool stepBeforeError = false, stepAfterError = false, nextClicked = false;
        fmx::connect(failing, &QPushButton::clicked, &window, [&] {
            stepBeforeError = true;
            c.handler();
            stepAfterError = true;
        });
        fmx::connect(next, &QPushButton::clicked, &window, [&] { nextClicked = true; });
        window.show();
        QTest::mouseClick(failing, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_TRUE(stepBeforeError);
        EXPECT_FALSE(stepAfterError);
        EXPECT_TRUE(nextClicked);
        EXPECT_EQ(boxes.errors, c.shown);
    }
}

// What escapes an event handler anyway reaches the application object.
struct Throws : QObject {
    std::function<void()> handler;
    bool event(QEvent* e) override {
        // Only the User event runs the handler; others keep QObject's own handling.
        if (e->type() != QEvent::User) return QObject::event(e);
        handler();
        return true;
    }
};

TEST(TApplication, NotifyShowsWhatEscapesAnEventHandler) {
    for (const auto& c : kFailingHandlers) {
        SCOPED_TRACE(c.name);
        fmx::DialogRecorder boxes;
        fmx::ScopedDialogs use(boxes);
        Throws receiver;
        receiver.handler = c.handler;
        QEvent event(QEvent::User);
        // The throw skips the receiver's `return true`, so false is the result of the path that
        // caught the exception.
        EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
        EXPECT_EQ(boxes.errors, c.shown);
    }
}

// Forms append to this as they are built, so its order is the order of creation.
std::vector<std::string> created;

struct First : fmx::TForm {
    First() : TForm({}) { created.push_back("First"); }
};
struct Second : fmx::TForm {
    Second() : TForm({}) { created.push_back("Second"); }
    void FormCreate() override;
};
struct Failing : fmx::TForm {
    // Throws before anything is logged, so this form leaves no trace in `created`.
    Failing() : TForm({}) { throw std::runtime_error("database.mdb: no such file"); }
};
First* FirstForm = nullptr;
Second* SecondForm = nullptr;
Failing* FailingForm = nullptr;

void Second::FormCreate() {
    // Tells whether the global pointer was already set when FormCreate ran; "Second ready"
    // requires that it was.
    created.push_back(SecondForm == this ? "Second ready" : "no global");
}

struct CreatesForms : testing::Test {
    void SetUp() override { created.clear(); }
    void TearDown() override {
        // Runs after each test, failed ones included, so the next one starts with null form
        // pointers.
        application().DestroyForms();
        EXPECT_EQ(FirstForm, nullptr);
        EXPECT_EQ(SecondForm, nullptr);
    }
};

TEST_F(CreatesForms, InRegistrationOrderHiddenTheFirstBeingTheMainForm) {
    application().CreateForm(FirstForm);
    application().CreateForm(SecondForm);
    // Registering must not construct anything yet; the forms appear only with RealCreateForms.
    EXPECT_TRUE(created.empty());
    application().RealCreateForms();
    EXPECT_EQ(created, (std::vector<std::string>{"First", "Second", "Second ready"}));
    EXPECT_EQ(fmx::MainForm(), FirstForm);
    EXPECT_FALSE(FirstForm->isVisible());
    EXPECT_FALSE(SecondForm->isVisible());
}

TEST_F(CreatesForms, AnErrorWhileCreatingReachesTheCallerAndStopsTheCreation) {
    fmx::DialogRecorder boxes;
    fmx::ScopedDialogs use(boxes);
    application().CreateForm(FirstForm);
    application().CreateForm(FailingForm);
    application().CreateForm(SecondForm);
    try {
        application().RealCreateForms();
        // Reached only if creation did not throw; it records a failure without ending the test.
        ADD_FAILURE() << "no error";
    } catch (...) {
        EXPECT_EQ(fmx::ExceptionText(std::current_exception()), "database.mdb: no such file.");
    }
    // First was built before the error, and Second, registered after the failing form, was never
    // begun.
    EXPECT_EQ(created, std::vector<std::string>{"First"});
    EXPECT_EQ(FailingForm, nullptr);
    EXPECT_FALSE(FirstForm->isVisible());
    // The error went to the caller alone, so no box may have shown it as well.
    EXPECT_TRUE(boxes.errors.isEmpty());
}

// Run shows the main form and returns once it is closed. (Broken, this test waits forever and
// the test's time limit fails it.)
TEST_F(CreatesForms, RunShowsTheMainFormAndEndsWhenItCloses) {
    application().CreateForm(FirstForm);
    application().CreateForm(SecondForm);
    QObject context;
    bool mainShown = false;
    // Fires only once an event loop runs, which here is inside Run. RealCreateForms is not called,
    // so the lambda relies on Run having created both forms before it handles events.
    QTimer::singleShot(0, &context, [&] {
        mainShown = FirstForm->isVisible() && !SecondForm->isVisible();
        FirstForm->close();  // the frame's close button
    });
    application().Run();
    EXPECT_TRUE(mainShown);
    EXPECT_FALSE(FirstForm->isVisible());
}

}  // namespace
