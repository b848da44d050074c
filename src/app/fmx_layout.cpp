#include "app/fmx_layout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace fmx {
namespace {

// The layout behind place(): items in child order, each with its FMX settings.
class AlignLayout : public QLayout {
public:
    AlignLayout() {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
        // FMX never derives a window's or control's size limits from its children.
        setSizeConstraint(QLayout::SetNoConstraint);
    }
    ~AlignLayout() override {
        for (auto& e : entries_) delete e.item;
    }

    struct Entry {
        QLayoutItem* item;
        Align align;
        QMarginsF margins;
        QSizeF size;  // a dimension < 0: from the widget's sizeHint()
    };

    // The design size, with sizeHint() for what was not given.
    static QSizeF sizeOf(const Entry& e) {
        if (e.size.width() >= 0 && e.size.height() >= 0) return e.size;
        const QSize hint = hintOf(e);
        return {e.size.width() >= 0 ? e.size.width() : std::max(hint.width(), 0),
                e.size.height() >= 0 ? e.size.height() : std::max(hint.height(), 0)};
    }
    // One dimension of it: a widget's sizeHint() can cost a text layout of its whole subtree,
    // so it is asked only when the dimension aligning needs was not given.
    static qreal widthOf(const Entry& e) {
        return e.size.width() >= 0 ? e.size.width() : std::max(hintOf(e).width(), 0);
    }
    static qreal heightOf(const Entry& e) {
        return e.size.height() >= 0 ? e.size.height() : std::max(hintOf(e).height(), 0);
    }
    static QSize hintOf(const Entry& e) {
        return e.item->widget() ? e.item->widget()->sizeHint() : e.item->sizeHint();
    }

    Entry* find(const QWidget* w) {
        for (auto& e : entries_)
            if (e.item->widget() == w) return &e;
        return nullptr;
    }

    Entry& add(QWidget* w) {
        addChildWidget(w);
        entries_.push_back({new QWidgetItem(w), Align::None, {}, {-1, -1}});
        const QObjectList& siblings = w->parentWidget()->children();
        if (siblings.isEmpty() || siblings.last() != w) w->raise();
        return entries_.back();
    }

    void setPadding(const QMarginsF& p) {
        padding_ = p;
        realign();
    }

    void realign() {
        invalidate();
        activate();
    }

    void addItem(QLayoutItem* item) override {
        entries_.push_back({item, Align::None, {}, {-1, -1}});
    }
    int count() const override { return static_cast<int>(entries_.size()); }
    QLayoutItem* itemAt(int i) const override {
        return i >= 0 && i < count() ? entries_[static_cast<size_t>(i)].item : nullptr;
    }
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* item = entries_[static_cast<size_t>(i)].item;
        entries_.erase(entries_.begin() + i);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }

    // What the stacked edge children need; a scroll area sizes its content from this.
    QSize minimumSize() const override {
        qreal w = padding_.left() + padding_.right();
        qreal h = padding_.top() + padding_.bottom();
        for (const auto& e : entries_) {
            if (takesNoSpace(e)) continue;
            if (e.align == Align::Top || e.align == Align::Bottom)
                h += e.margins.top() + heightOf(e) + e.margins.bottom();
            else if (e.align == Align::Left || e.align == Align::Right)
                w += e.margins.left() + widthOf(e) + e.margins.right();
        }
        return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
    }
    QSize sizeHint() const override { return minimumSize(); }

    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        const QRectF full(r);
        QRectF rest = full.marginsRemoved(padding_);

        for (const auto& e : entries_) {  // Top and Bottom first, as FMX does
            if (takesNoSpace(e) || (e.align != Align::Top && e.align != Align::Bottom)) continue;
            const qreal h = heightOf(e);
            const qreal outer = e.margins.top() + h + e.margins.bottom();
            const qreal y = e.align == Align::Top ? rest.top() : rest.bottom() - outer;
            apply(e, QRectF(rest.left(), y, rest.width(), outer).marginsRemoved(e.margins));
            // Past the far edge if need be: what does not fit is clipped, not squeezed.
            if (e.align == Align::Top)
                rest.setTop(rest.top() + outer);
            else
                rest.setBottom(rest.bottom() - outer);
        }
        for (const auto& e : entries_) {
            if (takesNoSpace(e) || (e.align != Align::Left && e.align != Align::Right)) continue;
            const qreal w = widthOf(e);
            const qreal outer = e.margins.left() + w + e.margins.right();
            const qreal x = e.align == Align::Left ? rest.left() : rest.right() - outer;
            apply(e, QRectF(x, rest.top(), outer, rest.height()).marginsRemoved(e.margins));
            if (e.align == Align::Left)
                rest.setLeft(rest.left() + outer);
            else
                rest.setRight(rest.right() - outer);
        }
        for (const auto& e : entries_) {
            const QRectF inner = rest.marginsRemoved(e.margins);
            switch (e.align) {
                case Align::Client:
                    apply(e, inner);
                    break;
                case Align::Contents:
                    apply(e, full.marginsRemoved(e.margins));
                    break;
                case Align::Center:
                    apply(e, centred(inner, sizeOf(e)));
                    break;
                case Align::HorzCenter:
                    apply(e, centred(inner, {widthOf(e), inner.height()}));
                    break;
                case Align::VertCenter:
                    apply(e, centred(inner, {inner.width(), heightOf(e)}));
                    break;
                default:
                    break;
            }
        }
    }

private:
    // Hidden as FMX's Visible = false means it: explicitly. A child not shown yet only because
    // its parent is not, or because it was just added to a shown parent, counts as visible.
    static bool takesNoSpace(const Entry& e) {
        const QWidget* w = e.item->widget();
        return !w || (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
    }

    static QRectF centred(const QRectF& area, const QSizeF& s) {
        QRectF r(QPointF(), s);
        r.moveCenter(area.center());
        return r;
    }

    // Rounds edge by edge so neighbours neither overlap nor leave a gap.
    static void apply(const Entry& e, const QRectF& r) {
        const int x1 = qRound(r.left()), y1 = qRound(r.top());
        const int x2 = qRound(r.left() + std::max(r.width(), 0.0));
        const int y2 = qRound(r.top() + std::max(r.height(), 0.0));
        const QRect g(x1, y1, x2 - x1, y2 - y1);
        // Straight to the widget: QWidgetItem would bound the rectangle by the size policy
        // (a QPushButton's fixed height) and skip widgets not shown yet.
        if (QWidget* w = e.item->widget())
            w->setGeometry(g);
        else
            e.item->setGeometry(g);
    }

    std::vector<Entry> entries_;
    QMarginsF padding_;
};

AlignLayout* layoutOf(QWidget* parent) {
    if (!parent) throw std::logic_error("fmx::place: the control has no parent");
    if (!parent->layout()) {
        // Set up before it is attached: a layout's first change posts a layout request, and Qt
        // compares every such post with all events pending, so thousands of new widgets (a
        // topic's cards) would cost time growing with the square of their number. A widget
        // lays its layout out when it is shown; one already visible is asked to here.
        auto* layout = new AlignLayout;
        parent->setLayout(layout);
        if (parent->isVisible())
            QCoreApplication::postEvent(parent, new QEvent(QEvent::LayoutRequest));
        return layout;
    }
    if (auto* l = dynamic_cast<AlignLayout*>(parent->layout())) return l;
    throw std::logic_error("fmx::place: the parent already has a Qt layout");
}

AlignLayout* existingLayoutOf(const QWidget* child) {
    const QWidget* parent = child->parentWidget();
    return parent ? dynamic_cast<AlignLayout*>(parent->layout()) : nullptr;
}

QMarginsF toQt(const Margins& m) {
    return {m.left, m.top, m.right, m.bottom};
}

}  // namespace

void place(QWidget* child, Align align, Margins margins, QSizeF size) {
    AlignLayout* layout = layoutOf(child->parentWidget());
    AlignLayout::Entry* e = layout->find(child);
    if (!e) e = &layout->add(child);
    e->align = align;
    e->margins = toQt(margins);
    e->size = size;
    // Until the first alignment the child has its design size, as an FMX control does.
    child->resize(size.width() >= 0 ? qRound(size.width()) : child->width(),
                  size.height() >= 0 ? qRound(size.height()) : child->height());
    layout->invalidate();  // one alignment for a whole window's worth of place() calls
}

void placeAt(QWidget* child, QRectF bounds) {
    place(child, Align::None, {}, bounds.size());
    child->setGeometry(bounds.toRect());
}

void setPadding(QWidget* parent, Margins padding) {
    layoutOf(parent)->setPadding(toQt(padding));
}

void realign(QWidget* parent) {
    if (auto* layout = dynamic_cast<AlignLayout*>(parent->layout())) layout->realign();
}

namespace {

// Records a placed child's new design size; returns its layout, to be re-aligned, or nullptr
// for a child that was not placed (resized directly).
AlignLayout* applySize(QWidget* child, QSizeF size) {
    AlignLayout* layout = existingLayoutOf(child);
    AlignLayout::Entry* e = layout ? layout->find(child) : nullptr;
    if (!e) {
        child->resize(size.width() >= 0 ? qRound(size.width()) : child->width(),
                      size.height() >= 0 ? qRound(size.height()) : child->height());
        return nullptr;
    }
    if (size.width() >= 0) e->size.setWidth(size.width());
    if (size.height() >= 0) e->size.setHeight(size.height());
    if (e->align == Align::None)
        child->resize(qRound(std::max(e->size.width(), 0.0)),
                      qRound(std::max(e->size.height(), 0.0)));
    return layout;
}

}  // namespace

void setSize(QWidget* child, QSizeF size) {
    if (AlignLayout* layout = applySize(child, size)) layout->realign();
}

void setSizes(std::initializer_list<QWidget*> children, QSizeF size) {
    std::vector<AlignLayout*> touched;
    for (QWidget* child : children) {
        AlignLayout* layout = applySize(child, size);
        if (layout && std::find(touched.begin(), touched.end(), layout) == touched.end())
            touched.push_back(layout);
    }
    for (AlignLayout* layout : touched) layout->realign();
}

QSizeF designSize(const QWidget* child) {
    if (AlignLayout* layout = existingLayoutOf(child))
        if (const AlignLayout::Entry* e = layout->find(child)) return AlignLayout::sizeOf(*e);
    return child->size();
}

TVertScrollBox::TVertScrollBox(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    // The content's minimum height follows its children; the scroll area does the rest.
    layoutOf(content)->setSizeConstraint(QLayout::SetMinimumSize);
    setWidget(content);
}

QFont Font(const QString& family, qreal size) {
    QFont font(family);
    font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

}  // namespace fmx
