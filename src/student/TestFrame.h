// TTestF: the question card. Shows one numbered question and its options A to D, and knows
// whether the option checked last is the correct one. The test window creates, fills and reads
// the cards; a card never touches the database.
#pragma once

#include <QLabel>
#include <QRadioButton>
#include <QString>
#include <QWidget>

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

    // The designed size: a frame's size is set, never derived from its controls (and asking
    // them, card by card, would slow down laying out a long topic).
    QSize sizeHint() const override { return {639, 157}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OptionChange(const TRadioButton* option);
};
