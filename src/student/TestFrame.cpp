#include "student/TestFrame.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "app/fmx_layout.h"
#include "app/handler.h"
#include "bank/bank.h"
#include "pictures/picture.h"

namespace {

// The card's designed width, which its pictures are scaled to; the left edge of the question's
// text (number's margin and width, the text's margin) and the right margin kept under it.
constexpr int kDesignWidth = 639;
constexpr int kTextLeft = 10 + 39 + 10;
constexpr int kRightMargin = 10;
// Under the question's picture; around an option's.
constexpr int kBelowQuestionPicture = 6;
constexpr int kAroundOptionPicture = 4;
// An option's picture is at most this high (and a third of the screen).
constexpr int kOptionPictureHeight = 120;
// The letter's margin and width left of each option's button.
constexpr int kLetterWidth = 10 + 30;

// A picture at full size: scrolls when it is larger than the screen; Esc closes it.
class PictureWindow : public QScrollArea {
public:
    PictureWindow(const QImage& image, QWidget* owner) : QScrollArea(owner) {
        setWindowFlags(Qt::Window);
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("PictureWindow"));
        setWindowTitle(TTestF::tr("Rasm"));
        setAccessibleName(TTestF::tr("Rasm"));
        setAlignment(Qt::AlignCenter);
        auto* shown = new QLabel;
        shown->setPixmap(QPixmap::fromImage(image));
        shown->resize(image.size());
        setWidget(shown);
        // The picture's size, within most of the screen, in the middle of it.
        QSize size = image.size() + QSize(2 * frameWidth(), 2 * frameWidth());
        if (const QScreen* s = owner->screen()) {
            const QRect area = s->availableGeometry();
            size = size.boundedTo(area.size() * 0.9);
            resize(size);
            move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        } else {
            resize(size);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QScrollArea::keyPressEvent(event);
    }
};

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

TPicture::TPicture(const QByteArray& bytes, QSize size, QSize shown, QWidget* parent)
    : QLabel(parent), bytes_(bytes), natural_(size), shown_(shown) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(TTestF::tr("Kattalashtirish uchun bosing"));
    setAccessibleDescription(toolTip());
}

QSize TPicture::Fit(QSize size, QSize box) {
    if (size.isEmpty() || box.isEmpty()) return {};
    if (size.width() <= box.width() && size.height() <= box.height()) return size;
    const double scale =
        std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    return {std::clamp(int(std::lround(size.width() * scale)), 1, box.width()),
            std::clamp(int(std::lround(size.height() * scale)), 1, box.height())};
}

bool TPicture::Decode() {
    if (state_ != State::Waiting) return state_ == State::Shown;
    // Only the size shown is kept: the file's bytes are decoded straight to it.
    const QImage image = shown_.isEmpty() ? QImage() : pictures::decode(bytes_, shown_);
    if (image.isNull()) {
        state_ = State::Unreadable;
        unsetCursor();
        setToolTip(QString());
        setAccessibleDescription(QString());
        setText(pictures::unreadableText());
        return false;
    }
    state_ = State::Shown;
    setPixmap(QPixmap::fromImage(image));
    return true;
}

void TPicture::paintEvent(QPaintEvent* event) {
    if (!Decode()) {
        QLabel::paintEvent(event);  // the placeholder's text
        return;
    }
    // At the left, centred down; smaller again when the label is (a card narrower than
    // designed).
    const QPixmap full = pixmap();
    const QRect area = contentsRect();
    const QSize size = Fit(full.size(), area.size());
    if (size.isEmpty()) return;
    if (size == full.size())
        scaled_ = QPixmap();
    else if (scaled_.size() != size)
        scaled_ = full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect at(QPoint(area.left(), area.top() + (area.height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.drawPixmap(at.topLeft(), scaled_.isNull() ? full : scaled_);
    if (mark_.isValid()) {
        painter.setPen(QPen(mark_, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(at).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

void TPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !Unreadable())
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

void TPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || Unreadable() ||
        !rect().contains(event->position().toPoint())) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    fmx::RunHandler([this] { Open(); });
}

QWidget* TPicture::Open() {
    if (Unreadable()) return nullptr;
    // Decoded at full size for this window alone, and gone with it.
    const QImage image = pictures::decode(bytes_);
    if (image.isNull()) return nullptr;
    auto* window = new PictureWindow(image, this);
    window->show();
    window->activateWindow();
    return window;
}

void TPicture::SetMark(QColor color) {
    mark_ = color;
    update();
}

void TTestF::SetPictures(const std::optional<Picture>& question,
                         const std::array<std::optional<Picture>, 4>& options) {
    const QScreen* screen = this->screen();
    const int third = std::max(1, (screen ? screen->availableGeometry().height() : 768) / 3);
    // A size stored wrong (none) lays the picture out in the whole of its place.
    auto natural = [](const Picture& p, QSize box) { return p.size.isEmpty() ? box : p.size; };

    int top = 97;
    if (question) {
        // Under the text, from the text's left edge to the card's right one.
        const QMargins frame = GroupBox1->contentsMargins();
        const QSize box(
            std::max(1, kDesignWidth - frame.left() - frame.right() - kTextLeft - kRightMargin),
            third);
        const QSize size = natural(*question, box);
        QuestionPicture = new TPicture(question->bytes, size, TPicture::Fit(size, box), GroupBox1);
        QuestionPicture->setAccessibleName(tr("Savolning rasmi"));
        // High enough for the placeholder's line, should the bytes prove unreadable.
        const int height =
            std::max(QuestionPicture->Shown().height(), QuestionPicture->fontMetrics().height());
        fmx::place(QuestionPicture, fmx::Align::Bottom,
                   {.left = kTextLeft, .right = kRightMargin, .bottom = kBelowQuestionPicture},
                   {-1, qreal(height)});
        top += height + kBelowQuestionPicture;
    }

    int tallest = 0;  // the tallest option picture's place
    TRadioButton* const buttons[] = {A, B, C, D};
    QWidget* const layouts[] = {Layout2, Layout4, Layout3, Layout5};
    const qreal column = kDesignWidth / 4.0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!options[i]) continue;
        TRadioButton* button = buttons[i];
        const QChar letter(char16_t(u'A' + i));
        // Its stored text is the placeholder of whichever letter it had in the question.
        const auto placeholder = [&](int k) { return button->Text() == bank::optionPictureText(k); };
        if (placeholder(0) || placeholder(1) || placeholder(2) || placeholder(3))
            button->HideText(tr("%1) rasm").arg(letter));
        // The button as wide as its text (at most half of the option's room), the picture
        // beside it in the rest.
        const int room = int(column) - kLetterWidth;
        const int buttonWidth = button->text().isEmpty()
                                    ? button->sizeHint().width()
                                    : std::min(button->sizeHint().width(), room / 2);
        fmx::place(button, fmx::Align::Left, {}, {qreal(buttonWidth), -1});
        const QSize box(std::max(1, room - buttonWidth - 2 * kAroundOptionPicture),
                        std::min(kOptionPictureHeight, third));
        const QSize size = natural(*options[i], box);
        auto* picture = new TPicture(options[i]->bytes, size, TPicture::Fit(size, box), layouts[i]);
        picture->setAccessibleName(tr("%1) javobning rasmi").arg(letter));
        fmx::place(picture, fmx::Align::Client, fmx::Margins::all(kAroundOptionPicture));
        optionPictures_[i] = picture;
        // Two lines of the placeholder fit, should the bytes prove unreadable.
        tallest =
            std::max({tallest, picture->Shown().height(), 2 * picture->fontMetrics().height()});
    }

    const QMargins frame = GroupBox2->contentsMargins();
    const int answers =
        tallest == 0
            ? 60
            : std::max(60, frame.top() + frame.bottom() + tallest + 2 * kAroundOptionPicture);
    height_ = top + answers;
    if (top != 97) fmx::setSize(Top, {-1, qreal(top)});
}

TPicture* TTestF::PictureOf(const TRadioButton* option) const {
    const TRadioButton* const buttons[] = {A, B, C, D};
    for (std::size_t i = 0; i < 4; ++i)
        if (buttons[i] == option) return optionPictures_[i];
    return nullptr;
}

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
        // A picture alone has no text to mark: a frame round it does.
        if (TPicture* picture = PictureOf(b))
            picture->SetMark(right ? QColor(0xFF1B7F3A) : QColor());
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
