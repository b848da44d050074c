#include "test/MainUnit.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

#include "admin/LoginUnit.h"
#include "admin/admin_settings.h"
#include "app/handler.h"
#include "data/server_setting.h"
#include "test/TestFrame.h"

TMain* Main = nullptr;

namespace {

// The topic chosen last: selects its questions and goes into `records`.`tema`.
QString CurrentTema;

const QString kConnectionString = QStringLiteral(
    "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=database.mdb;"
    "Mode=Share Deny None;Persist Security Info=False;Jet OLEDB:System database=\"\";"
    "Jet OLEDB:Registry Path=\"\";Jet OLEDB:Database Password=\"\";Jet OLEDB:Engine Type=5;"
    "Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;"
    "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";"
    "Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
    "Jet OLEDB:Don't Copy Locale on Compact=False;"
    "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False");

QToolButton* speedButton(const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAccessibleName(text);
    b->setAutoRaise(true);            // flat until pointed at, as a speed button is
    b->setFocusPolicy(Qt::TabFocus);  // reachable by Tab, pressed by Space
    b->setFont(fmx::Font(QStringLiteral("Consolas"), 22));
    return b;
}

// The scroll box the cards go in; the keyboard stops on it, to scroll.
fmx::TVertScrollBox* cardBox(TMain* window) {
    auto* box = new fmx::TVertScrollBox(window);
    box->setAccessibleName(TMain::tr("Savollar"));
    fmx::place(box, fmx::Align::Client);
    return box;
}

void setTextColor(QLabel* label, QColor color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

}  // namespace

TMain::TMain()
    : TForm({.Caption = tr("Test"),
             .ClientWidth = 749,
             .ClientHeight = 483,
             .Position = fmx::poDesigned,
             .Left = 320,
             .Top = 133,
             .BorderStyle = fmx::bsSizeable}) {
    // There is one test window per run; it starts on no topic.
    CurrentTema.clear();

    Rectangle1 = new TRectangle(this);
    Rectangle1->SetFill(QColor::fromRgba(0xFF41DE7D));
    fmx::place(Rectangle1, fmx::Align::Top, {}, {-1, 50});
    Title = new QLabel(tr("Test"), Rectangle1);
    Title->setFont(fmx::Font(QStringLiteral("Calibri"), 25));
    setTextColor(Title, Qt::white);
    fmx::place(Title, fmx::Align::Left, {.left = 20}, {193, -1});
    TemaBox = new QComboBox(Rectangle1);
    TemaBox->setAccessibleName(tr("Mavzu"));
    fmx::place(TemaBox, fmx::Align::Right, {.top = 11, .right = 20, .bottom = 11}, {200, 28});

    VertScrollBox1 = cardBox(this);

    Rectangle2 = new TRectangle(this);
    Rectangle2->SetStroke(QColor::fromRgba(0xFFDDDDDD), 2, TRectangle::SideTop);
    fmx::place(Rectangle2, fmx::Align::Bottom, {}, {-1, 44});
    Admin = speedButton(tr("Admin"), Rectangle2);
    fmx::place(Admin, fmx::Align::Left, fmx::Margins::all(5), {96, 34});
    check = speedButton(tr("Tekshir"), Rectangle2);
    fmx::place(check, fmx::Align::Right, fmx::Margins::all(5), {96, 34});
    result = new QLabel(Rectangle2);
    result->setTextFormat(Qt::PlainText);
    result->setFont(fmx::Font(QStringLiteral("Calibri"), 25));
    setTextColor(result, QColor::fromRgba(0xFF5B5B5B));
    result->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    fmx::place(result, fmx::Align::Client);

    Shape = new TRectangle(this);
    Shape->SetFill(QColor::fromRgba(0x63000000));
    fmx::place(Shape, fmx::Align::Contents);
    Shape->hide();

    fmx::connect(TemaBox, &QComboBox::currentIndexChanged, this, &TMain::TemaBoxChange);
    fmx::connect(check, &QToolButton::clicked, this, &TMain::checkClick);
    fmx::connect(Admin, &QToolButton::clicked, this, &TMain::AdminClick);

    // The connection string carries the provider and the shared mode.
    Connection->setConnectionString(kConnectionString);
    // A school's server instead of the file, when the installation names one.
    Connection->setServer(data::serverSetting(admin_settings::lookupFiles()));
    Connection->setLoginPrompt(false);
    Connection->setConnected(true);
    Query->setConnection(Connection);
    Query->setCursorType(ctStatic);
    Query->SQL.setText(QStringLiteral("SELECT * FROM Tema;"));
    Query->Open();
    AddRecordQuery->setConnection(Connection);
    AddRecordQuery->setCursorType(ctStatic);
    AddRecordQuery->SQL.setText(QStringLiteral("select * from records"));
    AddRecordQuery->Open();

    LoadTopics();
}

TMain::~TMain() = default;

void TMain::LoadTopics() {
    // Filling the list is no choice of the student's: no change is reported, none is selected.
    const QSignalBlocker quiet(TemaBox);
    TemaBox->clear();
    Query->Close();
    Query->SQL.setText(QStringLiteral("SELECT * FROM tema"));
    Query->Open();
    TemaBox->clear();
    Query->First();
    while (!Query->Eof()) {
        TemaBox->addItem(Query->FieldValues[QStringLiteral("tema")].AsString());
        Query->Next();
    }
    TemaBox->setCurrentIndex(-1);
}

void TMain::TemaBoxChange() {
    result->setText(QString());
    LoadQuestions();
}

void TMain::LoadQuestions() {
    CurrentTema = TemaBox->currentText();
    Query->Close();
    Query->SQL.setText(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    Query->Parameters.ParamByName(QStringLiteral("tema")).Value = CurrentTema;
    Query->Open();
    QuestionCount = Query->RecordCount();

    // The cards go with their scroll box.
    Cards.clear();
    delete VertScrollBox1;
    VertScrollBox1 = cardBox(this);
    Shape->raise();  // the overlay stays above the new scroll box
    QWidget* content = VertScrollBox1->Content();

    // The scroll box and its cards are made after the buttons below them, so they would come
    // last to Tab: the buttons are put back after them, also when loading stops part way.
    struct ButtonsLast {
        TMain* window;
        ~ButtonsLast() {
            QWidget* last = window->VertScrollBox1;
            if (!window->Cards.empty()) last = window->Cards.back()->D;
            QWidget::setTabOrder(last, window->Admin);
            QWidget::setTabOrder(window->Admin, window->check);
        }
    } buttonsLast{this};
    Cards.reserve(static_cast<std::size_t>(QuestionCount));
    for (int i = 0; !Query->Eof(); ++i) {
        auto* card = new TTestF(this);
        Cards.push_back(card);
        card->setParent(content);
        // Top-aligned cards stack in the order they are placed: row order.
        fmx::place(card, fmx::Align::Top, {.bottom = 10}, {639, 157});
        const QString id = Query->FieldValues[QStringLiteral("id")].AsString();
        card->setObjectName(QStringLiteral("Div") + id);
        card->number->setText(QString::number(i + 1) + u'.');
        card->question->setText(Query->FieldValues[QStringLiteral("question")].AsString());
        card->A->SetText(Query->FieldValues[QStringLiteral("A")].AsString());
        card->B->SetText(Query->FieldValues[QStringLiteral("B")].AsString());
        card->C->SetText(Query->FieldValues[QStringLiteral("C")].AsString());
        card->D->SetText(Query->FieldValues[QStringLiteral("D")].AsString());
        card->CorrectAnswer = Query->FieldValues[QStringLiteral("Answer")].AsString();
        card->Rectangle1->SetFill(QColor::fromRgba(i % 2 == 0 ? 0xFFFFFFFF : 0xFFEEEEEE));
        Query->Next();
    }
}

void TMain::checkClick() {
    // Only cards that exist: loading may have stopped before the last row.
    const auto built = std::min(Cards.size(), static_cast<std::size_t>(std::max(QuestionCount, 0)));
    const auto correct = static_cast<qint32>(
        std::count_if(Cards.begin(), Cards.begin() + static_cast<std::ptrdiff_t>(built),
                      [](const TTestF* card) { return card->Correct; }));
    result->setText(tr("Siz %1tadan %2ta to'g'ri ishladingiz")
                        .arg(QString::number(QuestionCount), QString::number(correct)));

    AddRecordQuery->Append();
    AddRecordQuery->FieldValues[QStringLiteral("user_id")] = UserId;
    AddRecordQuery->FieldValues[QStringLiteral("tema")] = CurrentTema;
    AddRecordQuery->FieldValues[QStringLiteral("degree")] = correct;
    AddRecordQuery->Post();
}

void TMain::AdminClick() {
    Shape->show();
    Login->ShowModal();
}
