#include "pictures/picture.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("pictures", text);
}

QString emptyText() {
    return tr("rasm bo'sh");
}
QString notPictureText() {
    return tr("rasm emas: PNG, JPEG, GIF yoki BMP bo'lishi kerak");
}
QString damagedText() {
    return tr("rasm buzilgan yoki oxirigacha yozilmagan");
}
QString tooLargeText(QSize size) {
    return tr("rasm juda katta: %1 × %2 piksel").arg(size.width()).arg(size.height());
}
// The Qt at hand has no reader for the format (a Windows build without its plugin).
QString unsupportedText(Format format) {
    return tr("bu dastur %1 rasmlarini ocha olmaydi").arg(formatName(format).toUpper());
}

// Decoding allocates no more than the largest picture opened, at 4 bytes a pixel.
constexpr int kAllocationLimitMb = int((kMaxOpenPixels * 4 + (1 << 20) - 1) >> 20);
constexpr int kJpegQuality = 85;
// A drawing has no more colours than a palette holds.
constexpr int kDrawingColours = 256;

quint32 be32(const uchar* p) {
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}
quint16 be16(const uchar* p) {
    return quint16(p[0] << 8 | p[1]);
}
quint32 le32(const uchar* p) {
    return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}
quint16 le16(const uchar* p) {
    return quint16(p[1] << 8 | p[0]);
}

std::optional<Format> sniff(QByteArrayView b) {
    if (b.startsWith("\x89PNG\r\n\x1a\n")) return Format::Png;
    if (b.size() >= 3 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[2]) == 0xFF)
        return Format::Jpeg;
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return Format::Gif;
    // "BM" alone starts too many texts: the file header's reserved bytes are zero as well.
    if (b.size() >= 14 && b.startsWith("BM") && b.sliced(6, 4) == QByteArrayView("\0\0\0\0", 4))
        return Format::Bmp;
    return std::nullopt;
}

// --- whole files -------------------------------------------------------------------------------
// Qt shows what it could decode of a file cut short, so the end is found here: each format's
// structure walked to its last part.

bool pngWhole(const uchar* d, qsizetype n) {
    qsizetype pos = 8;
    for (bool first = true; n - pos >= 12; first = false) {
        const quint32 length = be32(d + pos);
        const QByteArrayView type(d + pos + 4, 4);
        if (length > 0x7FFFFFFFu || (first && type != "IHDR")) return false;
        if (qint64(length) + 12 > n - pos) return false;
        if (type == "IEND") return true;
        pos += 12 + qsizetype(length);
    }
    return false;
}

bool jpegWhole(const uchar* d, qsizetype n) {
    qsizetype pos = 2;
    while (pos < n) {
        // Stray bytes between segments are skipped, as libjpeg does.
        if (d[pos] != 0xFF) {
            ++pos;
            continue;
        }
        while (pos < n && d[pos] == 0xFF) ++pos;
        if (pos >= n) return false;
        const uchar marker = d[pos++];
        if (marker == 0xD9) return true;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (n - pos < 2) return false;
        const qsizetype length = be16(d + pos);
        if (length < 2 || length > n - pos) return false;
        pos += length;
        if (marker == 0xDA) {
            // The scan's data runs to the next marker: not a stuffed 0xFF00, a restart or a fill.
            for (;; ++pos) {
                if (pos + 1 >= n) return false;
                const uchar next = d[pos + 1];
                if (d[pos] == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7))
                    break;
            }
        }
    }
    return false;
}

// A GIF's frames and the area they cover with its logical screen (Qt's image is that large,
// whatever its size() said); no frames when the file is broken or cut short.
struct GifLayout {
    int frames = 0;
    QSize extent;
};

GifLayout gifLayout(const uchar* d, qsizetype n) {
    if (n < 13) return {};
    GifLayout gif;
    gif.extent = QSize(le16(d + 6), le16(d + 8));
    qsizetype pos = 13;
    if (d[10] & 0x80) pos += qsizetype(3) << ((d[10] & 7) + 1);
    const auto skipSubBlocks = [&] {
        while (pos < n) {
            const uchar length = d[pos++];
            if (length == 0) return true;
            pos += length;
        }
        return false;
    };
    while (pos < n) {
        switch (d[pos++]) {
            case 0x3B:
                return gif;
            case 0x21:
                if (++pos > n || !skipSubBlocks()) return {};
                break;
            case 0x2C: {
                if (n - pos < 9) return {};
                gif.extent = gif.extent.expandedTo(QSize(le16(d + pos) + le16(d + pos + 4),
                                                         le16(d + pos + 2) + le16(d + pos + 6)));
                const uchar flags = d[pos + 8];
                pos += 9;
                if (flags & 0x80) pos += qsizetype(3) << ((flags & 7) + 1);
                // The LZW code size, then the data.
                if (++pos > n || !skipSubBlocks()) return {};
                ++gif.frames;
                break;
            }
            default:
                return {};
        }
    }
    return {};
}

bool bmpWhole(const uchar* d, qsizetype n) {
    if (n < 26) return false;
    const qint64 dataOffset = le32(d + 10);
    const quint32 infoSize = le32(d + 14);
    qint64 width, height;
    int bits;
    quint32 compression = 0, imageSize = 0;
    if (infoSize == 12) {
        width = le16(d + 18);
        height = le16(d + 20);
        bits = le16(d + 24);
    } else if (infoSize >= 40 && n >= 14 + 40) {
        width = qint32(le32(d + 18));
        height = qint32(le32(d + 22));
        bits = le16(d + 28);
        compression = le32(d + 30);
        imageSize = le32(d + 34);
    } else {
        return false;
    }
    width = std::abs(width);
    height = std::abs(height);
    if (width == 0 || height == 0 || width > (1 << 20) || height > (1 << 20) || bits == 0 ||
        bits > 64)
        return false;
    // Uncompressed rows (plain or with bit fields) are padded to 4 bytes; a compressed picture
    // states its data's size, or the file's.
    const bool plain = compression == 0 || compression == 3 || compression == 6;
    const qint64 need = plain ? dataOffset + (width * bits + 31) / 32 * 4 * height
                              : dataOffset + (imageSize ? imageSize : le32(d + 2) - dataOffset);
    return need <= n;
}

// --- reading -----------------------------------------------------------------------------------

QSize fitWithin(QSize size, QSize box) {
    if (size.width() <= box.width() && size.height() <= box.height()) return size;
    const double scale =
        std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    return {std::clamp(int(std::lround(size.width() * scale)), 1, box.width()),
            std::clamp(int(std::lround(size.height() * scale)), 1, box.height())};
}

// Stored or incoming bytes opened for reading: the format known by content, the file whole, its
// size within what is opened at all. `error` says why not.
class Source {
public:
    explicit Source(const QByteArray& bytes) {
        if (bytes.isEmpty()) {
            error = emptyText();
            return;
        }
        const std::optional<Format> sniffed = sniff(bytes);
        if (!sniffed) {
            error = notPictureText();
            return;
        }
        format = *sniffed;
        const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
        const qsizetype n = bytes.size();
        bool whole = false;
        GifLayout gif;
        switch (format) {
            case Format::Png:
                whole = pngWhole(d, n);
                break;
            case Format::Jpeg:
                whole = jpegWhole(d, n);
                break;
            case Format::Gif:
                gif = gifLayout(d, n);
                frames = gif.frames;
                whole = frames > 0;
                break;
            case Format::Bmp:
                whole = bmpWhole(d, n);
                break;
        }
        if (!whole) {
            error = damagedText();
            return;
        }

        buffer_.setData(bytes);
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        reader_.setFormat(formatName(format).toLatin1());
        // Only the format's own reader: no other one guessing at the bytes.
        reader_.setAutoDetectImageFormat(false);
        reader_.setDecideFormatFromContent(false);
        reader_.setAutoTransform(true);
        reader_.setAllocationLimit(kAllocationLimitMb);
        if (!reader_.canRead()) {
            error = reader_.error() == QImageReader::UnsupportedFormatError
                        ? unsupportedText(format)
                        : damagedText();
            return;
        }
        QSize stored = reader_.size();
        if (!stored.isValid() || stored.isEmpty()) {
            error = damagedText();
            return;
        }
        stored = stored.expandedTo(gif.extent);
        const qint64 pixels = qint64(stored.width()) * stored.height();
        if (stored.width() > kMaxOpenSide || stored.height() > kMaxOpenSide ||
            pixels > (format == Format::Jpeg ? kMaxOpenJpegPixels : kMaxOpenPixels)) {
            error = tooLargeText(stored);
            return;
        }
        // A JPEG's Exif orientation may turn it on its side; sizes here are as shown.
        turned_ = reader_.transformation() & QImageIOHandler::TransformationRotate90;
        size = turned_ ? stored.transposed() : stored;
    }

    // The picture (a GIF's first frame), a JPEG decoded straight at `shown` when smaller; a
    // null image when it cannot be decoded.
    QImage read(QSize shown = QSize()) {
        if (format == Format::Jpeg && shown.isValid() && shown != size)
            reader_.setScaledSize(turned_ ? shown.transposed() : shown);
        QImage image;
        if (!reader_.read(&image)) return {};
        return image;
    }

    QString error;
    Format format = Format::Png;
    QSize size;
    int frames = 1;

private:
    QBuffer buffer_;
    QImageReader reader_;
    bool turned_ = false;
};

// --- writing -----------------------------------------------------------------------------------

QByteArray encode(const QImage& image, Format format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName(format).toLatin1());
    if (format == Format::Jpeg) writer.setQuality(kJpegQuality);
    if (!writer.write(image)) return {};
    return out;
}

// The colours of `image` (as ARGB32), or nothing when there are more than `most`.
std::optional<QList<QRgb>> colours(const QImage& image, int most) {
    QSet<QRgb> found;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb last = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Drawings have long runs of one colour: most pixels end here.
            if ((x > 0 && c == last) || found.contains(c)) {
                last = c;
                continue;
            }
            if (found.size() == most) return std::nullopt;
            found.insert(c);
            last = c;
        }
    }
    // In a set's order the palette, and so the stored bytes, would change from run to run.
    QList<QRgb> palette = found.values();
    std::sort(palette.begin(), palette.end());
    return palette;
}

bool transparent(const QImage& argb) {
    if (!argb.hasAlphaChannel()) return false;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255) return true;
    }
    return false;
}

// `image` as PNG: with a palette when it has few colours, which keeps a drawing small.
QByteArray encodePng(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (const auto palette = colours(argb, kDrawingColours))
        return encode(argb.convertToFormat(QImage::Format_Indexed8, *palette), Format::Png);
    return encode(argb, Format::Png);
}

Accepted refused(const QString& error) {
    return {Picture(), error};
}

}  // namespace

QString formatName(Format format) {
    switch (format) {
        case Format::Png:
            return QStringLiteral("png");
        case Format::Jpeg:
            return QStringLiteral("jpeg");
        case Format::Gif:
            return QStringLiteral("gif");
        case Format::Bmp:
            return QStringLiteral("bmp");
    }
    return {};
}

std::optional<Format> formatFromName(QStringView name) {
    for (Format f : {Format::Png, Format::Jpeg, Format::Gif, Format::Bmp})
        if (name.compare(formatName(f), Qt::CaseInsensitive) == 0) return f;
    return std::nullopt;
}

Accepted accept(const QByteArray& bytes) {
    Source source(bytes);
    if (!source.error.isEmpty()) return refused(source.error);
    const bool animated = source.format == Format::Gif && source.frames > 1;
    const QSize box(kMaxSide, kMaxSide);
    const QImage image = source.read(fitWithin(source.size, box));
    if (image.isNull()) return refused(damagedText());
    // Sizes from here on are the decoded image's: a reader's header may have said otherwise.
    const QSize fitted = fitWithin(image.size(), box);
    if (!animated && image.size() == source.size && fitted == image.size() &&
        bytes.size() <= kMaxBytes)
        return {{source.format, image.width(), image.height(), bytes}, QString()};

    // Drawing or photograph, judged on a sample at the stored size that adds no colours of its
    // own (smooth scaling would blend a drawing's edges into many).
    const QImage sample = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    const bool alpha = transparent(sample);
    const bool drawing = animated || alpha || colours(sample, kDrawingColours).has_value();

    QSize size = fitted;
    for (;;) {
        const QImage scaled = size == image.size() ? image
                                                   : image.scaled(size, Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation);
        QByteArray out;
        Format format = Format::Png;
        if (drawing) out = encodePng(scaled);
        // A few-colour picture too large as PNG is a photograph's tones after all (a grey
        // photograph has 256 at most). JPEG has no transparency, and an animated GIF stays PNG.
        if (!alpha && !animated && (out.isEmpty() || out.size() > kMaxBytes)) {
            const QByteArray jpeg =
                encode(scaled.convertToFormat(QImage::Format_RGB32), Format::Jpeg);
            if (!jpeg.isEmpty()) {
                out = jpeg;
                format = Format::Jpeg;
            } else if (out.isEmpty()) {
                out = encodePng(scaled);  // no JPEG writer at hand
            }
        }
        if (out.isEmpty()) return refused(damagedText());
        if (out.size() <= kMaxBytes) return {{format, size.width(), size.height(), out}, QString()};
        const int longer = std::max(size.width(), size.height());
        if (longer <= 1) return refused(damagedText());
        const int next = longer * 4 / 5;
        size = fitWithin(size, QSize(next, next));
    }
}

QImage decode(const QByteArray& bytes, QSize fit) {
    Source source(bytes);
    if (!source.error.isEmpty()) return {};
    if (fit.isEmpty()) return source.read();
    const QImage image = source.read(fitWithin(source.size, fit));
    const QSize shown = fitWithin(image.size(), fit);
    if (image.isNull() || image.size() == shown) return image;
    return image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString unreadableText() {
    return tr("Rasmni ochib bo'lmadi");
}

QByteArray thumbnailUri(const QByteArray& bytes, QSize fit) {
    const QImage image = decode(bytes, fit);
    if (image.isNull()) return {};
    const bool transparent = image.hasAlphaChannel();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, transparent ? "PNG" : "JPG", transparent ? -1 : 85)) return {};
    return (transparent ? QByteArrayLiteral("data:image/png;base64,")
                        : QByteArrayLiteral("data:image/jpeg;base64,")) +
           encoded.toBase64();
}

}  // namespace pictures
