// Login: the administrator's sign-in dialog, shown by the test window's "Admin" button over the
// dim overlay. Accepted credentials (exam/admin_settings.h) open the administration window; any
// other way out hides the overlay.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/form.h"
#include "student/Rectangle.h"

class TLogin : public fmx::TForm {
    // tr() in this class's own context; a form has no Q_OBJECT, so it would get QWidget's.
    Q_DECLARE_TR_FUNCTIONS(TLogin)

public:
    TLogin();

    TRectangle* top;
    QLabel* Title;
    QToolButton* SpeedButton1;
    QWidget* Layout1;
    QLineEdit* username;
    QLineEdit* password;
    QWidget* Layout2;
    QToolButton* SpeedButton2;

    // "x": hides the overlay and closes the dialog.
    void SpeedButton1Click();
    // "Kirish": the sign-in check.
    void SpeedButton2Click();
    // A key pressed in the password box, as its Windows virtual-key code; 13 (Enter) runs the
    // sign-in check.
    void passwordKeyDown(int Key);

protected:
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TLogin* Login;
