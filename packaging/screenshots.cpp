// sinov-screenshots: pictures of the six windows and the two boxes for the README, taken by
// driving the real windows on the database.mdb in the working directory (a fresh demo made by
// `sinov-db create --demo`; scripts/screenshots makes one and runs this under Xvfb).
//
//   sinov-screenshots OUTPUT_DIR
//
// It registers one student, answers two topics as that student and then photographs each
// window in a state a user would see. Every picture is the window's client area.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

#include "accounts/AuthorizationUnit.h"
#include "accounts/RecordsUnit.h"
#include "accounts/RegistrationUnit.h"
#include "admin/AdminUnit.h"
#include "admin/LoginUnit.h"
#include "app/Forms.h"
#include "app/dialogs.h"
#include "test/MainUnit.h"
#include "test/TestFrame.h"

namespace {

QString outputDir;

void save(QWidget* window, const char* name) {
    window->show();
    window->raise();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString path = QDir(outputDir).filePath(QString::fromLatin1(name) + ".png");
    if (!window->grab().save(path)) throw std::runtime_error("cannot write " + path.toStdString());
    std::fprintf(stderr, "sinov-screenshots: %s\n", qPrintable(path));
}

// A real box blocks until dismissed: photograph it from inside its loop, then press OK.
void saveNextBox(const char* name) {
    QTimer::singleShot(300, [name] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        save(box, name);
        for (auto* button : box->findChildren<QAbstractButton*>()) button->click();
    });
}

// Picks option `choice` (0..3 = A..D) on every card, as a click would.
void answerAll(int choice) {
    for (TTestF* card : Main->Cards) {
        TRadioButton* options[] = {card->A, card->B, card->C, card->D};
        options[choice]->click();
    }
}

void take() {
    // Registration, with what a student types; the box it shows is recorded, not shown.
    {
        fmx::DialogRecorder quiet;
        fmx::ScopedDialogs use(quiet);
        Regis->Edit1->setText(QStringLiteral("Dilnoza"));
        Regis->Edit2->setText(QStringLiteral("Yo'ldosheva"));
        Regis->Edit3->setText(QStringLiteral("dilnoza"));
        Regis->Edit4->setText(QStringLiteral("o'rik-2026"));
        Regis->Edit5->setText(QStringLiteral("dilnoza@maktab.uz"));
        Regis->Button1Click();
        if (!quiet.errors.isEmpty()) throw std::runtime_error(quiet.errors.front().toStdString());
    }
    save(Regis, "registration");
    Regis->hide();

    Authorization->Edit1->setText(QStringLiteral("dilnoza"));
    save(Authorization, "authorization");

    // Two topics answered by the new student (the demo's first account), the second shown.
    Main->UserId = 1;
    for (int topic = 0; topic < 2 && topic < Main->TemaBox->count(); ++topic) {
        Main->TemaBox->setCurrentIndex(topic);
        Main->TemaBoxChange();
        answerAll(topic);
        Main->checkClick();
    }
    save(Main, "test");
    Main->hide();

    Records->FormCreate();
    save(Records, "results");
    Records->hide();

    Login->username->setText(QStringLiteral("admin"));
    save(Login, "admin-sign-in");
    Login->hide();

    save(Admin, "administration");
    Admin->hide();

    saveNextBox("message");
    fmx::ShowMessage(QStringLiteral("Ro'yxatdan muvoffaqqiyatli o'tdingiz!"));
    saveNextBox("error");
    fmx::ShowException(std::make_exception_ptr(
        std::runtime_error("/home/o'qituvchi/database.mdb is busy: another program is writing it")));
}

}  // namespace

int main(int argc, char** argv) {
    fmx::TApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: sinov-screenshots OUTPUT_DIR\n", stderr);
        return 2;
    }
    outputDir = QString::fromLocal8Bit(argv[1]);
    try {
        QDir().mkpath(outputDir);
        RegisterForms(application);
        application.RealCreateForms();
        take();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sinov-screenshots: %s\n", e.what());
        return 1;
    }
    return 0;
}
