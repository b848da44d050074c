#include "student/TestFrame.h"

#include <QButtonGroup>
#include <QGroupBox>

#include "app/fmx_layout.h"
#include "app/handler.h"

namespace {

QLabel* label(const QString& text, qreal fontSize, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // question texts may hold "<", never markup
    l->setFont(fmx::Font(QStringLiteral("Calibri"), fontSize));
    return l;
}

// One option: its layout, the letter label left of the button, the button filling the rest.
QWidget* option(QWidget* parent, const QString& letter, QLabel*& label_, TRadioButton*& button,
                QButtonGroup* group) {
    auto* layout = new QWidget(parent);
    fmx::place(layout, fmx::Align::Left, {}, {160, -1});
    label_ = label(letter, 20, layout);
    fmx::place(label_, fmx::Align::Left, {.left = 10}, {30, -1});
    button = new TRadioButton(layout);
    button->setFont(fmx::Font(QStringLiteral("Calibri"), 20));
    fmx::place(button, fmx::Align::Client);
    group->addButton(button);
    return layout;
}

}  // namespace

TTestF::TTestF(QWidget* owner) : QWidget(owner) {
    resize(639, 157);

    Rectangle1 = new TRectangle(this);
    fmx::place(Rectangle1, fmx::Align::Contents);

    Top = new QWidget(this);
    fmx::place(Top, fmx::Align::Top, {}, {-1, 97});
    GroupBox1 = new QGroupBox(tr("Question"), Top);
    fmx::place(GroupBox1, fmx::Align::Client);
    number = label(QStringLiteral("1."), 20, GroupBox1);
    fmx::place(number, fmx::Align::Left, {.left = 10}, {39, -1});
    question = label(QString(), 17, GroupBox1);
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    fmx::place(question, fmx::Align::Client, {.left = 10});

    GroupBox2 = new QGroupBox(tr("Answers"), this);
    fmx::place(GroupBox2, fmx::Align::Client);
    Options = new QButtonGroup(this);
    Options->setExclusive(true);
    // Left to right in this order, so the options read A, B, C, D.
    Layout2 = option(GroupBox2, tr("A)"), Label2, A, Options);
    Layout4 = option(GroupBox2, tr("B)"), Label4, B, Options);
    Layout3 = option(GroupBox2, tr("C)"), Label3, C, Options);
    Layout5 = option(GroupBox2, tr("D)"), Label5, D, Options);
    // Designer texts, replaced from the database before a card is shown: not for translation.
    A->SetText(QStringLiteral("A"));
    B->SetText(QStringLiteral("RadioButton1"));
    C->SetText(QStringLiteral("RadioButton1"));
    D->SetText(QStringLiteral("RadioButton1"));

    fmx::connect(A, &QRadioButton::toggled, this, &TTestF::AChange);
    fmx::connect(B, &QRadioButton::toggled, this, &TTestF::BChange);
    fmx::connect(C, &QRadioButton::toggled, this, &TTestF::CChange);
    fmx::connect(D, &QRadioButton::toggled, this, &TTestF::DChange);
}

TTestF::~TTestF() = default;

void TTestF::OptionChange(const TRadioButton* option) {
    // The option that went off is reported too; only the one that came on decides.
    if (!option->isChecked()) return;
    Correct = option->Text() == CorrectAnswer;  // exact: UTF-16 code units, letter case
}

void TTestF::AChange() {
    OptionChange(A);
}
void TTestF::BChange() {
    OptionChange(B);
}
void TTestF::CChange() {
    OptionChange(C);
}
void TTestF::DChange() {
    OptionChange(D);
}

QString TTestF::Chosen() const {
    for (const TRadioButton* b : {A, B, C, D})
        if (b->isChecked()) return b->Text();
    return QString();
}

void TTestF::ShowReview() {
    Rectangle1->SetFill(QColor::fromRgba(Correct ? 0xFFDDF5E3 : 0xFFFADDDD));
    for (TRadioButton* b : {A, B, C, D}) {
        const bool right = b->Text() == CorrectAnswer;
        QFont f = b->font();
        f.setBold(right);
        b->setFont(f);
        QPalette p = b->palette();
        p.setColor(QPalette::WindowText, right ? QColor(0xFF1B7F3A) : QColor(0xFF000000));
        b->setPalette(p);
        if (right) b->setAccessibleDescription(tr("To'g'ri javob"));
    }
}

void TTestF::Lock() {
    for (TRadioButton* b : {A, B, C, D}) b->SetLocked(true);
}

void TTestF::FrameResize() {
    const qreal quarter = width() / 4.0;
    fmx::setSizes({Layout2, Layout3, Layout4, Layout5}, {quarter, -1});
}

void TTestF::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fmx::RunHandler([this] { FrameResize(); });
}
