// Pictures made by another library (Pillow, pillow_pictures.py): accepted as they are within
// the limits, scaled down and encoded anew above them, the results read back by Pillow.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "pictures/picture.h"
#include "support/fixtures.h"

namespace {

using pictures::Format;
using testing_support::TempDir;

const char* const kPython = "/usr/bin/python3";

// Runs the command through a shell and returns what it printed to standard output. A non-zero exit
// is recorded as a non-fatal failure, so the text read so far is still returned and the test goes
// on.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        // A line longer than 255 characters arrives in several pieces, which the loop joins again.
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        if (pclose(p) != 0) ADD_FAILURE() << command << " failed";
    }
    return out;
}

// The QByteArray constructor copies the data, so the result outlives the local container it is
// read from.
QByteArray fileBytes(const std::filesystem::path& file) {
    const auto bytes = testing_support::readFile(file);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void writeBytes(const std::filesystem::path& file, const QByteArray& bytes) {
    testing_support::writeFile(file, {bytes.begin(), bytes.end()});
}

// The format and size are those expected of the accepted picture, not of the file: animated.gif is
// expected to come out as a PNG. With unchanged set, the accepted bytes must equal the file's;
// otherwise they must differ.
struct Case {
    const char* file;
    Format format;
    QSize size;
    bool unchanged;
};

TEST(PicturesFromPillow, AcceptedOrScaledAndReadBack) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
        if (std::getenv("CI")) FAIL() << "python3-pil is not installed (run scripts/setup)";
        GTEST_SKIP() << "python3-pil not found";
    }
    TempDir dir;
    // The macro has to expand to a string literal, as it is joined with its neighbours at compile
    // time. The pictures must be made before the loop reads them.
    run(std::string(kPython) + " " SINOV_PILLOW_PICTURES " make " + dir.path().string());

    const Case cases[] = {
        {"small.png", Format::Png, {40, 30}, true},
        {"small.jpg", Format::Jpeg, {64, 48}, true},
        {"small.gif", Format::Gif, {32, 20}, true},
        {"small.bmp", Format::Bmp, {30, 20}, true},
        // Exif turns it: the size is as shown.
        {"turned.jpg", Format::Jpeg, {40, 60}, true},
        {"turned-big.jpg", Format::Jpeg, {1067, 1600}, false},
        // Its first frame, which is red.
        {"animated.gif", Format::Png, {50, 40}, false},
        {"photo.jpg", Format::Jpeg, {1600, 1067}, false},
        {"drawing.png", Format::Png, {1600, 640}, false},
        // 1000 x 800 but over a megabyte, and a photograph's colours.
        {"heavy.png", Format::Jpeg, {1000, 800}, false},
    };
    // Both grow in step, one path and one line for each picture encoded anew, so a single run of
    // the script after the loop can check them all in order.
    std::string readBack, expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = fileBytes(dir / c.file);
        ASSERT_FALSE(bytes.isEmpty());
        const pictures::Accepted a = pictures::accept(bytes);
        ASSERT_TRUE(a.ok()) << a.error.toStdString();
        EXPECT_EQ(a.picture.format, c.format);
        EXPECT_EQ(QSize(a.picture.width, a.picture.height), c.size);
        EXPECT_LE(a.picture.bytes.size(), pictures::kMaxBytes);
        EXPECT_EQ(a.picture.bytes == bytes, c.unchanged);
        if (!c.unchanged) {
            // The stored file keeps the old name whatever it now holds: stored-animated.gif
            // contains a PNG, and its expected line is "PNG 50 40".
            const std::string out = (dir / ("stored-" + std::string(c.file))).string();
            writeBytes(out, a.picture.bytes);
            readBack += " " + out;
            std::ostringstream line;
            line << pictures::formatName(c.format).toUpper().toStdString() << ' ' << c.size.width()
                 << ' ' << c.size.height() << '\n';
            expected += line.str();
        }
        const QImage shown = pictures::decode(a.picture.bytes);
        EXPECT_EQ(shown.size(), c.size);
        if (std::string(c.file) == "animated.gif") {
            // The centre of the 50 x 40 picture can be compared exactly because PNG keeps colours
            // without loss.
            EXPECT_EQ(shown.pixel(25, 20), qRgb(255, 0, 0));
        }

        // Cut short, the same file is refused.
        for (qsizetype n : {bytes.size() / 2, bytes.size() - 1})
            EXPECT_EQ(pictures::accept(bytes.first(n)).error,
                      QString::fromUtf8("rasm buzilgan yoki oxirigacha yozilmagan"))
                << n << " bytes";
    }
    // Runs while the temporary directory still exists. A missing, extra or reordered line makes
    // the texts differ.
    EXPECT_EQ(run(std::string(kPython) + " " SINOV_PILLOW_PICTURES " read" + readBack), expected);
}

}  // namespace
