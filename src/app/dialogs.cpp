/*
 * Sends message and error texts through one shared pointer, which starts at the modal boxes and
 * which ScopedDialogs swaps. ShowException() drops EAbort, then has ExceptionText() walk the
 * nested exceptions for the text to show. ScopedDialogs objects must end in reverse order of
 * creation, since each restores the pointer it saved.
 */
#include "app/dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace fmx {
namespace {

// No parent: the box centres itself on the screen; application-modal and kept on top.
void showBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

class RealBoxes : public Dialogs {
public:
    void message(const QString& text) override {
        showBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text);
    }
    void error(const QString& text) override {
        showBox(QMessageBox::Critical, QCoreApplication::translate("fmx::Dialogs", "Error"), text);
    }
};

RealBoxes realBoxes;
Dialogs* current = &realBoxes;

// The message of the innermost nested exception that has one; "" when none does.
QString innermostMessage(const std::exception_ptr& error) {
    QString text;
    std::exception_ptr level = error;
    while (level) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(level);
        } catch (const std::exception& e) {
            // A deeper non-empty message replaces the outer one: "Save failed" around "Disk full"
            // gives "Disk full", but around an empty message it stays "Save failed".
            if (*e.what()) text = QString::fromUtf8(e.what());
            try {
                std::rethrow_if_nested(e);
            } catch (...) {
                inner = std::current_exception();
            }
        } catch (...) {
        }
        level = inner;
    }
    return text;
}

}  // namespace

Dialogs& MessageBoxes() {
    return realBoxes;
}

ScopedDialogs::ScopedDialogs(Dialogs& replacement) : previous_(current) {
    current = &replacement;
}
ScopedDialogs::~ScopedDialogs() {
    current = previous_;
}

void ShowMessage(const QString& text) {
    current->message(text);
}

QString ExceptionText(const std::exception_ptr& error) {
    QString text = innermostMessage(error);
    // "Failed" ends in 0x64 and becomes "Failed."; "Why?" (0x3F) gains a dot too, but "Stop!"
    // (0x21) does not.
    if (!text.isEmpty() && text.back().unicode() > u'.') text += u'.';
    return text;
}

void ShowException(const std::exception_ptr& error) {
    try {
        // Only the outermost exception is tested, so an EAbort nested inside another type still
        // brings up the box.
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    current->error(ExceptionText(error));
}

}  // namespace fmx
