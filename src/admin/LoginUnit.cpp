#include "admin/LoginUnit.h"

#include <QKeyEvent>

#include "admin/AdminUnit.h"
#include "exam/admin_settings.h"
#include "app/dialogs.h"
#include "app/fmx_layout.h"
#include "app/handler.h"
#include "data/connection.h"
#include "data/server_setting.h"
#include "student/MainUnit.h"

TLogin* Login = nullptr;

namespace {

constexpr int vkReturn = 13;

// The Windows virtual-key code FMX reports for a Qt key (0 for keys no handler here tells
// apart).
int virtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return vkReturn;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Space:
            return 32;
        default:  // letters and digits share their codes
            return (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
                           (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
                       ? qtKey
                       : 0;
    }
}

QToolButton* speedButton(const QString& text, const QFont& font, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAccessibleName(text);
    b->setAutoRaise(true);            // flat until pointed at, as a speed button is
    b->setFocusPolicy(Qt::TabFocus);  // reachable by Tab, pressed by Space
    b->setFont(font);
    return b;
}

void setColor(QWidget* w, QPalette::ColorRole role, QColor color) {
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

}  // namespace

TLogin::TLogin()
    : TForm({.Caption = tr("Form1"),
             .ClientWidth = 213,
             .ClientHeight = 178,
             .Position = fmx::poMainFormCenter,
             .BorderStyle = fmx::bsNone}) {
    top = new TRectangle(this);
    top->SetFill(QColor::fromRgba(0xFF41DE7D));
    fmx::place(top, fmx::Align::Top, {}, {-1, 41});
    Title = new QLabel(tr("Kirish"), top);
    Title->setFont(fmx::Font(QStringLiteral("Calibri"), 20));
    setColor(Title, QPalette::WindowText, Qt::white);
    fmx::place(Title, fmx::Align::Left, {.left = 20}, {120, -1});
    //: The close button's glyph.
    SpeedButton1 = speedButton(tr("x"), fmx::Font(QStringLiteral("Consolas"), 20), top);
    SpeedButton1->setAccessibleName(tr("Yopish"));  // "x" says nothing when read out
    setColor(SpeedButton1, QPalette::ButtonText, QColor(0xFF, 0xF8, 0xDC));  // cornsilk
    fmx::place(SpeedButton1, fmx::Align::Right, fmx::Margins::all(5), {32, 31});

    Layout1 = new QWidget(this);
    fmx::place(Layout1, fmx::Align::Top, {.top = 40}, {-1, 61});
    username = new QLineEdit(Layout1);
    username->setAccessibleName(tr("Login"));
    fmx::place(username, fmx::Align::Top, {.left = 20, .right = 20}, {-1, 25});
    password = new QLineEdit(Layout1);
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(tr("Parol"));
    fmx::place(password, fmx::Align::Bottom, {.left = 20, .right = 20}, {-1, 25});

    Layout2 = new QWidget(this);
    fmx::placeAt(Layout2, {(213 - 75) / 2.0, 142, 75, 36});
    SpeedButton2 = speedButton(tr("Kirish"), fmx::Font(QStringLiteral("Calibri"), 20), Layout2);
    fmx::place(SpeedButton2, fmx::Align::Center, {}, {75, 39});

    fmx::connect(SpeedButton1, &QToolButton::clicked, this, &TLogin::SpeedButton1Click);
    fmx::connect(SpeedButton2, &QToolButton::clicked, this, &TLogin::SpeedButton2Click);
    password->installEventFilter(this);
}

bool TLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == password && event->type() == QEvent::KeyPress) {
        const int key = virtualKey(static_cast<QKeyEvent*>(event)->key());
        fmx::RunHandler([&] { passwordKeyDown(key); });
    }
    return TForm::eventFilter(watched, event);  // the box still gets the key
}

void TLogin::SpeedButton1Click() {
    Main->Shape->hide();
    Close();
}

namespace {

// On a school's server the server holds the administrator: the entries are a server role and
// its password, checked by connecting as that role to the server the test window uses. Null
// when the server refuses them, or when the role may not change topics (a student's role);
// a server that does not answer at all is an error, not a wrong password.
std::unique_ptr<TADOConnection> connectAsAdministrator(const QString& user,
                                                       const QString& password) {
    // Left empty, libpq would fill them from the computer's own files (.pgpass, PGUSER).
    if (user.isEmpty() || password.isEmpty()) return nullptr;
    auto connection = std::make_unique<TADOConnection>();
    connection->setConnectionString(Main->Connection->ConnectionString());
    connection->setServer(Main->Connection->Server());
    connection->setServerLogin(user, password);
    connection->setLoginPrompt(false);
    try {
        connection->Open();
    } catch (const std::exception&) {
        if (!data::serverAnswers(Main->Connection->Server())) throw;
        return nullptr;
    }
    if (!connection->MayChange(QStringLiteral("Tema")) ||
        !connection->MayChange(QStringLiteral("Mytable")))
        return nullptr;
    return connection;
}

}  // namespace

void TLogin::SpeedButton2Click() {
    std::unique_ptr<TADOConnection> connection;
    const bool onServer = !Main->Connection->Server().isEmpty();
    if (onServer) connection = connectAsAdministrator(username->text(), password->text());
    if (onServer ? !connection
                 : !admin_settings::verifyAdministrator(username->text(), password->text())) {
        fmx::ShowMessage(tr("Siz noto'g'ri login yoki parol kiritingiz!"));
        return;
    }
    // The dialog's showing ends once this handler returns, after the administration window
    // has closed, so it stays beneath that window meanwhile.
    Close();
    if (connection) Admin->UseConnection(std::move(connection));
    Admin->ShowModal();
}

void TLogin::passwordKeyDown(int Key) {
    if (Key == vkReturn) SpeedButton2Click();
}

void TLogin::FormClose() {
    // After a sign-in the administration window has already hidden the overlay; any other way
    // out leaves it to the dialog.
    Main->Shape->hide();
    // The next person at the dialog must not find the administrator's password waiting in it.
    password->setText(QString());
}
