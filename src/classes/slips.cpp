#include "classes/slips.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QBuffer>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

namespace classes {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("classes", text);
}

// Millimetres. The margin is what most printers leave unprinted, with some room; the lines'
// baselines are measured from a slip's top edge.
constexpr double kMargin = 8;
constexpr double kPadding = 4;
constexpr double kTitleLine = 6.5;
constexpr double kNameLine = 14.5;
constexpr double kLoginLine = 23;
constexpr double kPasswordLine = 30.5;
constexpr double kLabelGap = 1.5;

// Points: each text's size, and the smallest it is set at before it is cut short.
constexpr double kTitleSize = 8, kTitleSmallest = 6;
constexpr double kNameSize = 11, kNameSmallest = 7;
constexpr double kLabelSize = 9;
constexpr double kLoginSize = 10.5, kPasswordSize = 13, kValueSmallest = 6.5;

struct Families {
    QString sans;
    QString mono;  // login and password: fixed width, each letter standing apart
};

QString registered(const QString& file) {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/sinov/fonts/") + file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::logic_error("the slips' font is not built into the program: " +
                               file.toStdString());
    return families.first();
}

// Registered on first use, as the font database needs the application; it keeps them until the
// process ends.
const Families& families() {
    static const Families loaded{registered(QStringLiteral("DejaVuSans.ttf")),
                                 registered(QStringLiteral("DejaVuSansMono.ttf"))};
    return loaded;
}

class Sheet {
public:
    Sheet(QPainter& painter, double unit) : painter_(painter), unit_(unit) {}

    double mm(double millimetres) const { return millimetres * unit_; }

    double advance(const QString& family, double points, const QString& text) const {
        return QFontMetricsF(font(family, points), painter_.device()).horizontalAdvance(text);
    }

    // `text` with its baseline starting at `at`, at the largest size from `points` down to
    // `smallest` that fits `width`, and at the smallest cut short to fit.
    void draw(const QString& family, double points, double smallest, QString text, QPointF at,
              double width) {
        QFont f = font(family, points);
        for (;;) {
            const QFontMetricsF metrics(f, painter_.device());
            if (metrics.horizontalAdvance(text) <= width) break;
            if (f.pointSizeF() - 0.5 < smallest) {
                text = metrics.elidedText(text, Qt::ElideRight, width);
                break;
            }
            f.setPointSizeF(f.pointSizeF() - 0.5);
        }
        painter_.setFont(f);
        painter_.drawText(at, text);
    }

    QPainter& painter() { return painter_; }

private:
    static QFont font(const QString& family, double points) {
        QFont f(family);
        f.setPointSizeF(points);
        return f;
    }

    QPainter& painter_;
    double unit_;  // device pixels a millimetre
};

class Layout {
public:
    Layout(Sheet& sheet, const QString& title) : sheet_(sheet), title_(title) {
        const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
        width_ = (page.width() - 2 * kMargin) / kSlipColumns;
        height_ = (page.height() - 2 * kMargin) / kSlipRows;
        loginLabel_ = tr("Login:");
        passwordLabel_ = tr("Parol:");
        const Families& f = families();
        valueIndent_ = std::max(sheet.advance(f.sans, kLabelSize, loginLabel_),
                                sheet.advance(f.sans, kLabelSize, passwordLabel_)) +
                       sheet.mm(kLabelGap);
    }

    // The dashed lines around the first `count` places of a page, each drawn once and whole, so
    // that its dashes run on evenly across the slips it parts.
    void cutLines(int count) {
        auto filled = [&](int row) {
            return std::clamp(count - row * kSlipColumns, 0, kSlipColumns);
        };
        const int rows = (count + kSlipColumns - 1) / kSlipColumns;
        QPainter& p = sheet_.painter();
        QPen pen(QColor(120, 120, 120));
        pen.setWidthF(sheet_.mm(0.2));
        pen.setDashPattern({10, 6});  // in pen widths: 2 mm dashes
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        for (int row = 0; row <= rows; ++row) {
            const int across = std::max(row > 0 ? filled(row - 1) : 0, filled(row));
            const double y = sheet_.mm(kMargin + row * height_);
            p.drawLine(QPointF(sheet_.mm(kMargin), y),
                       QPointF(sheet_.mm(kMargin + across * width_), y));
        }
        for (int column = 0; column <= kSlipColumns; ++column) {
            int down = 0;
            while (down < rows && filled(down) >= std::max(column, 1)) ++down;
            const double x = sheet_.mm(kMargin + column * width_);
            if (down > 0)
                p.drawLine(QPointF(x, sheet_.mm(kMargin)),
                           QPointF(x, sheet_.mm(kMargin + down * height_)));
        }
    }

    void slip(int place, const Slip& slip) {
        const Families& f = families();
        const double left = sheet_.mm(kMargin + (place % kSlipColumns) * width_ + kPadding);
        const double top = sheet_.mm(kMargin + (place / kSlipColumns) * height_);
        const double room = sheet_.mm(width_ - 2 * kPadding);
        auto at = [&](double x, double line) { return QPointF(x, top + sheet_.mm(line)); };
        QPainter& p = sheet_.painter();

        p.setPen(QColor(90, 90, 90));
        sheet_.draw(f.sans, kTitleSize, kTitleSmallest, title_, at(left, kTitleLine), room);
        p.setPen(Qt::black);
        sheet_.draw(f.sans, kNameSize, kNameSmallest, slip.name, at(left, kNameLine), room);
        sheet_.draw(f.sans, kLabelSize, kLabelSize, loginLabel_, at(left, kLoginLine), room);
        sheet_.draw(f.mono, kLoginSize, kValueSmallest, slip.login,
                    at(left + valueIndent_, kLoginLine), room - valueIndent_);
        sheet_.draw(f.sans, kLabelSize, kLabelSize, passwordLabel_, at(left, kPasswordLine), room);
        sheet_.draw(f.mono, kPasswordSize, kValueSmallest, slip.password,
                    at(left + valueIndent_, kPasswordLine), room - valueIndent_);
    }

private:
    Sheet& sheet_;
    QString title_;
    double width_;  // a slip's, in millimetres
    double height_;
    QString loginLabel_;
    QString passwordLabel_;
    double valueIndent_;  // device pixels from a slip's text edge to its login and password
};

}  // namespace

void writeSlips(const QString& path, const QString& title, const std::vector<Slip>& slips) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::logic_error("classes::writeSlips needs a QGuiApplication");
    families();

    // Drawn in memory, then written beside the file and put in its place at the end: a failure
    // leaves no half file. Every byte is counted, as a full disk's short write can otherwise
    // pass for a whole one.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QSaveFile file(path);
    auto failed = [&](const QString& why) {
        return std::runtime_error(tr("Varaqalar \"%1\" fayliga yozilmadi: %2")
                                      .arg(QDir::toNativeSeparators(path), why)
                                      .toStdString());
    };
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("sinov"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) throw failed(tr("PDF chizilmadi"));
        Sheet sheet(painter, writer.resolution() / 25.4);
        Layout layout(sheet, title);
        constexpr int perPage = kSlipColumns * kSlipRows;
        const int total = static_cast<int>(slips.size());
        for (int first = 0; first < total; first += perPage) {
            if (first > 0) writer.newPage();
            const int count = std::min(perPage, total - first);
            layout.cutLines(count);
            for (int place = 0; place < count; ++place) layout.slip(place, slips[first + place]);
        }
        if (!painter.end()) throw failed(tr("PDF chizilmadi"));
    }
    const QByteArray& bytes = pdf.data();
    if (!file.open(QIODevice::WriteOnly)) throw failed(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw failed(why);
    }
    if (!file.commit()) throw failed(file.errorString());
}

}  // namespace classes
