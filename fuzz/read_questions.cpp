// libFuzzer target: the input is a question file as a teacher might hand it over, read by
// src/bank as any of its formats and checked. The first byte picks the format and the
// encoding (so every reader sees every input shape); the rest is the file. bank::Error is the
// expected outcome for a file that is no question file; a crash, a sanitizer report, any other
// exception, a leak or a hang is a bug. Questions that pass are written back in a format the first
// byte picks too. The same bytes are then read as a class list (src/classes over the bank's
// sheet and CSV readers).
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bank/bank.h"
#include "classes/class_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    static const std::optional<bank::Format> formats[] = {
        std::nullopt,        bank::Format::Xlsx, bank::Format::Csv,
        bank::Format::Aiken, bank::Format::Gift, bank::Format::MoodleXml};
    static const bank::Encoding encodings[] = {bank::Encoding::Auto,   bank::Encoding::Utf8,
                                               bank::Encoding::Utf16,  bank::Encoding::Cp1251,
                                               bank::Encoding::Cp1252, bank::Encoding::Cp1254};
    const auto format = formats[pick % 6];
    const auto encoding = encodings[(pick / 6) % 6];
    try {
        const bank::ReadResult r = bank::read(bytes, QStringLiteral("fuzz.dat"), format, encoding);
        const bank::Checked c = bank::check(r.entries, {QStringLiteral("Mavzuda bor")},
                                            {.question = 200, .option = 100});
        for (const bank::Problem& p : c.problems) (void)p.toString();
        if (!c.questions.empty()) {
            static const bank::Format writers[] = {bank::Format::Xlsx, bank::Format::Csv,
                                                   bank::Format::Aiken, bank::Format::Gift,
                                                   bank::Format::MoodleXml};
            try {
                (void)bank::write(c.questions, writers[(pick / 36) % 5], QStringLiteral("Mavzu"));
            } catch (const bank::Error&) {
                // an Aiken option of several lines
            }
        }
    } catch (const bank::Error&) {
    }
    try {
        const classes::ClassList list = classes::readClassList(bank::readRows(bytes, encoding).rows);
        for (const bank::Problem& p : list.problems) (void)p.toString();
    } catch (const bank::Error&) {
    }
    return 0;
}
