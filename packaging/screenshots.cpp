// sinov-screenshots: pictures of the six windows, the administration window's added tabs and
// the two boxes for the README, taken by driving the real windows on the database.mdb in the
// working directory (a fresh demo made by `sinov-db create --demo`; scripts/screenshots makes
// one and runs this under Xvfb).
//
//   sinov-screenshots OUTPUT_DIR
//
// It registers one student, answers two topics as that student and then photographs each
// window in a state a user would see. Every picture is the window on the screen with its frame.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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
#include "admin/BankTab.h"
#include "admin/LoginUnit.h"
#include "admin/OptionsTab.h"
#include "admin/ReportTab.h"
#include "app/Forms.h"
#include "app/dialogs.h"
#include "student/MainUnit.h"
#include "student/TestFrame.h"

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

// A teacher's small file of questions, in Aiken's plain-text form: question, four options,
// the right letter.
const char* const kQuestionFile =
    "O'zbekistonning poytaxti qaysi shahar?\nA) Samarqand\nB) Toshkent\nC) Buxoro\nD) Xiva\n"
    "ANSWER: B\n\n"
    "Registon maydoni qaysi shaharda?\nA) Samarqand\nB) Buxoro\nC) Xiva\nD) Qo'qon\n"
    "ANSWER: A\n\n"
    "Ichan qal'a qaysi shaharda joylashgan?\nA) Termiz\nB) Navoiy\nC) Xiva\nD) Jizzax\n"
    "ANSWER: C\n\n"
    "Qizilqum qanday tabiiy hudud?\nA) Tog'\nB) Vodiy\nC) Ko'l\nD) Cho'l\nANSWER: D\n\n"
    "Eng katta okean qaysi?\nA) Atlantika\nB) Hind\nC) Tinch\nD) Shimoliy Muz\n"
    "ANSWER: C\n\n"
    "Eng baland tog' cho'qqisi qaysi?\nA) Everest\nB) Elbrus\nC) Kilimanjaro\nD) Monblan\n"
    "ANSWER: A\n\n"
    "Nil daryosi qaysi materikda oqadi?\nA) Osiyo\nB) Afrika\nC) Yevropa\nD) Avstraliya\n"
    "ANSWER: B\n\n"
    "Eng kichik materik qaysi?\nA) Antarktida\nB) Yevropa\nC) Afrika\nD) Avstraliya\n"
    "ANSWER: D\n\n"
    "Toshkent qaysi daryo vodiysida joylashgan?\nA) Zarafshon\nB) Chirchiq\n"
    "C) Qashqadaryo\nD) Surxondaryo\nANSWER: B\n\n"
    "Quyosh qaysi tomondan chiqadi?\nA) Sharq\nB) G'arb\nC) Shimol\nD) Janub\nANSWER: A\n\n"
    "Yer Quyosh atrofini taxminan necha kunda aylanib chiqadi?\nA) 30\nB) 180\nC) 365\n"
    "D) 24\nANSWER: C\n\n"
    "Orol dengizi qaysi ikki davlat hududida?\nA) O'zbekiston va Qozog'iston\n"
    "B) O'zbekiston va Turkmaniston\nC) Qozog'iston va Rossiya\n"
    "D) Tojikiston va Qirg'iziston\nANSWER: A\n\n"
    "Ekvator Yerni qanday qismlarga ajratadi?\nA) G'arbiy va sharqiy yarimsharlar\n"
    "B) Materiklar va okeanlar\nC) Shimoliy va janubiy yarimsharlar\n"
    "D) Tog'lar va tekisliklar\nANSWER: C\n\n"
    "Zarafshon daryosi qaysi viloyatlardan oqib o'tadi?\nA) Samarqand va Buxoro\n"
    "B) Xorazm va Navoiy\nC) Farg'ona va Andijon\nD) Toshkent va Sirdaryo\nANSWER: A\n";

// The administration window's tabs beside the designed six, each with what a teacher has
// chosen or loaded in it.
void adminTabs() {
    Admin->TabControl1->setCurrentWidget(Admin->SettingsTab);
    emit Admin->SettingsTab->Click();
    if (Admin->Settings->TemaBox->count() > 0) Admin->Settings->TemaBox->setCurrentIndex(0);
    Admin->Settings->ShuffleQuestions->setChecked(true);
    Admin->Settings->QuestionCount->setText(QStringLiteral("10"));
    Admin->Settings->Minutes->setText(QStringLiteral("15"));
    save(Admin, "settings-tab");

    const QString file = QDir::current().filePath(QStringLiteral("geografiya.txt"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(kQuestionFile) < 0)
            throw std::runtime_error("cannot write " + file.toStdString());
    }
    Admin->TabControl1->setCurrentWidget(Admin->BankItem);
    emit Admin->BankItem->Click();
    Admin->BankTab->TopicBox->setEditText(QStringLiteral("Geografiya"));
    Admin->BankTab->LoadFile(file);
    save(Admin, "bank-tab");

    QWidget* report = Admin->ReportTab->parentWidget();
    Admin->TabControl1->setCurrentWidget(report);
    emit static_cast<TTabItem*>(report)->Click();
    if (Admin->ReportTab->Topics->count() > 0)
        Admin->ReportTab->Topics->item(0)->setCheckState(Qt::Checked);
    Admin->ReportTab->FromCheck->setChecked(true);
    save(Admin, "report-tab");
    Admin->TabControl1->setCurrentIndex(0);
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
    adminTabs();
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
