// Pictures of questions and options: what comes in from outside (a chosen file, the clipboard,
// a question file) is accepted, checked and, when too large, scaled down here; stored pictures
// are decoded for display here. Qt Core and Gui only (no widgets), so sinov-db imports with it.
//
//     pictures::Accepted a = pictures::accept(bytes);
//     if (!a.ok()) problem(line, a.error);   // the caller names the file or line
//     else store(a.picture.format, a.picture.width, a.picture.height, a.picture.bytes);
//
// Accepted: PNG, JPEG, GIF (its first frame) and BMP, known by their first bytes, never by a
// name. A picture within kMaxSide pixels on its longer side and kMaxBytes keeps its bytes as
// they came (an export imported back is the same picture). A larger one is scaled down to fit
// kMaxSide and encoded anew: PNG for a drawing (transparency, or few colours), JPEG for a
// photograph, smaller again until it fits kMaxBytes. An animated GIF becomes a PNG of its first
// frame.
//
// Nothing that comes in can crash or hang it: a header's size is checked before anything is
// decoded, decoding has an allocation limit, and a file cut short is found by walking its
// structure (Qt would show what it could decode of it). Each refusal is one short Uzbek text.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringView>
#include <optional>

namespace pictures {

enum class Format { Png, Jpeg, Gif, Bmp };

// The stored names: "png", "jpeg", "gif", "bmp".
QString formatName(Format format);
std::optional<Format> formatFromName(QStringView name);

// The longest side and the most bytes a stored picture has.
inline constexpr int kMaxSide = 1600;
inline constexpr qsizetype kMaxBytes = 1024 * 1024;

// The largest picture opened at all: a side, and pixels in all. A JPEG is decoded at a reduced
// scale straight away, so it may have more pixels.
inline constexpr int kMaxOpenSide = 10000;
inline constexpr qint64 kMaxOpenPixels = 40'000'000;
inline constexpr qint64 kMaxOpenJpegPixels = 64'000'000;

struct Picture {
    Format format = Format::Png;
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

struct Accepted {
    Picture picture;
    // Why the bytes were refused, empty when accepted.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The picture to store for `bytes`, or why it is refused.
Accepted accept(const QByteArray& bytes);

// A stored picture for display, scaled down (never up) to fit `fit` unless that is empty; a null
// image when the bytes cannot be decoded (show unreadableText() instead).
QImage decode(const QByteArray& bytes, QSize fit = QSize());

// The placeholder's text for a picture that cannot be decoded.
QString unreadableText();

// A stored picture made small enough to fit `fit` for a page that carries it inside itself, as
// a data: URI (JPEG, or PNG where it is transparent); empty when the bytes cannot be decoded.
QByteArray thumbnailUri(const QByteArray& bytes, QSize fit);

}  // namespace pictures
