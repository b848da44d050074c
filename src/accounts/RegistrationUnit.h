// Regis: the registration window. Five entries become one new row of users, the password in
// its hashed form; nobody is signed in.
#pragma once

#include <QCoreApplication>

#include "app/form.h"
#include "data/query.h"

class QLineEdit;
class QPushButton;

class TRegis : public fmx::TForm {
    // tr() in this class's own context; a form has no Q_OBJECT, so it would get QWidget's.
    Q_DECLARE_TR_FUNCTIONS(TRegis)

public:
    TRegis();

    void Button1Click();

    QLineEdit* Edit1;  // first name
    QLineEdit* Edit2;  // last name
    QLineEdit* Edit3;  // login
    QLineEdit* Edit4;  // password
    QLineEdit* Edit5;  // e-mail address
    QWidget* Layout1;
    QPushButton* Button1;
    TADOQuery Query;
};

extern TRegis* Regis;
