// A picture on the Windows clipboard as a screenshot tool leaves it, read by the static Qt's
// Windows platform: through QClipboard, and pasted with Ctrl+V into a part's box on the
// administration window's question tab, where it becomes that part's picture. Run under Wine
// with the "windows" platform, so the clipboard is the system's, not Qt's own.
//
// Two ways a screenshot arrives: a DIB (the print-screen key, most tools), and the registered
// "PNG" format (Snip & Sketch, browsers, Office; and what Wine makes of a Linux program's
// image/png). Qt reads the clipboard through OLE, and Wine's OLE clipboard offers a DIB set
// with SetClipboardData on no medium (its ole32 gives CF_DIB and CF_DIBV5 TYMED_NULL), so under
// Wine the DIB cases are skipped; the DIB decoder Qt uses for them is checked directly.
#include <gtest/gtest.h>
#include <windows.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <cstring>
#include <string>

#include "admin/AdminQuery.h"
#include "admin/QuestionTabs.h"
#include "app/dialogs.h"
#include "pictures/picture.h"

namespace {

constexpr int kWidth = 5;  // 5 pixels of 3 bytes: each row padded to 16 bytes
constexpr int kHeight = 3;

// A different colour for every pixel, so a row or column out of place, a swapped channel or a
// padding byte read as a pixel shows.
QRgb Expected(int x, int y) { return qRgb(40 * x + 10, 80 * y + 20, 200 - 30 * x - 20 * y); }

enum class Kind { Dib24BottomUp, Dib32TopDown, Png };

// The known pixels as a packed DIB (header, then pixels): 24 bits a pixel, bottom row first, as
// the print-screen key leaves it; or 32 bits, top row first (a negative height). Or as a PNG.
QByteArray Bytes(Kind kind) {
    if (kind == Kind::Png) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, Expected(x, y));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    const bool topDown = kind == Kind::Dib32TopDown;
    const int bits = topDown ? 32 : 24;
    const int stride = (kWidth * bits / 8 + 3) & ~3;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = kWidth;
    header.biHeight = topDown ? -kHeight : kHeight;
    header.biPlanes = 1;
    header.biBitCount = WORD(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(stride * kHeight);
    QByteArray dib(qsizetype(sizeof header + header.biSizeImage), char(0xEE));  // padding shows
    std::memcpy(dib.data(), &header, sizeof header);
    for (int y = 0; y < kHeight; ++y) {
        char* row = dib.data() + sizeof header + stride * (topDown ? y : kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            const QRgb c = Expected(x, y);
            char* p = row + x * bits / 8;
            p[0] = char(qBlue(c));
            p[1] = char(qGreen(c));
            p[2] = char(qRed(c));
            if (bits == 32) p[3] = 0;  // unused in BI_RGB, and left 0 by most tools
        }
    }
    return dib;
}

bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Leaves `kind`'s bytes alone on the Windows clipboard, owned by a window of this test's (a
// clipboard emptied without an owner takes no data).
void PutOnClipboard(Kind kind) {
    static const HWND owner = CreateWindowExW(0, L"STATIC", L"clipboard owner", 0, 0, 0, 0, 0,
                                              HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    const QByteArray bytes = Bytes(kind);
    const UINT format = kind == Kind::Png ? RegisterClipboardFormatW(L"PNG") : CF_DIB;
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size_t(bytes.size()));
    std::memcpy(GlobalLock(memory), bytes.constData(), size_t(bytes.size()));
    GlobalUnlock(memory);
    const bool set = SetClipboardData(format, memory) != nullptr;
    if (!set) GlobalFree(memory);
    CloseClipboard();
    ASSERT_TRUE(set) << "SetClipboardData failed: " << GetLastError();
}

void ExpectKnownPixels(const QImage& image) {
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(image.pixel(x, y) | 0xFF000000u, Expected(x, y)) << x << ", " << y;
}

class ClipboardPicture : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() != Kind::Png && UnderWine())
            GTEST_SKIP() << "Wine's OLE clipboard gives a DIB no medium";
        ASSERT_NO_FATAL_FAILURE(PutOnClipboard(GetParam()));
    }
};

TEST_P(ClipboardPicture, ComesThroughQClipboard) {
    ExpectKnownPixels(QGuiApplication::clipboard()->image());
}

TEST_P(ClipboardPicture, PastedIntoAPartsBoxBecomesItsPicture) {
    fmx::DialogRecorder boxes;
    fmx::ScopedDialogs use(boxes);
    TTabItem add, change, remove;
    TAdminQuery query([] { return nullptr; });  // pasting touches no database
    TQuestionTabs tabs(&add, &change, &remove, query);

    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendEvent(tabs.question, &paste);
    EXPECT_EQ(boxes.errors, QStringList());
    ASSERT_TRUE(tabs.Pictures[0]->Picture().has_value());
    const exam::Picture& held = *tabs.Pictures[0]->Picture();
    EXPECT_EQ(held.part, QStringLiteral("question"));
    EXPECT_EQ(held.format, QStringLiteral("png"));
    EXPECT_EQ(QSize(held.width, held.height), QSize(kWidth, kHeight));
    ExpectKnownPixels(pictures::decode(held.bytes));
    EXPECT_TRUE(tabs.question->toPlainText().isEmpty());  // the picture, not its text
}

std::string Name(const testing::TestParamInfo<Kind>& info) {
    static const char* const names[] = {"Dib24BottomUp", "Dib32TopDown", "Png"};
    return names[int(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Screenshots, ClipboardPicture,
                         testing::Values(Kind::Dib24BottomUp, Kind::Dib32TopDown, Kind::Png), Name);

// The decoder Qt's Windows clipboard reads a DIB with ("dib"), which the static build must have.
TEST(ClipboardDib, TheStaticQtDecodesIt) {
    for (Kind kind : {Kind::Dib24BottomUp, Kind::Dib32TopDown}) {
        SCOPED_TRACE(int(kind));
        QByteArray dib = Bytes(kind);
        QBuffer buffer(&dib);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "dib");
        ExpectKnownPixels(reader.read());
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
