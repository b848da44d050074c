// Text encodings of question files: UTF-8 (with or without BOM), UTF-16 with BOM (Excel's
// "Unicode text"), and the Windows code pages of older files.
#include <QStringDecoder>

#include "bank/codepages.h"
#include "bank/detail.h"

namespace bank::detail {

namespace {

QString fromCodePage(const QByteArray& bytes, const char16_t (&upper)[128]) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *d++ = QChar(b < 0x80 ? char16_t(b) : upper[b - 0x80]);
    }
    return out;
}

bool validUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);  // the decoding happens here, not in decode()
    return !decoder.hasError();
}

// Cyrillic text in 1251 is mostly bytes of 0xC0 and above in runs (whole words); in a Latin
// code page such bytes stand alone among ASCII letters. Of the Latin pages, 1254 has the
// Turkish letters older Uzbek Latin texts use where 1252 has letters seldom seen (Ð Ý Þ ð ý þ).
Encoding guessCodePage(const QByteArray& bytes) {
    qsizetype letters = 0, inRuns = 0, turkish = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0xC0) continue;
        ++letters;
        auto high = [&](qsizetype j) {
            return j >= 0 && j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0xC0;
        };
        if (high(i - 1) || high(i + 1)) ++inRuns;
        if (b == 0xD0 || b == 0xDD || b == 0xDE || b == 0xF0 || b == 0xFD || b == 0xFE) ++turkish;
    }
    if (letters > 0 && inRuns * 2 >= letters) return Encoding::Cp1251;
    return turkish > 0 ? Encoding::Cp1254 : Encoding::Cp1252;
}

}  // namespace

QString decode(const QByteArray& bytes, Encoding requested, Encoding* used) {
    Encoding e = requested;
    QByteArray body = bytes;
    const bool utf8Bom = bytes.startsWith("\xEF\xBB\xBF");
    const bool utf16Bom = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (e == Encoding::Auto) {
        if (utf8Bom)
            e = Encoding::Utf8;
        else if (utf16Bom)
            e = Encoding::Utf16;
        else if (validUtf8(bytes))
            e = Encoding::Utf8;
        else
            e = guessCodePage(bytes);
    }
    if (used) *used = e;
    switch (e) {
        case Encoding::Utf8:
            if (utf8Bom) body.remove(0, 3);
            return QString::fromUtf8(body);
        case Encoding::Utf16: {
            // Without a BOM, little-endian, as Windows writes it.
            QStringDecoder decoder(bytes.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE
                                                                : QStringDecoder::Utf16LE);
            if (utf16Bom) body.remove(0, 2);
            return decoder.decode(body);
        }
        case Encoding::Cp1251:
            return fromCodePage(body, codepages::kCp1251);
        case Encoding::Cp1252:
            return fromCodePage(body, codepages::kCp1252);
        case Encoding::Cp1254:
            return fromCodePage(body, codepages::kCp1254);
        case Encoding::Auto:
            break;
    }
    return QString::fromUtf8(body);
}

QString tidy(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text = text.trimmed();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

}  // namespace bank::detail
