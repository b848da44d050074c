// TApplication: FMX's application object. It registers the windows, creates them in order
// (the first becomes the main form), runs the event loop until the main form closes, and shows
// whatever escapes an event handler in the default exception display, after which the program
// goes on with the next event. It owns the forms and destroys them last to first.
//
//     int main(int argc, char** argv) {
//         fmx::TApplication application(argc, argv);
//         try {
//             application.SetFormFactorOrientations(fmx::AllOrientations);
//             application.CreateForm(Authorization);   // TAuthorization* Authorization;
//             application.CreateForm(Login);
//             ...
//             application.Run();
//         } catch (...) {                               // raised while creating the forms
//             fmx::ShowException(std::current_exception());
//         }
//         return 0;
//     }
#pragma once

#include <QApplication>
#include <QFlags>
#include <functional>
#include <vector>

#include "app/form.h"

namespace fmx {

enum TFormOrientation {
    Portrait = 0x1,
    Landscape = 0x2,
    InvertedPortrait = 0x4,
    InvertedLandscape = 0x8,
};
Q_DECLARE_FLAGS(TFormOrientations, TFormOrientation)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFormOrientations)
inline constexpr TFormOrientations AllOrientations{0xF};

class TApplication : public QApplication {
public:
    // Sets the application's name (the message box's caption) to "sinov".
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // A desktop window has no screen orientation to allow or forbid: nothing to do.
    void SetFormFactorOrientations(TFormOrientations) {}

    // Registers a form class to be created by RealCreateForms(); `reference` (the unit's global)
    // is set once T's constructor has returned, before FormCreate(), and reset when the
    // application destroys the form. T must be default-constructible.
    template <class T>
    void CreateForm(T*& reference) {
        pending_.push_back({[&reference] {
                                T* form = new T();
                                reference = form;
                                return static_cast<TForm*>(form);
                            },
                            [&reference] { reference = nullptr; }});
    }

    // Creates the registered forms not yet created, in registration order, each hidden, and runs
    // each one's FormCreate(); the first form created while there is no main form becomes it.
    // An exception from a constructor or FormCreate() leaves here; the forms created so far are
    // kept, the failing registration is dropped, later ones stay registered.
    void RealCreateForms();

    // Destroys the created forms, last to first, resetting their globals, and drops the
    // registrations not yet created. The destructor calls it; tests call it to start again.
    void DestroyForms();

    // RealCreateForms(), shows the main form, and runs the event loop until it is closed.
    void Run();

    // Exceptions escaping an event handler go to ShowException() and the event counts as not
    // handled. A backstop: connect handlers with fmx::connect (handler.h), which stops them
    // before they unwind through Qt's code.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    struct Registration {
        std::function<TForm*()> create;
        std::function<void()> forget;
    };
    struct Created {
        TForm* form;
        std::function<void()> forget;
    };
    std::vector<Registration> pending_;
    std::vector<Created> forms_;
};

}  // namespace fmx
