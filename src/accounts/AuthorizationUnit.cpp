#include "accounts/AuthorizationUnit.h"

#include <QLineEdit>
#include <QPushButton>

#include "accounts/MainConnection.h"
#include "accounts/RecordsUnit.h"
#include "accounts/RegistrationUnit.h"
#include "accounts/Windows7Style.h"
#include "app/dialogs.h"
#include "app/fmx_layout.h"
#include "app/handler.h"
#include "data/password.h"
#include "student/MainUnit.h"

TAuthorization* Authorization = nullptr;

TAuthorization::TAuthorization()
    : TForm({.Caption = tr("Authorization"),
             .ClientWidth = 210,
             .ClientHeight = 232,
             .Position = fmx::poScreenCenter,
             .BorderStyle = fmx::bsSingle,
             .BorderIcons = fmx::biSystemMenu | fmx::biMinimize}) {
    setStyleSheet(accounts::Windows7StyleBook());  // StyleBook1

    Layout1 = new QWidget(this);
    fmx::place(Layout1, fmx::Align::Top, {.top = 41}, {-1, 117});
    Layout2 = new QWidget(Layout1);
    fmx::place(Layout2, fmx::Align::HorzCenter, {}, {183, 117});

    Edit1 = new QLineEdit(Layout2);
    Edit1->setPlaceholderText(tr("Login"));
    Edit1->setAccessibleName(Edit1->placeholderText());
    fmx::place(Edit1, fmx::Align::Top, {.top = 10}, {-1, 22});
    Edit2 = new QLineEdit(Layout2);
    Edit2->setPlaceholderText(tr("Parol"));
    Edit2->setAccessibleName(Edit2->placeholderText());
    Edit2->setEchoMode(QLineEdit::Password);
    fmx::place(Edit2, fmx::Align::Top, {.top = 10}, {-1, 22});

    Layout3 = new QWidget(Layout2);
    fmx::place(Layout3, fmx::Align::Bottom, {}, {-1, 29});
    Login = new QPushButton(tr("Kirish"), Layout3);
    fmx::place(Login, fmx::Align::Left, {}, {65, 29});
    Registration = new QPushButton(tr("Ro'yxatdan o'tish"), Layout3);
    fmx::place(Registration, fmx::Align::Client, {.left = 10});

    Button1 = new QPushButton(tr("Natijalar"), this);
    fmx::placeAt(Button1, {16, 168, 177, 22});

    // Signing in is by the "Kirish" button only: no default button, Enter does nothing.
    for (QPushButton* b : {Login, Registration, Button1}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setAccessibleName(b->text());
    }

    fmx::connect(Login, &QPushButton::clicked, this, &TAuthorization::LoginClick);
    fmx::connect(Registration, &QPushButton::clicked, this, &TAuthorization::RegistrationClick);
    fmx::connect(Button1, &QPushButton::clicked, this, &TAuthorization::Button1Click);
}

void TAuthorization::LoginClick() {
    const QString login = Edit1->text();
    const QString password = Edit2->text();

    accounts::BindToMainConnection(Query);
    Query.Close();
    Query.SQL.setText(QStringLiteral("SELECT * FROM users WHERE login = :login"));
    Query.Parameters.ParamByName(QStringLiteral("login")).Value = login;
    Query.Open();

    bool matched = false;
    qint32 id = 0;
    // An unknown login costs one verification too, so the time taken does not tell which
    // logins exist.
    if (Query.Eof()) {
        static const QString unknownLogin = data::hashPassword(QStringLiteral("no account"));
        data::verifyPassword(unknownLogin, password);
    }
    while (!Query.Eof()) {
        // A row without a password or an id names no account that could sign in: passed over.
        const TFieldValue parol = Query.FieldValues[QStringLiteral("parol")];
        const TFieldValue rowId = Query.FieldValues[QStringLiteral("id")];
        if (!parol.IsNull() && !rowId.IsNull() &&
            data::verifyPassword(parol.AsString(), password)) {
            matched = true;
            id = rowId.AsInteger();
        }
        Query.Next();
    }

    if (!matched) {
        fmx::ShowMessage(tr("XATOOOOOOOOOOO!!!"));
        return;
    }
    Main->UserId = id;
    // Nothing of the last student's test is shown to, or checked for, this one.
    Main->ClearTest();
    Main->ShowModal();
}

void TAuthorization::RegistrationClick() {
    Regis->ShowModal();
}

void TAuthorization::Button1Click() {
    Records->FormCreate();  // a failure here ends the handler: the window is not shown
    Records->ShowModal();
}
