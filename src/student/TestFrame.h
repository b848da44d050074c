// TTestF: the question card. Shows one numbered question and its options A to D, and knows
// whether the option checked last is the correct one. The test window creates, fills and reads
// the cards; a card never touches the database.
//
// A question may have pictures (exam/pictures.h): the question's under its text, an option's
// beside its button. The card then grows taller; without pictures it is exactly as designed.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "student/Rectangle.h"

class QButtonGroup;
class QGroupBox;

// An option button that shows its text exactly as given: Qt would take "&" as a shortcut mark,
// hiding it and letting Alt+letter check the option. Text() is what the card compares, and what
// a screen reader announces.
class TRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;
    QString Text() const { return text_; }
    void SetText(const QString& text) {
        text_ = text;
        setText(QString(text).replace(u'&', QStringLiteral("&&")));
        setAccessibleName(text);
    }
    // An option that is a picture alone: no text beside the button, `name` for a screen reader.
    // Text() stays the stored text, which the card compares.
    void HideText(const QString& name) {
        setText(QString());
        setAccessibleName(name);
    }
    // A locked option keeps its state: no click or key changes it.
    void SetLocked(bool locked) {
        locked_ = locked;
        setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
        if (locked) clearFocus();
    }

protected:
    bool hitButton(const QPoint& pos) const override {
        return !locked_ && QRadioButton::hitButton(pos);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!locked_) QRadioButton::keyPressEvent(event);
    }

private:
    QString text_;
    bool locked_ = false;
};

// A stored picture on a card: laid out by the size it is stored with, decoded only when first
// painted (a long topic costs no decoding until its cards are scrolled to), and kept only at
// the size it is shown. Bytes that cannot be decoded show pictures::unreadableText() instead.
// A click opens it at full size in a window of its own.
class TPicture : public QLabel {
    Q_OBJECT

public:
    // `size` is the picture's own, as stored; `shown` the largest it is shown on the card.
    TPicture(const QByteArray& bytes, QSize size, QSize shown, QWidget* parent);

    // `size` scaled down, never up, to fit within `box`, keeping its proportions.
    static QSize Fit(QSize size, QSize box);

    QSize Natural() const { return natural_; }
    QSize Shown() const { return shown_; }
    // Decodes the picture for the card now, if it has not been (painting does it first); false
    // when it cannot be decoded, and the label then holds the placeholder's text. Once decoded,
    // pixmap() is the picture at Shown() or below.
    bool Decode();
    bool Decoded() const { return state_ != State::Waiting; }
    bool Unreadable() const { return state_ == State::Unreadable; }
    // Opens the picture at full size, scrolling if it is larger than the screen, in a window
    // of its own (closed by Esc, gone with the card); nullptr for one that cannot be decoded.
    QWidget* Open();
    // A frame of `color` around the picture (the review's mark); an invalid colour removes it.
    void SetMark(QColor color);
    QColor Mark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class State { Waiting, Shown, Unreadable };
    QByteArray bytes_;
    QSize natural_;
    QSize shown_;
    State state_ = State::Waiting;
    QPixmap scaled_;  // the pixmap as last painted, when the label is smaller than Shown()
    QColor mark_;
};

class TTestF : public QWidget {
    Q_OBJECT

public:
    // Builds the card as designed: 639 x 157, no option checked, not correct, no answer.
    explicit TTestF(QWidget* owner);
    ~TTestF() override;

    TTestF(const TTestF&) = delete;
    TTestF& operator=(const TTestF&) = delete;

    QLabel* question;  // a TText: plain, word-wrapped text
    QWidget* Top;
    QLabel* number;
    QWidget* Layout2;
    TRadioButton* A;
    QLabel* Label2;
    QWidget* Layout3;
    TRadioButton* C;
    QLabel* Label3;
    QWidget* Layout4;
    TRadioButton* B;
    QLabel* Label4;
    QWidget* Layout5;
    TRadioButton* D;
    QLabel* Label5;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    TRectangle* Rectangle1;

    // Whether the option checked last has exactly the correct answer's text.
    bool Correct = false;
    // The correct option's text (the question row's `answer`), set by the test window.
    QString CorrectAnswer;

    // The four options form one exclusive group of their own: checking one un-checks the
    // other three on this card and nothing on another card.
    QButtonGroup* Options;

    void AChange();
    void BChange();
    void CChange();
    void DChange();
    // Shares the card's width equally among the four options.
    void FrameResize();

    // The text of the option checked now; empty when none is.
    QString Chosen() const;
    // After a check with review on: the card tinted by whether it was right, and the correct
    // option (every option with the answer's text) marked.
    void ShowReview();
    // Keeps the options as they are: neither the mouse nor the keyboard changes them.
    void Lock();

    // A picture as the card is given it: its file's bytes and its size in pixels, as stored.
    struct Picture {
        QByteArray bytes;
        QSize size;
    };
    // Shows the question's picture under its text, scaled down to the card's designed width
    // and a third of the screen's height, and each option's beside its button (`options` in the
    // order shown: A, B, C, D), scaled down to fit beside it. An option whose text is exactly
    // "[rasm A]" to "[rasm D]" and has a picture shows the picture alone. Called once, after
    // the texts are set; the card grows taller, to sizeHint(), which its owner gives it.
    void SetPictures(const std::optional<Picture>& question,
                     const std::array<std::optional<Picture>, 4>& options);
    // The question's picture; nullptr when it has none.
    TPicture* QuestionPicture = nullptr;
    // The picture beside `option`; nullptr when it has none.
    TPicture* PictureOf(const TRadioButton* option) const;

    // The designed size, taller by its pictures: a frame's size is set, never derived from its
    // controls (and asking them, card by card, would slow down laying out a long topic).
    QSize sizeHint() const override { return {639, height_}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OptionChange(const TRadioButton* option);

    int height_ = 157;
    std::array<TPicture*, 4> optionPictures_{};  // A, B, C, D
};
