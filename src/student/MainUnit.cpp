#include "student/MainUnit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "admin/LoginUnit.h"
#include "exam/admin_settings.h"
#include "app/handler.h"
#include "data/server_setting.h"
#include "exam/pictures.h"
#include "tables/tables.h"
#include "student/TestFrame.h"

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

// A card in the scroll box: top-aligned cards stack in the order they are placed (row order);
// each is as high as it needs, 157 without pictures. Placing one again keeps its place.
void placeCard(TTestF* card) {
    fmx::place(card, fmx::Align::Top, {.bottom = 10}, {639, qreal(card->sizeHint().height())});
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

    Timer = new QLabel(Rectangle1);
    Timer->setTextFormat(Qt::PlainText);
    Timer->setFont(fmx::Font(QStringLiteral("Calibri"), 20));
    setTextColor(Timer, Qt::white);
    Timer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fmx::place(Timer, fmx::Align::Client, {.right = 10});
    Timer->hide();
    Countdown = new QTimer(this);
    Countdown->setInterval(200);
    Random = QRandomGenerator::system();
    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    MonotonicMs = [monotonic] { return monotonic->elapsed(); };
    WallClock = [] { return QDateTime::currentDateTime(); };

    fmx::connect(TemaBox, &QComboBox::currentIndexChanged, this, &TMain::TemaBoxChange);
    fmx::connect(TemaBox, &QComboBox::activated, this, &TMain::TemaBoxActivated);
    fmx::connect(check, &QToolButton::clicked, this, &TMain::checkClick);
    fmx::connect(Admin, &QToolButton::clicked, this, &TMain::AdminClick);
    fmx::connect(Countdown, &QTimer::timeout, this, &TMain::CountdownTimer);

    // The connection string carries the provider and the shared mode.
    Connection->setConnectionString(kConnectionString);
    // A school's server instead of the file, when the installation names one.
    Connection->setServer(data::serverSetting(admin_settings::settingsFiles()));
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
    OptionsQuery->setConnection(Connection);
    OptionsQuery->setCursorType(ctStatic);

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

void TMain::DropCards() {
    Countdown->stop();
    // The cards go with their scroll box.
    Cards.clear();
    QuestionIds.clear();
    delete VertScrollBox1;
    VertScrollBox1 = cardBox(this);
    Shape->raise();  // the overlay stays above the new scroll box
}

void TMain::ClearTest() {
    {
        const QSignalBlocker quiet(TemaBox);
        TemaBox->setCurrentIndex(-1);
    }
    CurrentTema.clear();
    QuestionCount = 0;
    DropCards();
    QWidget::setTabOrder(VertScrollBox1, Admin);
    QWidget::setTabOrder(Admin, check);
    CurrentAttempt = {};
    CurrentGrading = {};
    result->setText(QString());
    Timer->hide();
    Timer->clear();
}

void TMain::TemaBoxActivated() {
    // Another topic has been loaded by now (the change is reported first) and its attempt is
    // open; the shown topic chosen again starts over only once its attempt has ended, so an
    // open one is never lost.
    if (TemaBox->currentIndex() >= 0 && CurrentAttempt.over()) TemaBoxChange();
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
    const exam::Options options = exam::readOptions(*OptionsQuery, Connection, CurrentTema);
    CurrentGrading = exam::readGrading(*Connection, CurrentTema);

    DropCards();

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
    std::vector<std::array<int, 4>> parts;
    BuildCards(options, parts);
    ShowPictures(parts);
    // Every new widget has a polish request waiting. Qt compares a layout request posted to a
    // widget with a waiting event against every pending event, so showing a thousand cards
    // with those still queued would take time growing with the square of their number.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    StartAttempt(options);
}

namespace {

void fill(TTestF* card, int i, const exam::Question& row) {
    card->setObjectName(QStringLiteral("Div") + QString::number(row.id));
    card->number->setText(QString::number(i + 1) + u'.');
    card->question->setText(row.text);
    card->A->SetText(row.options[0]);
    card->B->SetText(row.options[1]);
    card->C->SetText(row.options[2]);
    card->D->SetText(row.options[3]);
    card->CorrectAnswer = row.answer;
    card->Rectangle1->SetFill(QColor::fromRgba(i % 2 == 0 ? 0xFFFFFFFF : 0xFFEEEEEE));
}

}  // namespace

void TMain::BuildCards(const exam::Options& options, std::vector<std::array<int, 4>>& parts) {
    QWidget* content = VertScrollBox1->Content();
    auto newCard = [&] {
        auto* card = new TTestF(this);
        Cards.push_back(card);
        card->setParent(content);
        placeCard(card);
        return card;
    };
    if (!options.any()) {
        // Row by row, each card filled as its row is read: a row that cannot be read ends the
        // loading there, with the cards before it shown.
        Cards.reserve(static_cast<std::size_t>(QuestionCount));
        for (int i = 0; !Query->Eof(); ++i) {
            TTestF* card = newCard();
            const QString id = Query->FieldValues[QStringLiteral("id")].AsString();
            QuestionIds.push_back(id.toInt());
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
        return;
    }

    // With options the whole topic is read first: the draw and the order need every row.
    std::vector<exam::Question> rows;
    rows.reserve(static_cast<std::size_t>(QuestionCount));
    for (; !Query->Eof(); Query->Next()) {
        exam::Question r;
        r.id = Query->FieldValues[QStringLiteral("id")].AsString().toInt();
        r.text = Query->FieldValues[QStringLiteral("question")].AsString();
        r.options = {Query->FieldValues[QStringLiteral("A")].AsString(),
                     Query->FieldValues[QStringLiteral("B")].AsString(),
                     Query->FieldValues[QStringLiteral("C")].AsString(),
                     Query->FieldValues[QStringLiteral("D")].AsString()};
        r.answer = Query->FieldValues[QStringLiteral("Answer")].AsString();
        rows.push_back(std::move(r));
    }
    // The draw only moves rows and their options: it is given each row's place and each
    // option's stored column instead of their texts, so each card knows which stored option
    // each of its options is (a picture goes with its option), and takes the texts from there.
    std::vector<exam::Question> places(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        places[i].id = rows[i].id;
        places[i].text = QString::number(i);
        places[i].options = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                             QStringLiteral("3")};
    }
    const std::vector<exam::Question> drawn = exam::drawCards(std::move(places), options, *Random);
    QuestionCount = static_cast<qint32>(drawn.size());
    Cards.reserve(drawn.size());
    parts.reserve(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const exam::Question& row = rows[drawn[i].text.toULongLong()];
        exam::Question card = row;
        std::array<int, 4>& shown = parts.emplace_back();
        for (std::size_t k = 0; k < 4; ++k) {
            shown[k] = drawn[i].options[k].toInt();
            card.options[k] = row.options[static_cast<std::size_t>(shown[k])];
        }
        QuestionIds.push_back(card.id);
        fill(newCard(), static_cast<int>(i), card);
    }
}

void TMain::ShowPictures(const std::vector<std::array<int, 4>>& parts) {
    if (Cards.empty()) return;
    QHash<qint32, QList<exam::Picture>> found;
    // A failure is shown, and the cards go on without pictures.
    fmx::RunHandler([&] {
        found =
            exam::readPictures(Connection, QList<qint32>(QuestionIds.begin(), QuestionIds.end()));
    });
    if (found.isEmpty()) return;
    const std::size_t built = std::min(Cards.size(), QuestionIds.size());
    for (std::size_t i = 0; i < built; ++i) {
        const auto it = found.constFind(QuestionIds[i]);
        if (it == found.cend()) continue;
        std::optional<TTestF::Picture> question;
        std::array<std::optional<TTestF::Picture>, 4> shown;
        for (const exam::Picture& p : *it) {
            const TTestF::Picture picture{p.bytes, QSize(p.width, p.height)};
            namespace names = tables::pictures;
            if (p.part == QLatin1StringView(names::partQuestion)) {
                question = picture;
                continue;
            }
            // Which of the options a to d the picture belongs to, and where the card shows it.
            const auto* part = std::find_if(std::begin(names::parts) + 1, std::end(names::parts),
                                            [&](const char* n) { return p.part == QLatin1StringView(n); });
            if (part == std::end(names::parts)) continue;
            const int stored = int(part - std::begin(names::parts)) - 1;
            for (std::size_t k = 0; k < 4; ++k)
                if ((i < parts.size() ? parts[i][k] : int(k)) == stored) shown[k] = picture;
        }
        TTestF* card = Cards[i];
        card->SetPictures(question, shown);
        placeCard(card);
    }
}

void TMain::StartAttempt(const exam::Options& options) {
    CurrentAttempt = exam::Attempt(options, WallClock(), MonotonicMs());
    if (CurrentAttempt.timed()) {
        ShowTimeLeft(CurrentAttempt.leftMs(MonotonicMs()));
        Timer->show();
        Countdown->start();
    } else {
        Timer->hide();
    }
}

void TMain::ShowTimeLeft(qint64 leftMs) {
    // Rounded up: the last second shows 00:01 until the time is up.
    const qint64 seconds = std::max<qint64>(0, (leftMs + 999) / 1000);
    Timer->setText(tr("Qolgan vaqt: %1:%2")
                       .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void TMain::CountdownTimer() {
    if (!CurrentAttempt.timed() || CurrentAttempt.over()) {
        Countdown->stop();
        return;
    }
    const qint64 now = MonotonicMs();
    ShowTimeLeft(CurrentAttempt.leftMs(now));
    if (CurrentAttempt.timedOut() || !CurrentAttempt.timeUp(now)) return;
    // Time is up: the cards stay as they are and the check runs once by itself.
    Countdown->stop();
    for (TTestF* card : Cards) card->Lock();
    checkClick();
}

void TMain::checkClick() {
    // A timed or reviewed attempt ends with the check that stored it.
    if (CurrentAttempt.over()) return;
    // Pressed as the time ran out, before the countdown's tick: it counts as timed out.
    if (!CurrentAttempt.timedOut() && CurrentAttempt.timeUp(MonotonicMs())) {
        Countdown->stop();
        for (TTestF* card : Cards) card->Lock();
    }
    // Only cards that exist: loading may have stopped before the last row.
    const auto built = std::min(Cards.size(), static_cast<std::size_t>(std::max(QuestionCount, 0)));
    const auto correct = static_cast<qint32>(
        std::count_if(Cards.begin(), Cards.begin() + static_cast<std::ptrdiff_t>(built),
                      [](const TTestF* card) { return card->Correct; }));
    QString score = tr("Siz %1tadan %2ta to'g'ri ishladingiz")
                        .arg(QString::number(QuestionCount), QString::number(correct));
    std::optional<int> grade;
    if (CurrentGrading.on) {
        grade = exam::grade(correct, QuestionCount, CurrentGrading.scale);
        score += tr(". Baho: %1").arg(*grade);
    }
    result->setText(score);

    // A failed write leaves the cards as they are, so the student can check again.
    StoreResult(correct, static_cast<qint32>(built), grade);

    CurrentAttempt.checked();
    if (CurrentAttempt.over()) {
        Countdown->stop();
        for (TTestF* card : Cards) {
            if (CurrentAttempt.options().review) card->ShowReview();
            card->Lock();
        }
    }
}

void TMain::StoreResult(qint32 correct, qint32 shown, std::optional<int> grade) {
    exam::Check check{.userId = UserId,
                      .tema = CurrentTema,
                      .correct = correct,
                      .cards = {},
                      .started = CurrentAttempt.started(),
                      .finished = WallClock(),
                      .timedOut = CurrentAttempt.timedOut(),
                      .computer = QSysInfo::machineHostName(),
                      .grade = grade};
    for (qint32 i = 0; i < shown; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const TTestF* card = Cards[at];
        // A card whose row could not be read has no id.
        check.cards.push_back(
            {at < QuestionIds.size() ? std::optional(QuestionIds[at]) : std::nullopt,
             card->Chosen(), card->Correct});
    }
    exam::store(*Connection, *AddRecordQuery, check);
}

void TMain::AdminClick() {
    Shape->show();
    Login->ShowModal();
}
