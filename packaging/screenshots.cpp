// sinov-screenshots: pictures of the six windows and the two boxes for the README, taken by
// driving the real windows on the database.mdb in the working directory (a fresh demo made by
// `sinov-db create --demo`; scripts/screenshots makes one and runs this under Xvfb).
//
//   sinov-screenshots OUTPUT_DIR
//
// It registers one student, answers two topics as that student and then photographs each
// window in a state a user would see. Every picture is the window on the screen with its frame.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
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

// Shows the window as the program does and photographs it from the screen, frame and all, as
// a user sees it (ImageMagick's import over the X display), once the window manager has framed
// it and it has been drawn.
void save(QWidget* window, const char* name) {
    if (auto* form = dynamic_cast<fmx::TForm*>(window))
        form->Show();
    else
        window->show();
    window->raise();
    const bool framed = !(window->windowFlags() & Qt::FramelessWindowHint);
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() &&
           !(window->windowHandle() && window->windowHandle()->isExposed() &&
             (!framed || window->frameGeometry() != window->geometry()))) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    for (int i = 0; i < 10; ++i) {  // the frame's own drawing and a move into the screen
        QApplication::processEvents();
        QThread::msleep(30);
    }
    const QRect f = window->frameGeometry();
    const QString path = QDir(outputDir).filePath(QString::fromLatin1(name) + ".png");
    const QString crop =
        QStringLiteral("%1x%2+%3+%4").arg(f.width()).arg(f.height()).arg(f.x()).arg(f.y());
    if (QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           QStringLiteral("-crop"), crop, path}) != 0)
        throw std::runtime_error("cannot take " + path.toStdString() + " with import");
    std::fprintf(stderr, "sinov-screenshots: %s (%s)\n", qPrintable(path), qPrintable(crop));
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
    fmx::ShowException(std::make_exception_ptr(std::runtime_error(
        "/home/o'qituvchi/database.mdb is busy: another program is writing it")));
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
