/*
 * Turns exceptions into the text a user sees and checks where message and error boxes go. The
 * first tests build exception pointers with error() and nested() and compare what ExceptionText
 * makes of them. The later ones install a receiver through ScopedDialogs, either a recorder that
 * keeps the texts in lists or the real boxes. A real box blocks its caller, so its checks run from
 * a timer queued before it opens.
 */
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <stdexcept>

namespace {

std::exception_ptr error(const char* message) {
    return std::make_exception_ptr(std::runtime_error(message));
}

// The last character decides: one with a code above the full stop's own 0x2E gets a full stop
// after it, the others are left as they are. So "version 7" ends in 0x37 and becomes "version 7.",
// while "dash-" ends in 0x2D and stays. Empty text stays empty.
TEST(ExceptionText, AppendsAFullStopAfterACharacterAboveIt) {
    const struct {
        const char* message;  // UTF-8, as what() carries it
        const char* shown;
    } cases[] = {
        {"database.mdb: not a Jet 4.0 database", "database.mdb: not a Jet 4.0 database."},
        {"Ends with a full stop.", "Ends with a full stop."},
        {"XATOOOOOOOOOOO!!!", "XATOOOOOOOOOOO!!!"},
        {"", ""},
        {"version 7", "version 7."},
        {"slash/", "slash/."},                          // 0x2F, just above
        {"dash-", "dash-"},                             // 0x2D, just below
        {"comma,", "comma,"},                           // 0x2C
        {"space ", "space "},                           // 0x20
        {"quote'", "quote'"},                           // 0x27
        {"Toshkent o\xCA\xBB", "Toshkent o\xCA\xBB."},  // U+02BB
        {"(x)", "(x)"},                                 // 0x29
        {"tilde~", "tilde~."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(fmx::ExceptionText(error(c.message)), QString::fromUtf8(c.shown));
    }
}

// Rethrows `inner` to make it the exception being handled, because throw_with_nested wraps
// whatever is current at that moment. The outer catch then captures the wrapped result. `inner`
// must not be null, as rethrow_exception requires.
std::exception_ptr nested(std::exception_ptr inner, const char* outer) {
    try {
        try {
            std::rethrow_exception(inner);
        } catch (...) {
            std::throw_with_nested(std::runtime_error(outer));
        }
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// The deepest wrapped exception that has a message wins. An empty message or a thrown int counts
// as having none, so the search falls back outwards to "middle." or "outer.".
TEST(ExceptionText, ShowsTheInnermostWrappedMessage) {
    const struct {
        const char* name;
        std::exception_ptr thrown;
        const char* shown;
    } cases[] = {
        {"three levels", nested(nested(error("innermost"), "middle"), "outer"), "innermost."},
        {"innermost has no message", nested(nested(error(""), "middle"), "outer"), "middle."},
        {"innermost is not an error object", nested(std::make_exception_ptr(42), "outer"),
         "outer."},
        {"not an error object at all", std::make_exception_ptr(42), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fmx::ExceptionText(c.thrown), c.shown);
    }
}

TEST(Dialogs, BoxesGoToTheInstalledDialogsAndAbortIsSilent) {
    fmx::DialogRecorder outer;
    fmx::ScopedDialogs useOuter(outer);
    {
        fmx::DialogRecorder inner;
        fmx::ScopedDialogs useInner(inner);
        fmx::ShowMessage("Mavzu Qo'shildi");
        fmx::ShowException(error("Disk full"));
        // EAbort must leave no trace: the lists below hold just the one message and the one error
        // shown before it.
        fmx::ShowException(std::make_exception_ptr(fmx::EAbort()));
        EXPECT_EQ(inner.messages, QStringList{"Mavzu Qo'shildi"});
        EXPECT_EQ(inner.errors, QStringList{"Disk full."});
    }
    fmx::ShowMessage("after");
    EXPECT_EQ(outer.messages, QStringList{"after"});
    EXPECT_TRUE(outer.errors.isEmpty());
}

// The real boxes, looked at and dismissed from inside their own modal loop. The texts are long
// enough to need wrapping on any screen.
TEST(Dialogs, RealBoxesHaveTheCaptionOneDefaultOkAndWrappedText) {
    fmx::ScopedDialogs real(fmx::MessageBoxes());
    const QString longText = QString("Iltimos malumotni to'liq to'ldiring ").repeated(20);
    // Ends in a letter so that the expected text gains a full stop; the trailing space of longText
    // alone would gain none.
    const std::string longError = longText.toStdString() + "xato";
    const struct {
        const char* caption;
        std::function<void()> show;
        QString text;
    } cases[] = {
        {"sinov", [&] { fmx::ShowMessage(longText); }, longText},
        {"Error", [&] { fmx::ShowException(error(longError.c_str())); },
         QString::fromStdString(longError) + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        QObject context;
        bool seen = false;
        // Queued before c.show() blocks, so it fires inside the box's own event loop. Tied to
        // `context`, it cannot run after this pass's locals are gone.
        QTimer::singleShot(0, &context, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                ADD_FAILURE() << "no message box shown";
                // Closes whatever else is modal so that its loop ends and the test can go on.
                if (modal) modal->close();
                return;
            }
            seen = true;
            EXPECT_EQ(box->windowTitle(), c.caption);
            EXPECT_EQ(box->text(), c.text);
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                      box->button(QMessageBox::Ok));
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->wordWrap());
            EXPECT_LT(box->width(), box->screen()->availableGeometry().width());
            // Ends the modal loop, which lets c.show() below return.
            box->button(QMessageBox::Ok)->click();
        });
        c.show();
        // Catches a show function that returned without opening a box, when none of the checks
        // above would have run.
        EXPECT_TRUE(seen);
    }
}

}  // namespace
