// A photograph's worth of JPEG bytes for the benchmarks: noise, which JPEG hardly compresses, so
// the size follows the pixels (800 x 600 at quality 80 is about 300 KB).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <random>
#include <stdexcept>

namespace bench_pictures {

inline QByteArray photograph(int width, int height, int quality, std::uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = rng() | 0xFF000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", quality)) throw std::runtime_error("cannot make a JPEG");
    return bytes;
}

}  // namespace bench_pictures
