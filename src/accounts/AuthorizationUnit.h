// Authorization: the sign-in window and the program's main window. A student's login and
// password open the test window; two more buttons open registration and the results table.
#pragma once

#include <QCoreApplication>

#include "app/form.h"
#include "data/query.h"

class QLineEdit;
class QPushButton;

class TAuthorization : public fmx::TForm {
    // tr() in this class's own context; a form has no Q_OBJECT, so it would get QWidget's.
    Q_DECLARE_TR_FUNCTIONS(TAuthorization)

public:
    TAuthorization();

    // Looks the login up, verifies the password against every row found (the last verifying
    // row wins), then hands its id to the test window and shows it; else the error message.
    void LoginClick();
    void RegistrationClick();
    // Re-reads the results, then shows them.
    void Button1Click();

    QWidget* Layout1;
    QWidget* Layout2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QWidget* Layout3;
    QPushButton* Login;
    QPushButton* Registration;
    QPushButton* Button1;
    TADOQuery Query;
};

extern TAuthorization* Authorization;
