// FMX-style alignment for Qt widgets, so a window is built from its control table in one place:
// each child gets an Align, Margins and a design size, the parent a Padding, and the parent
// re-lays its children out whenever it is resized or a design size changes.
//
//     auto* bar = new QWidget(this);                        // a TLayout / TRectangle stand-in
//     fmx::place(bar, fmx::Align::Top, {}, {-1, 50});       // Align Top; height 50
//     auto* title = new QLabel("Test", bar);
//     title->setFont(fmx::Font("Calibri", 25));
//     fmx::place(title, fmx::Align::Left, {.left = 20}, {193, -1});
//     auto* box = new QComboBox(bar);
//     fmx::place(box, fmx::Align::Right, {.top = 11, .right = 20, .bottom = 11}, {200, 28});
//     fmx::placeAt(new QPushButton("Natijalar", this), {16, 168, 177, 22});  // Align None
//
// How children are aligned (FMX's rules; one FMX unit is one logical pixel):
// - The order of the first place() call for each child is FMX's child order: it is the order in
//   which children are aligned and their stacking order (later ones on top; place() raises).
// - The remaining rectangle starts as the parent's client area less its Padding. First Top and
//   Bottom children, in child order, take their height off its top or bottom edge, full width;
//   then Left and Right children take their width off its left or right edge, full remaining
//   height. Each keeps its own size along the other axis. Margins are kept clear around each.
// - Client fills what remains; Center keeps its size, centred in what remains; HorzCenter keeps
//   its width, centred across, full remaining height; VertCenter keeps its height, centred
//   down, full remaining width.
// - Contents fills the parent's whole client area (Padding and the other children ignored).
// - None keeps the position and size the child has (placeAt() sets them).
// - A hidden Top/Bottom/Left/Right child takes no space. A child placed in a parent already on
//   screen is shown, as setting an FMX control's Parent shows it.
// Fractional sizes and margins are kept as given and rounded to pixels edge by edge, so four
// children 159.75 wide share 639 pixels exactly.
#pragma once

#include <QFont>
#include <QRectF>
#include <QScrollArea>
#include <QSizeF>
#include <QString>
#include <initializer_list>

class QWidget;

namespace fmx {

enum class Align {
    None,
    Top,
    Bottom,
    Left,
    Right,
    Client,
    Contents,
    Center,
    HorzCenter,
    VertCenter
};

// FMX TBounds order: left, top, right, bottom. Write {.left = 10} or Margins::all(5).
struct Margins {
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
    static Margins all(qreal m) { return {m, m, m, m}; }
};

// Aligns `child` inside its parent widget (which must be set already). `size` is the design size;
// a dimension below 0 is not given and the child's sizeHint() supplies it. Placing a child again
// changes its settings and keeps its place in the child order. The parent gets an AlignLayout
// on first use; a parent that already has another QLayout is refused (std::logic_error).
void place(QWidget* child, Align align, Margins margins = {}, QSizeF size = {});

// Align None at a design position and size, in the parent's coordinates.
void placeAt(QWidget* child, QRectF bounds);

// The parent's Padding: kept clear inside its edges for all children but Contents and None.
// Re-aligns at once.
void setPadding(QWidget* parent, Margins padding);

// Changes a placed child's design size (FMX's Width/Height setters) and re-aligns its parent at
// once, as FMX does (an OnResize handler can size children and see the result); a dimension
// below 0 is left unchanged.
void setSize(QWidget* child, QSizeF size);
// The same size for several children, each parent re-aligned once rather than once per child.
void setSizes(std::initializer_list<QWidget*> children, QSizeF size);

// Aligns the parent's children now. place() only marks the parent for alignment, which Qt does
// before the parent is next shown or painted, so building a window aligns once; call this where
// code (or a test) reads geometry right after placing.
void realign(QWidget* parent);

// The design size as last given (fractions kept); for an unplaced child, its size().
QSizeF designSize(const QWidget* child);

// TVertScrollBox: scrolls vertically. Controls go in Content(), placed with place(); the content
// is as wide as the viewport and as high as its Top and Bottom controls need (at least the
// viewport's height), so Top-aligned controls stack down and scroll.
class TVertScrollBox : public QScrollArea {
public:
    explicit TVertScrollBox(QWidget* parent = nullptr);
    QWidget* Content() const { return widget(); }
};

// A font as the control tables name it: family and FMX size (logical pixels). A family missing
// here resolves through fontconfig (Carlito for Calibri; a monospace face for Consolas).
QFont Font(const QString& family, qreal size);

}  // namespace fmx
