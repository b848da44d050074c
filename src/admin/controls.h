// The administration window's controls where Qt's behave otherwise than FMX's: a tab control
// whose headers are pressed like buttons, its pages, and the window's drop-down lists; the
// picture of a part of a question; and the helpers its tabs place their bands and boxes with.
// The window and each of its tabs build on these.
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <optional>

#include "exam/pictures.h"

class QLineEdit;
class QPlainTextEdit;

// A tab page whose header click is a signal, as FMX's TTabItem.OnClick: emitted on every press
// on its header, also when the tab is already selected; clicks inside the page do not emit it.
class TTabItem : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void Click();
};

// A tab control whose headers, each of one design size at least, share out the whole strip.
// Choosing a tab by keyboard (arrow keys on the headers, Ctrl+Tab and Ctrl+Shift+Tab) presses the
// newly chosen header, and Space on the headers presses the chosen one, so that the keyboard does
// what a click on a header does.
class TTabControl : public QTabWidget {
public:
    TTabControl(QSize tabSize, QWidget* parent);
    // A page with its header; both are named `text` for screen readers.
    TTabItem* AddItem(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PressHeader(int index);
};

// A pick-only drop-down list of the window's style, which draws its own arrow: a style sheet
// draws one only from an image file.
class TComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A drop-down list whose Click is emitted whenever its list is about to open (by the mouse or the
// keyboard), before it opens, so a handler can refill it first.
class TClickComboBox : public TComboBox {
    Q_OBJECT
public:
    using TComboBox::TComboBox;
    void showPopup() override;
signals:
    void Click();
};

// The picture of one part of a question (its text, or an option) on the question tabs: a
// preview, "Rasm…" and "×". It holds the picture the part is to be saved with; the tab chooses,
// pastes and saves it.
class TPictureSlot : public QWidget {
    // Its texts are the administration window's, in that window's translation context.
    Q_DECLARE_TR_FUNCTIONS(TAdmin)

public:
    // `part` is the part's name in the pictures table ("question", "a" to "d"), `name` its name
    // for screen readers. The preview is `preview` large; the buttons go beside it
    // (Qt::Horizontal) or below it (Qt::Vertical).
    TPictureSlot(const QString& part, const QString& name, QSize preview,
                 Qt::Orientation orientation, QWidget* parent);

    const QString Part;
    QLabel* Preview;
    QPushButton* Choose;  // "Rasm…"
    QPushButton* Remove;  // "×": enabled while there is a picture

    const std::optional<exam::Picture>& Picture() const { return picture_; }
    // Holds and shows `picture` (its part set to Part's), or none.
    void SetPicture(std::optional<exam::Picture> picture);

private:
    const QSize previewSize_;
    std::optional<exam::Picture> picture_;
};

namespace admin {

// A 17-high band at the top of a page holding drop-down lists 32 high at 10 from its top, which
// reach below it. Qt clips a child to its parent, so the band is drawn 42 high, and a negative
// bottom margin keeps its share of the page at 17.
QWidget* listBand(QWidget* page);

// A band 32 high, full width, centred vertically in the page.
QWidget* centredBand(QWidget* page);

// An answer option's box, `width` wide, left in `band` after those before it, named `prompt`.
QLineEdit* optionBox(const QString& prompt, qreal width, QWidget* band);

// A memo's text as stored: its lines joined by CR LF, no line break added at the end. Raw text,
// so that no-break spaces stay as typed.
QString memoText(const QPlainTextEdit* memo);
// Shows a text stored so in `memo`.
void setMemoText(QPlainTextEdit* memo, QString text);

}  // namespace admin
