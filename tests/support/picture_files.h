// Pictures for tests, as a file's bytes: what a teacher's picture file holds, made by Qt.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace testing_support {

// `size` pixels of one colour in `format` ("PNG", "JPG"); empty if Qt cannot write it.
inline QByteArray pictureFile(const char* format, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) return {};
    return bytes;
}

}  // namespace testing_support
