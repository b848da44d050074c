#include "accounts/RegistrationUnit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <stdexcept>

#include "accounts/MainConnection.h"
#include "accounts/Windows7Style.h"
#include "app/dialogs.h"
#include "app/fmx_layout.h"
#include "app/handler.h"
#include "data/password.h"
#include "jet/error.h"

TRegis* Regis = nullptr;

namespace {

QLineEdit* stackedEdit(QWidget* form, const QString& prompt) {
    auto* edit = new QLineEdit(form);
    edit->setPlaceholderText(prompt);
    edit->setAccessibleName(prompt);
    fmx::place(edit, fmx::Align::Top, {.left = 40, .top = 20, .right = 40}, {-1, 22});
    return edit;
}

// Posts the new users row. An older file may give parol fewer characters than the hashed form
// needs; the engine refuses the row then (nothing is stored), and the teacher is told plainly
// what to change, since storing the password in the clear instead is never an option. The
// engine's wording is the only sign of which column refused (no field size is exposed).
void postNewUser(TADOQuery& query, qsizetype storedLength) {
    try {
        query.Post();
    } catch (const jet::Error& e) {
        static const QRegularExpression parolTooShort(
            QStringLiteral("^cannot store text of \\d+ characters in column parol of table "
                           "users, which holds at most (\\d+)$"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = parolTooShort.match(QString::fromUtf8(e.what()));
        if (!m.hasMatch()) throw;
        throw std::runtime_error(
            TRegis::tr("The column parol of table users holds at most %1 characters, too "
                       "short for a protected password, which needs %2; nothing was "
                       "stored. Widen the column to 255 characters, as sinov-db create "
                       "makes it")
                .arg(m.captured(1))
                .arg(storedLength)
                .toStdString());
    }
}

}  // namespace

TRegis::TRegis()
    : TForm({.Caption = tr("Ro'yxatdan o'tish"),
             .ClientWidth = 380,
             .ClientHeight = 319,
             .Position = fmx::poScreenCenter,
             .BorderStyle = fmx::bsSizeable}) {
    setStyleSheet(accounts::Windows7StyleBook());  // StyleBook1

    Edit1 = stackedEdit(this, tr("Ismi"));
    Edit2 = stackedEdit(this, tr("Familiyasi"));
    Edit3 = stackedEdit(this, tr("Login"));
    Edit4 = stackedEdit(this, tr("Parol"));
    Edit4->setEchoMode(QLineEdit::Password);
    Edit5 = stackedEdit(this, tr("Pochta"));

    Layout1 = new QWidget(this);
    fmx::place(Layout1, fmx::Align::Top, {}, {-1, 63});
    Button1 = new QPushButton(tr("Ro'yxatdan o'tish"), Layout1);
    Button1->setAccessibleName(Button1->text());
    fmx::place(Button1, fmx::Align::Center, {}, {129, 35});
    Button1->setAutoDefault(false);

    fmx::connect(Button1, &QPushButton::clicked, this, &TRegis::Button1Click);
}

void TRegis::Button1Click() {
    const QString firstname = Edit1->text();
    const QString lastname = Edit2->text();
    const QString login = Edit3->text();
    const QString password = Edit4->text();
    const QString pochta = Edit5->text();

    // Opened before the entries are tested, so a database fault is reported even for an
    // incomplete form.
    accounts::BindToMainConnection(Query);
    Query.Close();
    Query.SQL.setText(QStringLiteral("Select * from users"));
    Query.Open();

    // Empty means no characters at all: blanks are stored as typed.
    for (const QString* entry : {&firstname, &lastname, &login, &password, &pochta}) {
        if (entry->isEmpty()) {
            fmx::ShowMessage(tr("Iltimos malumotni to'liq to'ldiring"));
            return;
        }
    }

    const QString stored = data::hashPassword(password);
    Query.Append();
    Query.FieldValues[QStringLiteral("login")] = login;
    Query.FieldValues[QStringLiteral("parol")] = stored;
    Query.FieldValues[QStringLiteral("firstname")] = firstname;
    Query.FieldValues[QStringLiteral("lastname")] = lastname;
    Query.FieldValues[QStringLiteral("pochta")] = pochta;
    postNewUser(Query, stored.size());

    fmx::ShowMessage(tr("Ro'yxatdan muvoffaqqiyatli o'tdingiz!"));
}
