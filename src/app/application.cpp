/*
 * Moves each window from a pending queue to a list of created forms, and later empties that list
 * from the back. Run() finishes creation before it shows the main form and enters the event loop.
 * Exceptions from creation pass through Run() to its caller, while notify() catches those escaping
 * event handlers.
 */
#include "app/application.h"

#include <exception>
#include <utility>

#include "app/dialogs.h"

namespace fmx {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("sinov"));
    setQuitOnLastWindowClosed(false);  // the main form's closing ends the program
}

// Before QApplication goes; last first, since later forms use earlier ones (Main's connection).
TApplication::~TApplication() {
    DestroyForms();
}

void TApplication::DestroyForms() {
    pending_.clear();
    while (!forms_.empty()) {
        Created last = std::move(forms_.back());
        forms_.pop_back();
        delete last.form;
        // The global still points at the form while its destructor runs.
        last.forget();
    }
}

void TApplication::RealCreateForms() {
    while (!pending_.empty()) {
        Registration next = std::move(pending_.front());
        pending_.erase(pending_.begin());
        TForm* form = next.create();
        // Listed before FormCreate(), so a form whose FormCreate() throws is still destroyed with
        // the others.
        forms_.push_back({form, std::move(next.forget)});
        if (!MainForm()) SetMainForm(form);
        form->FormCreate();
    }
}

void TApplication::Run() {
    RealCreateForms();
    if (TForm* main = MainForm()) {
        main->Show();
        exec();
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

}  // namespace fmx
