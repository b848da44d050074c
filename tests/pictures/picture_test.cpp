// Pictures: hostile bytes refused with their reason and never a crash, every truncation of real
// pictures found, damage anywhere survived, and the display's decoding.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <ostream>
#include <random>

#include "pictures/picture.h"

[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using pictures::Format;

const QString kNotPicture = QString::fromUtf8("rasm emas: PNG, JPEG, GIF yoki BMP bo'lishi kerak");
const QString kDamaged = QString::fromUtf8("rasm buzilgan yoki oxirigacha yozilmagan");

QByteArray written(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return out;
}

// Left half red, right half blue, a black line across.
QImage twoHalves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter p(&image);
    p.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    p.drawLine(0, height / 2, width, height / 2);
    return image;
}

// Qt writes no GIF: a 1 x 1 one with a transparent colour, byte by byte.
const QByteArray kGif = QByteArray::fromHex(
    "474946383961010001008000"
    "00ffffff00000021f9040100"
    "0000002c0000000001000100"
    "0002024401003b");

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

QByteArray be32(quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type) + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

QByteArray deflated(const QByteArray& bytes) {
    return qCompress(bytes, 9).mid(4);  // the zlib stream after Qt's length
}

// A PNG with the given header and pixel data, its chunks well-formed.
QByteArray handMadePng(quint32 width, quint32 height, char depth, char colourType,
                       const QByteArray& pixelData) {
    const QByteArray header = be32(width) + be32(height) + depth + colourType + QByteArray(3, 0);
    return QByteArray("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", pixelData) +
           chunk("IEND", {});
}

// --- refused -----------------------------------------------------------------------------------

struct Hostile {
    const char* name;
    QByteArray bytes;
    QString error;
};

std::vector<Hostile> hostileCases() {
    std::mt19937 random(7);
    QByteArray noise(4096, 0);
    for (char& c : noise) c = char(random());
    // 8000 x 6000 black and white, all zero: 6 MB of rows deflated to a few kilobytes, 48
    // million pixels (192 MB decoded at 4 bytes each).
    const QByteArray bombRows(6000 * (1 + 8000 / 8), 0);
    return {
        {"empty", {}, QString::fromUtf8("rasm bo'sh")},
        {"random bytes", noise, kNotPicture},
        {"text", "Savol: 2 + 2 = ?\nA) 3\nB) 4\nJavob: B\n", kNotPicture},
        {"text starting as a bitmap does", "BMW rasmi\n", kNotPicture},
        {"PNG header claiming 50000 x 50000",
         handMadePng(50000, 50000, 8, 2, deflated(QByteArray(4, 0))),
         QString::fromUtf8("rasm juda katta: 50000 × 50000 piksel")},
        {"decompression bomb", handMadePng(8000, 6000, 1, 0, deflated(bombRows)),
         QString::fromUtf8("rasm juda katta: 8000 × 6000 piksel")},
        // Qt's GIF image is as large as the logical screen, whatever size the frame has.
        {"GIF of one pixel on a 60000 x 60000 screen",
         QByteArray(kGif).replace(6, 4, QByteArray::fromHex("60ea60ea")),
         QString::fromUtf8("rasm juda katta: 60000 × 60000 piksel")},
        {"PNG whose pixel data is not deflate", handMadePng(4, 4, 8, 2, "garbage!"), kDamaged},
    };
}

TEST(Pictures, HostileBytesAreRefusedWithTheirReason) {
    for (const Hostile& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        const pictures::Accepted a = pictures::accept(c.bytes);
        EXPECT_FALSE(a.ok());
        EXPECT_EQ(a.error, c.error);
        EXPECT_TRUE(a.picture.bytes.isEmpty());
        EXPECT_TRUE(pictures::decode(c.bytes, QSize(100, 100)).isNull());
    }
    EXPECT_LT(hostileCases()[5].bytes.size(), 64 * 1024) << "the bomb is a small file";
}

// --- cut short and damaged ---------------------------------------------------------------------

struct Whole {
    const char* name;
    QByteArray bytes;
    Format format;
    QSize size;
};

std::vector<Whole> wholePictures() {
    QImage translucent(40, 30, QImage::Format_ARGB32);
    translucent.fill(QColor(0, 128, 0, 100));
    return {
        {"PNG", written(translucent, "png"), Format::Png, {40, 30}},
        {"JPEG", written(twoHalves(40, 30), "jpeg"), Format::Jpeg, {40, 30}},
        {"GIF", kGif, Format::Gif, {1, 1}},
        {"BMP", written(twoHalves(40, 30), "bmp"), Format::Bmp, {40, 30}},
    };
}

TEST(Pictures, EveryTruncationIsRefused) {
    for (const Whole& w : wholePictures()) {
        SCOPED_TRACE(w.name);
        const pictures::Accepted whole = pictures::accept(w.bytes);
        ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
        EXPECT_EQ(whole.picture.format, w.format);
        EXPECT_EQ(QSize(whole.picture.width, whole.picture.height), w.size);
        EXPECT_EQ(whole.picture.bytes, w.bytes);
        for (qsizetype n = 1; n < w.bytes.size(); ++n) {
            const QByteArray cut = w.bytes.first(n);
            const pictures::Accepted a = pictures::accept(cut);
            ASSERT_FALSE(a.ok()) << n << " bytes";
            // Too short to tell what it was meant to be, or else cut short.
            if (n >= 14)
                ASSERT_EQ(a.error, kDamaged) << n << " bytes";
            else
                ASSERT_TRUE(a.error == kDamaged || a.error == kNotPicture) << n << " bytes";
            ASSERT_TRUE(pictures::decode(cut).isNull()) << n << " bytes";
        }
    }
}

TEST(Pictures, DamageAnywhereIsSurvived) {
    std::mt19937 random(11);
    for (const Whole& w : wholePictures()) {
        SCOPED_TRACE(w.name);
        for (int i = 0; i < 300; ++i) {
            QByteArray bytes = w.bytes;
            for (int k = 0; k < 1 + i % 4; ++k)
                bytes[qsizetype(random() % bytes.size())] = char(random());
            const pictures::Accepted a = pictures::accept(bytes);
            if (a.ok()) {
                // What is accepted is a picture that decodes, within the limits.
                EXPECT_LE(std::max(a.picture.width, a.picture.height), pictures::kMaxSide);
                EXPECT_FALSE(pictures::decode(a.picture.bytes).isNull());
            } else {
                EXPECT_FALSE(a.error.isEmpty());
            }
        }
    }
}

// A PNG's damaged pixel data is not shown as a picture (Qt's partial image is not accepted).
TEST(Pictures, DamagedPixelDataIsRefused) {
    QImage image = twoHalves(200, 100);
    QByteArray png = written(image, "png");
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    png[idat + 40] = char(png[idat + 40] ^ 0x55);
    EXPECT_EQ(pictures::accept(png).error, kDamaged);
    EXPECT_TRUE(pictures::decode(png).isNull());
}

// Noise is the worst photograph: even as JPEG at 1600 x 1200 it is over the limit, so it is
// made smaller until it fits.
TEST(Pictures, StillTooLargeIsSteppedDown) {
    std::mt19937 random(5);
    QImage noise(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    const pictures::Accepted a = pictures::accept(written(noise, "png"));
    ASSERT_TRUE(a.ok()) << a.error.toStdString();
    EXPECT_EQ(a.picture.format, Format::Jpeg);
    EXPECT_LE(a.picture.bytes.size(), pictures::kMaxBytes);
    EXPECT_LT(a.picture.width, 1600);
    EXPECT_GT(a.picture.width, 400);
    EXPECT_NEAR(double(a.picture.width) / a.picture.height, 4.0 / 3.0, 0.01);
    EXPECT_EQ(pictures::decode(a.picture.bytes).size(), QSize(a.picture.width, a.picture.height));
}

// --- display -----------------------------------------------------------------------------------

TEST(Pictures, DecodeFitsTheBoxNeverEnlarging) {
    for (const char* format : {"png", "jpeg", "bmp"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = written(twoHalves(400, 200), format);
        EXPECT_EQ(pictures::decode(bytes).size(), QSize(400, 200));
        EXPECT_EQ(pictures::decode(bytes, QSize(1000, 1000)).size(), QSize(400, 200));
        const QImage small = pictures::decode(bytes, QSize(100, 100));
        ASSERT_EQ(small.size(), QSize(100, 50));
        // The picture itself, not a placeholder: red on the left, blue on the right.
        const QColor left = small.pixelColor(10, 10), right = small.pixelColor(90, 40);
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
        EXPECT_GT(right.blue(), 200);
        EXPECT_LT(right.red(), 60);
    }
    EXPECT_EQ(pictures::decode(kGif, QSize(50, 50)).size(), QSize(1, 1));
    EXPECT_EQ(pictures::unreadableText(), QString::fromUtf8("Rasmni ochib bo'lmadi"));
}

TEST(Pictures, StoredFormatNames) {
    for (Format f : {Format::Png, Format::Jpeg, Format::Gif, Format::Bmp})
        EXPECT_EQ(pictures::formatFromName(pictures::formatName(f)), f);
    EXPECT_EQ(pictures::formatName(Format::Jpeg), QStringLiteral("jpeg"));
    EXPECT_FALSE(pictures::formatFromName(u"tiff").has_value());
}

}  // namespace
