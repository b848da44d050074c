// TRectangle: FMX's filled rectangle as the test window and the question card use it: a fill
// colour (alpha kept, so a half-transparent one dims what lies beneath) and, optionally, some of
// its sides stroked inside its edges.
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

class TRectangle : public QWidget {
public:
    enum Side { SideTop = 0x1, SideLeft = 0x2, SideBottom = 0x4, SideRight = 0x8 };

    explicit TRectangle(QWidget* parent) : QWidget(parent) {}

    QColor Fill() const { return fill_; }
    void SetFill(QColor fill) {
        fill_ = fill;
        update();
    }

    // No stroke until set; `sides` is a combination of Side.
    void SetStroke(QColor color, int thickness, int sides) {
        stroke_ = color;
        thickness_ = thickness;
        sides_ = sides;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), fill_);
        if (thickness_ <= 0) return;
        const int w = width(), h = height(), t = thickness_;
        if (sides_ & SideTop) p.fillRect(0, 0, w, t, stroke_);
        if (sides_ & SideBottom) p.fillRect(0, h - t, w, t, stroke_);
        if (sides_ & SideLeft) p.fillRect(0, 0, t, h, stroke_);
        if (sides_ & SideRight) p.fillRect(w - t, 0, t, h, stroke_);
    }

private:
    QColor fill_ = Qt::white;
    QColor stroke_;
    int thickness_ = 0;
    int sides_ = 0;
};
