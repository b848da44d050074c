// The message box and the default exception display, both behind one replaceable seam so that
// tests record what would be shown instead of blocking on a modal box.
//
//     fmx::ShowMessage("Mavzu Qo'shildi");             // in a handler
//
//     fmx::DialogRecorder boxes;                       // in a test
//     fmx::ScopedDialogs use(boxes);
//     form.Button1Click();
//     EXPECT_EQ(boxes.messages, QStringList{"XATOOOOOOOOOOO!!!"});
#pragma once

#include <QString>
#include <QStringList>
#include <exception>

namespace fmx {

// Where boxes go.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The message box: caption the application's title, the text word-wrapped, one default "OK".
    virtual void message(const QString& text) = 0;
    // The error box: caption "Error", one "OK". `text` is final (see ExceptionText).
    virtual void error(const QString& text) = 0;
};

// The real boxes (installed by default): modal QMessageBoxes centred on the screen, kept on top.
Dialogs& MessageBoxes();

// Installs `replacement` for its lifetime, then restores what was installed before.
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs& replacement);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    Dialogs* previous_;
};

// For tests: keeps the texts, shows nothing and returns at once, as if "OK" had been pressed.
class DialogRecorder : public Dialogs {
public:
    void message(const QString& text) override { messages << text; }
    void error(const QString& text) override { errors << text; }
    QStringList messages;
    QStringList errors;
};

// The modal message box; returns when it is dismissed.
void ShowMessage(const QString& text);

// FMX's silent abort: the default exception display drops it without a box.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// The text the error box shows for `error`: the message (UTF-8) of the innermost nested
// exception (std::throw_with_nested) that has a non-empty one, else "" (also for anything that
// is not a std::exception); then "." is appended when the text is not empty and its last
// character's code is above that of "." (0x2E).
QString ExceptionText(const std::exception_ptr& error);

// The default exception display: drops EAbort, else shows ExceptionText(error) in the error box
// and returns when it is dismissed.
void ShowException(const std::exception_ptr& error);

}  // namespace fmx
