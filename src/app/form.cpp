#include "app/form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <stdexcept>

#include "app/handler.h"

namespace fmx {
namespace {

QPointer<TForm> mainForm;

Qt::WindowFlags flagsFor(const TFormSettings& s) {
    Qt::WindowFlags f = Qt::Window;
    if (s.BorderStyle == bsNone) return f | Qt::FramelessWindowHint;
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (s.BorderIcons & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (s.BorderIcons & biMinimize) f |= Qt::WindowMinimizeButtonHint;
    if (s.BorderIcons & biMaximize && s.BorderStyle == bsSizeable)
        f |= Qt::WindowMaximizeButtonHint;
    return f;
}

}  // namespace

TForm* MainForm() {
    return mainForm;
}
void SetMainForm(TForm* form) {
    mainForm = form;
}

TForm::TForm(const TFormSettings& settings) : QWidget(nullptr), settings_(settings) {
    setWindowFlags(flagsFor(settings));
    setWindowTitle(settings.Caption);
    // Only the main form's closing ends the program, not the last window's.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (settings.BorderStyle == bsSingle)
        setFixedSize(settings.ClientWidth, settings.ClientHeight);
    else
        resize(settings.ClientWidth, settings.ClientHeight);
    if (settings.Position == poDesigned) move(settings.Left, settings.Top);
}

TForm::~TForm() {
    if (modalLoop_) modalLoop_->exit();
}

void TForm::placeForShowing() {
    QRect area;
    const TForm* main = MainForm();
    switch (settings_.Position) {
        case poDesigned:
            return;  // where it was put at construction, or moved to since
        case poMainFormCenter:
        case poOwnerFormCenter:
            if (main && main != this) area = main->geometry();
            break;
        case poScreenCenter:
            break;
    }
    if (area.isNull())
        if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    QRect r(QPoint(), size());
    r.moveCenter(area.center());
    setGeometry(r);
}

void TForm::Show() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    setWindowModality(Qt::NonModal);
    placeForShowing();
    show();
    raise();
    activateWindow();
}

void TForm::ShowModal() {
    if (isVisible() || modalLoop_) throw std::logic_error("Cannot make a visible window modal");
    setWindowModality(Qt::ApplicationModal);
    placeForShowing();
    show();
    raise();
    activateWindow();

    QPointer<TForm> self(this);
    QEventLoop loop;
    modalLoop_ = &loop;
    struct EndShowing {  // also when an event loop without notify() lets an exception through
        QPointer<TForm>& form;
        ~EndShowing() {
            if (!form) return;
            form->modalLoop_ = nullptr;
            form->hide();
            form->setWindowModality(Qt::NonModal);
        }
    } end{self};
    loop.exec(QEventLoop::DialogExec);
    if (self) {
        self->modalLoop_ = nullptr;  // the showing is over; a Close() from FormClose is posted
        self->FormClose();
    }
}

void TForm::Close() {
    if (modalLoop_) {
        modalLoop_->exit();  // seen by this form's loop only once the current handler returns
        return;
    }
    QTimer::singleShot(0, this, [this] { close(); });
}

void TForm::closeEvent(QCloseEvent* event) {
    if (modalLoop_) {
        event->ignore();  // ShowModal runs FormClose and hides when its loop returns
        modalLoop_->exit();
        return;
    }
    RunHandler([this] { FormClose(); });  // called from Qt's code: stop exceptions here
    event->accept();
    if (this == MainForm()) QCoreApplication::exit(0);
}

}  // namespace fmx
