// TForm: a top-level window with FMX's window-level settings and FMX's showing and closing.
//
//     class TRecords : public fmx::TForm {
//     public:
//         TRecords()
//             : TForm({.Caption = "Natijalar", .ClientWidth = 453, .ClientHeight = 411,
//                      .Position = fmx::poScreenCenter, .BorderStyle = fmx::bsSingle,
//                      .BorderIcons = fmx::biSystemMenu | fmx::biMinimize}) {
//             Grid = new QTableWidget(this);              // controls go straight on the form
//             fmx::place(Grid, fmx::Align::Client);
//         }
//         void FormCreate() override;                    // OnCreate
//     protected:
//         void FormClose() override;                     // OnClose
//     };
//
//     // in TAuthorization's constructor (handler.h):
//     fmx::connect(Registration, &QPushButton::clicked, this, &TAuthorization::RegistrationClick);
//     void TAuthorization::RegistrationClick() { Regis->ShowModal(); }
//
// Showing and closing, as FMX does them:
// - ShowModal() shows the form application-modal (every other window of the program is blocked)
//   and returns only once the form has been closed, running events meanwhile; modal showings
//   nest. Close() on a form shown modally ends its showing when control is back in its own
//   modal loop, that is after the handler that called Close() has returned, including any
//   modal showing that handler started. So a dialog whose handler calls Close() and then
//   ShowModal() on another form stays on screen beneath it until that form has closed and the
//   handler has returned. When the showing ends, FormClose() runs, then the form is hidden.
// - The frame's close button (or QWidget::close()) on a modal form ends its showing as soon as
//   that event has been handled.
// - On a form not shown modally, Close() closes it once the current handler has returned (the
//   close is posted); closing runs FormClose() and hides the form.
// - Closing never destroys a form: it keeps its controls and contents for the next showing.
// - Closing the main form (MainForm()) ends the application: every event loop returns.
#pragma once

#include <QFlags>
#include <QString>
#include <QTimer>
#include <QWidget>

class QEventLoop;

namespace fmx {

// Whatever the position, a window is kept inside the available area of its screen (its frame
// included), moved and if need be made smaller: a place or size designed for a larger screen
// would otherwise put its edges, and the controls along them, out of reach.
enum TFormPosition {
    poDesigned,         // at Left, Top (the frame's top-left, on the screen)
    poScreenCenter,     // client area centred on the primary screen, at every showing
    poMainFormCenter,   // centred on the main form, at every showing (screen if none)
    poOwnerFormCenter,  // forms here are owned by the application: as poMainFormCenter
};

enum TFormBorderStyle {
    bsNone,      // no frame and no title bar
    bsSingle,    // fixed size
    bsSizeable,  // resizable, the system's own frame
};

enum TBorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4 };
Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBorderIcons)

// One row of a window table; fields in that order so designated initialisers read like it.
// Start with .Caption: GCC 12 warns (-Wmissing-field-initializers) when leading fields are left
// out.
struct TFormSettings {
    QString Caption;
    int ClientWidth = 640;
    int ClientHeight = 480;
    TFormPosition Position = poDesigned;
    int Left = 0;
    int Top = 0;
    TFormBorderStyle BorderStyle = bsSizeable;
    TBorderIcons BorderIcons = {biSystemMenu, biMinimize, biMaximize};
};

class TForm : public QWidget {
public:
    // Applies the settings; the form starts hidden. Build controls in the derived constructor.
    explicit TForm(const TFormSettings& settings);
    ~TForm() override;

    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // Shows the form without blocking the others (the main form is shown this way).
    void Show();
    // Shows the form modally; returns once it is closed. A form already visible is refused
    // (std::logic_error, shown by the default exception display).
    void ShowModal();
    // Closes the form once the current handler has returned (see above).
    void Close();
    // Whether a modal showing of this form is running (Close() may already have ended it).
    bool IsModal() const { return modalLoop_ != nullptr; }

    const TFormSettings& Settings() const { return settings_; }

    // OnCreate: run once by TApplication right after the constructor, with the form's global
    // already set. A test that constructs a form itself calls it when it needs it.
    virtual void FormCreate() {}

protected:
    // OnClose: runs on every close, by any means, before the form is hidden. The form is
    // hidden even if it throws; the exception then leaves ShowModal() (ending the handler that
    // called it) or, for a form not shown modally, goes to the default exception display.
    virtual void FormClose() {}

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeForShowing();
    void keepOnScreen(const QRect& outer, const QMargins& frame);
    void checkFrame();

    // Set while a showing waits for the window manager's frame, to check the place once more
    // with the frame's real size.
    bool frameAwaited_ = false;
    int frameChecks_ = 0;
    QTimer frameTimer_;

    TFormSettings settings_;
    QEventLoop* modalLoop_ = nullptr;
};

// The main form: TApplication makes the first form it creates the main form; closing it ends
// the application. Tests may set it (nullptr for none).
TForm* MainForm();
void SetMainForm(TForm* form);

}  // namespace fmx
