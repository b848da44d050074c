#include "app/form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "app/handler.h"

namespace fmx {
namespace {

QPointer<TForm> mainForm;

// The frame the window manager gave the last framed window: the best guess for a window shown
// for the first time, whose own frame is known only once it is on screen.
QMargins lastFrame;

QMargins frameOf(const QWidget* w) {
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

QMargins expectedFrame(const TForm* form) {
    if (form->Settings().BorderStyle == bsNone) return {};
    const QMargins own = frameOf(form);
    return own.isNull() ? lastFrame : own;
}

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
    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(50);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { checkFrame(); });
}

TForm::~TForm() {
    if (modalLoop_) modalLoop_->exit();
}

void TForm::placeForShowing() {
    const QMargins frame = expectedFrame(this);
    QRect outer;  // the frame as it will be on screen, as far as it is known yet
    QRect area;
    const TForm* main = MainForm();
    switch (settings_.Position) {
        case poDesigned:
            // Where it was put at construction, or moved to since: pos() is the frame's corner.
            outer = QRect(pos(), size().grownBy(frame));
            break;
        case poMainFormCenter:
        case poOwnerFormCenter:
            if (main && main != this) area = main->geometry();
            [[fallthrough]];
        case poScreenCenter: {
            if (area.isNull())
                if (QScreen* screen = QGuiApplication::primaryScreen())
                    area = screen->availableGeometry();
            QRect client(QPoint(), size());
            client.moveCenter(area.center());
            setGeometry(client);
            outer = client.marginsAdded(frame);
            break;
        }
    }
    if (!frameOf(this).isNull()) outer = frameGeometry();  // shown before: its own frame
    keepOnScreen(outer, frame);
    // The frame may be known only once the window is on screen (under a window manager, when
    // it has framed the window): the place is checked again then.
    frameAwaited_ = settings_.BorderStyle != bsNone && frameOf(this).isNull();
    frameChecks_ = 0;
}

void TForm::keepOnScreen(const QRect& outer, const QMargins& frame) {
    QScreen* screen = QGuiApplication::screenAt(outer.topLeft());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    if (area.contains(outer)) return;
    // Too large for the screen: made smaller, never larger than designed.
    const QSize client = size().boundedTo(area.size().shrunkBy(frame)).expandedTo({1, 1});
    if (client != size() && settings_.BorderStyle == bsSingle) setFixedSize(client);
    QRect fitted(outer.topLeft(), client.grownBy(frame));
    fitted.moveLeft(
        std::max(area.left(), std::min(fitted.left(), area.right() + 1 - fitted.width())));
    fitted.moveTop(
        std::max(area.top(), std::min(fitted.top(), area.bottom() + 1 - fitted.height())));
    setGeometry(fitted.marginsRemoved(frame));
}

bool TForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The window manager reports the frame on its own time: after mapping, reparenting or
    // activating the window; the first of these events after which it is known decides.
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::Paint:
            checkFrame();
            break;
        default:
            break;
    }
    return handled;
}

void TForm::checkFrame() {
    if (!frameAwaited_ || !isVisible()) return;
    const QMargins frame = frameOf(this);
    if (frame.isNull()) {
        // Its extents can come after the last event the window gets: asked again for a while
        // (no window manager, no frame: it gives up).
        if (frameChecks_ < 40 && !frameTimer_.isActive()) {
            ++frameChecks_;
            frameTimer_.start();
        }
        return;
    }
    frameAwaited_ = false;
    lastFrame = frame;
    keepOnScreen(frameGeometry(), frame);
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
    checkFrame();  // a platform that draws the frame itself knows it as soon as it is shown
    raise();
    activateWindow();
}

void TForm::ShowModal() {
    if (isVisible() || modalLoop_) throw std::logic_error("Cannot make a visible window modal");
    setWindowModality(Qt::ApplicationModal);
    placeForShowing();
    show();
    checkFrame();  // a platform that draws the frame itself knows it as soon as it is shown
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
