/*
 * Adapts Qt's tabs, drop-down lists and text boxes to the administration window, and shows a
 * picture in its slot. Mouse presses, arrow keys, Space and Ctrl+Tab all lead to PressHeader,
 * which emits Click on the page, so a tab's handler also runs when its tab is already chosen.
 * Changing the tab from code with setCurrentIndex emits no Click. The functions at the end place
 * bands and boxes and convert line ends between text boxes and stored text.
 */
#include "admin/controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextDocument>
#include <algorithm>

#include "app/fmx_layout.h"
#include "pictures/picture.h"

namespace {

// QTabWidget gives its bar the bar's size hint; asking for the whole strip lets the expanding
// bar share it out among the headers.
class StretchTabBar : public QTabBar {
public:
    StretchTabBar(QSize tabSize, QWidget* parent) : QTabBar(parent), tabSize_(tabSize) {
        setExpanding(true);
        setDrawBase(false);
        setElideMode(Qt::ElideNone);
    }
    QSize sizeHint() const override {
        QSize s = QTabBar::sizeHint();
        // Never less than the headers need. With headers adding up to 300 in a parent 600 wide the
        // hint is 600, and expanding shares out the other 300.
        if (parentWidget()) s.setWidth(std::max(s.width(), parentWidget()->width()));
        return s;
    }

protected:
    // The same size serves as hint and as minimum, so headers may grow to fill the strip but are
    // not squeezed below it.
    QSize tabSizeHint(int) const override { return tabSize_; }
    QSize minimumTabSizeHint(int) const override { return tabSize_; }

    // An arrow key choosing another tab presses its header; Space presses the chosen one.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            emit tabBarClicked(currentIndex());
            return;
        }
        // At the first or last tab an arrow key may change nothing; comparing the index keeps that
        // from counting as a press.
        const int before = currentIndex();
        QTabBar::keyPressEvent(event);
        if (currentIndex() != before) emit tabBarClicked(currentIndex());
    }

private:
    QSize tabSize_;
};

}  // namespace

TTabControl::TTabControl(QSize tabSize, QWidget* parent) : QTabWidget(parent) {
    // Has to come before any page is added, as QTabWidget requires of setTabBar.
    setTabBar(new StretchTabBar(tabSize, this));
    // Every press on a header, also on the selected one, is that tab's click.
    connect(tabBar(), &QTabBar::tabBarClicked, this, &TTabControl::PressHeader);
}

TTabItem* TTabControl::AddItem(const QString& text) {
    // Made without a parent: addTab gives it one, and the tab control then owns it.
    auto* item = new TTabItem;
    item->setAccessibleName(text);
    tabBar()->setAccessibleTabName(addTab(item, text), text);
    return item;
}

void TTabControl::keyPressEvent(QKeyEvent* event) {
    const int before = currentIndex();
    QTabWidget::keyPressEvent(event);  // Ctrl+Tab and the like
    if (currentIndex() != before) PressHeader(currentIndex());
}

void TTabControl::PressHeader(int index) {
    // widget() gives null for an index out of range, such as -1 when there are no tabs, and the
    // cast keeps null as null. A page of another type is passed over as well.
    if (auto* item = qobject_cast<TTabItem*>(widget(index))) emit item->Click();
}

void TComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hasFocus() ? QColor(0x3b, 0x82, 0xf6) : QColor(0xaa, 0xb1, 0xbd));
    const QPointF c(width() - 14.0, height() / 2.0);
    const QPointF arrow[] = {c + QPointF(-5, -3), c + QPointF(5, -3), c + QPointF(0, 3)};
    p.drawPolygon(arrow, 3);
}

// Click goes out before the list opens, so a directly connected handler can still fill the items
// that are about to be shown.
void TClickComboBox::showPopup() {
    emit Click();
    QComboBox::showPopup();
}

TPictureSlot::TPictureSlot(const QString& part, const QString& name, QSize preview,
                           Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), Part(part), previewSize_(preview) {
    // Small buttons: the window's padding would leave "Rasm…" no room.
    setStyleSheet(QStringLiteral(
        "QPushButton { padding: 0 4px; }"
        "QPushButton:disabled { background-color: #3a3f4a; color: #7d8390; }"
        "QLabel { border: 1px dashed #434956; border-radius: 4px; color: #9aa1ad; }"));
    Preview = new QLabel(this);
    Preview->setAccessibleName(tr("Rasm: %1").arg(name));
    Preview->setAlignment(Qt::AlignCenter);
    Preview->setWordWrap(true);
    QFont small = Preview->font();
    // A font sized in pixels reports -1 here and is left as it is.
    if (small.pointSizeF() > 0) {  // the placeholder's text in a preview 32 high
        small.setPointSizeF(small.pointSizeF() * 0.8);
        Preview->setFont(small);
    }
    auto* buttons = new QWidget(this);
    Choose = new QPushButton(tr("Rasm…"), buttons);
    Choose->setAccessibleName(tr("Rasm tanlash: %1").arg(name));
    Choose->setToolTip(tr("Fayldan rasm tanlash (yoki Ctrl+V bilan qo'yish)"));
    Remove = new QPushButton(tr("×"), buttons);
    Remove->setAccessibleName(tr("Rasmni olib tashlash: %1").arg(name));
    Remove->setToolTip(tr("Rasmni olib tashlash"));
    if (orientation == Qt::Horizontal) {
        fmx::place(Preview, fmx::Align::Left, {}, {qreal(preview.width()), -1});
        fmx::place(buttons, fmx::Align::Client, {.left = 6});
        fmx::place(Choose, fmx::Align::Top, {}, {-1, 32});
        fmx::place(Remove, fmx::Align::Top, {.top = 6}, {-1, 32});
    } else {
        fmx::place(Preview, fmx::Align::Top, {}, {-1, qreal(preview.height())});
        fmx::place(buttons, fmx::Align::Client, {.top = 4});
        fmx::place(Remove, fmx::Align::Right, {.left = 3}, {26, -1});
        fmx::place(Choose, fmx::Align::Client);
    }
    // Sets the empty state, and comes last because it uses both Preview and Remove.
    SetPicture(std::nullopt);
}

// Replaces the slot's picture, or empties the slot when given nullopt. The old image, text and
// tooltip are cleared first, so nothing of the former picture shows through.
void TPictureSlot::SetPicture(std::optional<exam::Picture> picture) {
    picture_ = std::move(picture);
    Remove->setEnabled(picture_.has_value());
    Preview->clear();
    Preview->setToolTip(QString());
    if (!picture_) return;
    // Whatever part the picture came with, it now belongs to this slot's.
    picture_->part = Part;
    // The preview's inside, less its border, in device pixels.
    const QSize fit =
        (previewSize_ - QSize(4, 4)).expandedTo(QSize(1, 1)) * Preview->devicePixelRatioF();
    // A preview of 100 by 32 on a screen of ratio 2 asks for (96 by 28) * 2 = 192 by 56 pixels.
    QImage image = pictures::decode(picture_->bytes, fit);
    // The picture is kept although it can't be shown, and Remove stays enabled, so the user can
    // still take it out.
    if (image.isNull()) {
        Preview->setText(pictures::unreadableText());
        return;
    }
    // Without this, a screen of ratio 2 would draw the image at twice the intended size.
    image.setDevicePixelRatio(Preview->devicePixelRatioF());
    Preview->setPixmap(QPixmap::fromImage(image));
    Preview->setToolTip(tr("%1 × %2 piksel").arg(picture_->width).arg(picture_->height));
}

namespace admin {

QWidget* listBand(QWidget* page) {
    auto* band = new QWidget(page);
    // The bottom margin comes to -25, so height and margin together add up to 17 although the band
    // is 42 high.
    fmx::place(band, fmx::Align::Top, {.bottom = 17 - 42}, {-1, 42});
    return band;
}

QWidget* centredBand(QWidget* page) {
    auto* band = new QWidget(page);
    fmx::place(band, fmx::Align::VertCenter, {}, {-1, 32});
    return band;
}

QLineEdit* optionBox(const QString& prompt, qreal width, QWidget* band) {
    auto* box = new QLineEdit(band);
    box->setPlaceholderText(prompt);
    box->setAccessibleName(prompt);
    fmx::place(box, fmx::Align::Left, {.left = 20, .top = 9, .bottom = 9}, {width, -1});
    return box;
}

QString memoText(const QPlainTextEdit* memo) {
    // Raw text keeps non-breaking spaces, which toPlainText would turn into ordinary ones. In
    // return its line ends are Unicode separators, one for paragraphs and one for breaks within
    // them, and both become "\r\n" below.
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

// The way back from memoText: "a\r\nb" is shown as two lines, and reading it again gives the same
// text. `text` is a copy, so the caller's string is not changed.
void setMemoText(QPlainTextEdit* memo, QString text) {
    memo->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

}  // namespace admin
