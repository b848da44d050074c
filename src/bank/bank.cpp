/*
 * Turns question files into checked four-option questions and back into files. read() settles the
 * format from the caller's choice, the content or the file name, then a parser in detail fills a
 * ReadResult; check() makes Questions of its entries and reports a Problem for each rule an entry
 * breaks. fromStored() builds the same Checked result from stored rows, and write() turns
 * Questions into bytes. An old Excel file, or a zip where text was asked for, throws Error, while
 * faults in single questions are collected so the others still get through.
 */
#include "bank/bank.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include "bank/detail.h"

namespace bank {

using detail::tr;

QString Problem::toString() const {
    return line > 0 ? tr("%1-qator: %2").arg(line).arg(text) : text;
}

Problem Skipped::notice() const {
    return {line, tr("%1: to'rt variantli emas, o'tkazib yuborildi").arg(kind)};
}

QString skippedSummary(std::size_t count) {
    return tr("%1 ta savol o'tkazib yuborildi: to'rt variantli emas").arg(count);
}

// Index 0 gives "[rasm A]" and 3 gives "[rasm D]". check() puts this text in for an empty option
// that has a picture, and write() recognises it again, so both must go through this function.
QString optionPictureText(int index) {
    // Stored as the option's text and compared: the same in every language.
    return QStringLiteral("[rasm %1]").arg(QChar(u'A' + index));
}

int Question::pictureCount() const {
    int n = picture ? 1 : 0;
    for (const auto& p : optionPictures) n += p ? 1 : 0;
    return n;
}

QString picturesLeftOutSummary(int count) {
    return tr("%1 ta rasm yozilmadi: bu formatda rasm yo'q").arg(count);
}

namespace {

// One of three signs is enough: a $CATEGORY: marker, a ::title:: at the start of a line, or a pair
// of braces with = or ~ between them. "{=4 ~5}" matches, "{T}" does not.
bool looksLikeGift(const QString& text) {
    static const QRegularExpression answers(QStringLiteral(R"(\{[^{}]*[=~][^{}]*\})"));
    static const QRegularExpression title(QStringLiteral(R"((^|\n)\s*::[^\n]*::)"));
    return text.contains(QLatin1String("$CATEGORY:"), Qt::CaseInsensitive) ||
           title.match(text).hasMatch() || answers.match(text).hasMatch();
}

// Excel's "Unicode text" and "Text (tab delimited)": a row a line, cells between tabs. Lines
// of a question file in another format have at most one tab (a GIFT answer's indent).
bool looksLikeTabTable(const QString& text) {
    int lines = 0, tabbed = 0;
    // Looks at no more than the first 64K characters, through views, so a large file is neither
    // copied nor scanned whole.
    for (const QStringView line : QStringView(text).left(64 * 1024).split(u'\n')) {
        if (line.trimmed().isEmpty()) continue;
        ++lines;
        // Three tabs mean at least four cells in the row.
        if (line.count(u'\t') >= 3) ++tabbed;
        if (lines == 50) break;
    }
    // More than half of the sampled lines must be tabbed: 26 of 50 pass, 25 do not. A text of
    // blank lines alone is no table.
    return lines > 0 && tabbed * 2 > lines;
}

bool looksLikeAiken(const QString& text) {
    // Needs something after the colon; as \s also matches line breaks, that may stand on a
    // following line.
    static const QRegularExpression answer(QStringLiteral(R"((^|\n)\s*ANSWER\s*:\s*\S)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return answer.match(text).hasMatch();
}

// The encoding an XML file declares, when it is one we read.
std::optional<Encoding> declaredEncoding(const QByteArray& bytes) {
    // Without the multiline option ^ matches at the very start alone, so a declaration preceded by
    // anything, even a byte order mark, is not found.
    static const QRegularExpression decl(
        QStringLiteral(R"(^<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])"));
    // Latin-1 maps each byte to one character, so the declaration can be searched before the real
    // encoding is known.
    const auto m = decl.match(QString::fromLatin1(bytes.left(200)));
    if (!m.hasMatch()) return std::nullopt;
    QString name = m.captured(1).toLower();
    name.remove(QLatin1String("windows-"));
    // "windows-1251" has become "1251" here and is looked up as "cp1251". Other names, utf-8 among
    // them, give nullopt and leave the choice to the bytes.
    if (name == u"1251" || name == u"1252" || name == u"1254")
        return encodingFromName(QStringLiteral("cp") + name);
    return std::nullopt;
}

}  // namespace

namespace {

// Tests the signature of the compound file container that .xls uses. Callers run this before
// decoding, which would otherwise take the binary data for text.
void refuseOldExcel(const QByteArray& bytes) {
    if (bytes.startsWith("\xD0\xCF\x11\xE0"))
        throw Error(
            tr("Bu eski Excel (.xls) fayli: uni Excel'da \"Excel kitobi (.xlsx)\" qilib "
               "saqlang va shuni tanlang"));
}

// The text of a file that is not a workbook: in `encoding`, or with Auto in the one an XML
// declaration names, else the one its bytes show.
QString textOf(const QByteArray& bytes, Encoding encoding, Encoding* used) {
    // An encoding the caller names wins over the file's own declaration, which is consulted with
    // Auto alone.
    if (encoding == Encoding::Auto)
        if (auto declared = declaredEncoding(bytes)) encoding = *declared;
    return detail::decode(bytes, encoding, used);
}

}  // namespace

// Reads plain rows without looking for questions: a zip is taken as a workbook, anything else as
// CSV, with no detection of the other text formats.
Rows readRows(const QByteArray& bytes, Encoding encoding) {
    Rows out;
    std::vector<detail::SheetRow> rows;
    refuseOldExcel(bytes);
    if (bytes.startsWith("PK\x03\x04")) {
        // Serves just to collect the reader's problems; its other fields are dropped, and
        // out.encoding keeps its default for a workbook.
        ReadResult sheet;
        rows = detail::readXlsx(bytes, sheet, nullptr);
        out.problems = std::move(sheet.problems);
    } else {
        rows = detail::readCsv(textOf(bytes, encoding, &out.encoding));
    }
    for (auto& r : rows) out.rows.push_back({r.line, std::move(r.cells)});
    return out;
}

ReadResult read(const QByteArray& bytes, const QString& fileName, std::optional<Format> format,
                Encoding encoding) {
    ReadResult out;
    refuseOldExcel(bytes);
    const bool zip = bytes.startsWith("PK\x03\x04");
    if (!format) {
        if (zip) format = Format::Xlsx;
    }
    // A caller who names Xlsx gets the workbook reader whatever the bytes are; a zip with no
    // format named gets it too.
    if (format == Format::Xlsx || (!format && zip)) {
        out.format = Format::Xlsx;
        // Pictures come apart from the cell texts and are joined to their questions by
        // rowsToEntries.
        std::vector<detail::CellPicture> pictures;
        const auto rows = detail::readXlsx(bytes, out, &pictures);
        detail::rowsToEntries(rows, out, pictures);
        return out;
    }
    // Reached when the caller named a text format for a zip; decoding its compressed bytes would
    // give nonsense.
    if (zip)
        throw Error(tr("Fayl zip arxiv (.xlsx kabi), matnli fayl emas: formatni to'g'ri tanlang"));
    const QString text = textOf(bytes, encoding, &out.encoding);
    if (!format) {
        // The tests below run from the most telling sign to the weakest, and the first that holds
        // decides, so moving one changes how ambiguous files are read. The XML test sees just
        // these first 4096 characters.
        const QString head = text.left(4096).trimmed();
        // "savollar.txt" gives Aiken here; a missing or unknown suffix gives nullopt. Text under
        // an .xlsx name is not sent to the workbook reader: if its content shows nothing else, it
        // is read as CSV.
        const auto byExtension = formatFromName(QFileInfo(fileName).suffix());
        // The content decides before the name: Excel gives its tab-separated and UTF-16 text
        // files the .txt of Aiken.
        if (head.startsWith(u'<') &&
            (head.contains(QLatin1String("<quiz")) || head.contains(QLatin1String("<question"))))
            format = Format::MoodleXml;
        else if (looksLikeTabTable(text))
            format = Format::Csv;
        else if (byExtension == Format::Gift || looksLikeGift(text))
            format = Format::Gift;
        else if (looksLikeAiken(text))
            format = Format::Aiken;
        else if (out.encoding == Encoding::Utf16)
            format = Format::Csv;
        else if (byExtension && byExtension != Format::Xlsx)
            format = byExtension;
        else
            format = Format::Csv;
    }
    out.format = *format;
    switch (*format) {
        case Format::Csv:
            detail::rowsToEntries(detail::readCsv(text), out);
            break;
        case Format::Aiken:
            detail::readAiken(text, out);
            break;
        case Format::Gift:
            detail::readGift(text, out);
            break;
        case Format::MoodleXml:
            detail::readMoodleXml(text, out);
            break;
        // Workbooks have returned above; the case only completes the switch.
        case Format::Xlsx:
            break;
    }
    if (out.entries.empty() && out.problems.empty())
        out.problems.push_back({0, out.skipped.empty()
                                       ? tr("faylda birorta ham savol topilmadi")
                                       : tr("faylda birorta ham to'rt variantli savol yo'q")});
    return out;
}

namespace {

QString letter(int i) {
    return QString(QChar(u'A' + i));
}

// The option an answer written as a letter ("B", "b", "B)") or as an option's text names; -1
// for none, -2 when its text is that of several options.
int resolveAnswer(const QString& answer, const QStringList& options) {
    // Latin letters, or the Cyrillic А Б В Г of a Cyrillic sheet (its В is the third option).
    static const QRegularExpression letterForm(QStringLiteral(R"(^([A-Za-zА-Га-г])\s*[.)]?$)"));
    // A letter is tried before the option texts, so the answer "A" means the first option even if
    // another option's text is "A".
    if (auto m = letterForm.match(answer); m.hasMatch()) {
        const char16_t c = m.captured(1).toUpper()[0].unicode();
        // Cyrillic letters have higher code points than Latin ones, which tells the alphabets
        // apart: Latin "b" gives 1, Cyrillic "в" gives 2.
        const int i = c >= u'А' ? c - u'А' : c - u'A';
        // A letter beyond the last option, such as "E" with four options, may still be an option's
        // text, so the search goes on.
        if (i < options.size()) return i;
    }
    // Exact matches are tried first, so case matters only where it must: with options "Na" and
    // "NA", the answer "NA" finds the second, but "na" fits both and gives -2.
    int found = -1;
    for (int i = 0; i < options.size(); ++i)
        if (options[i] == answer) {
            if (found >= 0) return -2;
            found = i;
        }
    if (found >= 0) return found;
    for (int i = 0; i < options.size(); ++i)
        if (options[i].compare(answer, Qt::CaseInsensitive) == 0) {
            if (found >= 0) return -2;
            found = i;
        }
    return found;
}

}  // namespace

// Reports all the problems of an entry rather than stopping at the first, and passes on only
// entries without any. `existing` holds the question texts already in the topic; they are compared
// without regard to case.
Checked check(const std::vector<Entry>& entries, const QStringList& existing, Limits limits) {
    Checked out;
    QSet<QString> inTopic;
    for (const QString& q : existing) inTopic.insert(q.toCaseFolded());
    QHash<QString, int> seen;  // folded text -> first line
    for (const Entry& given : entries) {
        // An option that is a picture alone is known by its placeholder text.
        const Entry* at = &given;
        // Filled only when a placeholder is needed, so most entries are not copied and the
        // caller's are never changed.
        std::optional<Entry> named;
        for (std::size_t i = 0; i < given.optionPictures.size(); ++i)
            if (given.optionPictures[i] && int(i) < given.options.size() &&
                given.options[int(i)].isEmpty()) {
                if (!named) named = given;
                named->options[int(i)] = optionPictureText(int(i));
                at = &*named;
            }
        const Entry& e = *at;
        auto problem = [&](const QString& text) { out.problems.push_back({e.line, text}); };
        // Remembered so that the end of the loop can tell whether this entry added a problem.
        const std::size_t before = out.problems.size();
        if (e.text.isEmpty()) problem(tr("savol matni bo'sh"));
        // A limit of 0 or less means no limit. Sizes count UTF-16 units, so a character outside
        // the basic plane counts as two.
        if (limits.question > 0 && e.text.size() > limits.question)
            problem(tr("savol matni juda uzun: %1 belgi, ko'pi bilan %2")
                        .arg(e.text.size())
                        .arg(limits.question));
        if (e.options.size() != 4) problem(tr("variantlar soni 4 emas, %1").arg(e.options.size()));
        for (int i = 0; i < e.options.size(); ++i) {
            if (e.options[i].isEmpty()) problem(tr("%1 variant bo'sh").arg(letter(i)));
            if (limits.option > 0 && e.options[i].size() > limits.option)
                problem(tr("%1 variant juda uzun: %2 belgi, ko'pi bilan %3")
                            .arg(letter(i))
                            .arg(e.options[i].size())
                            .arg(limits.option));
            // Compares each pair once, with case significant. Empty options are left out, having
            // been reported above. Three equal options give three problems: A and B, A and C, B
            // and C.
            for (int j = 0; j < i; ++j)
                if (!e.options[i].isEmpty() && e.options[i] == e.options[j])
                    problem(tr("%1 va %2 variantlar bir xil").arg(letter(j), letter(i)));
        }
        int answer = -1;
        // With byMarks the answer comes from the indices in `marked`, and exactly one is required;
        // otherwise it is a letter or text for resolveAnswer(). In each failing case `answer`
        // stays negative.
        if (e.byMarks) {
            if (e.marked.isEmpty())
                problem(tr("to'g'ri javob belgilanmagan"));
            else if (e.marked.size() > 1)
                problem(tr("to'g'ri javob bittadan ko'p: %1").arg([&] {
                    QStringList l;
                    for (int m : e.marked) l << letter(m);
                    return l.join(QStringLiteral(", "));
                }()));
            else
                answer = e.marked.first();
        } else if (e.answer.isEmpty()) {
            problem(tr("to'g'ri javob ko'rsatilmagan"));
        } else {
            answer = resolveAnswer(e.answer, e.options);
            if (answer == -2)
                problem(
                    tr("to'g'ri javob \"%1\" bir nechta variantga to'g'ri keladi").arg(e.answer));
            else if (answer < 0)
                problem(tr("to'g'ri javob \"%1\" variantlarning birortasi ham emas").arg(e.answer));
        }
        if (!e.text.isEmpty()) {
            const QString key = e.text.toCaseFolded();
            if (inTopic.contains(key)) problem(tr("bu savol mavzuda allaqachon bor"));
            auto it = seen.find(key);
            if (it != seen.end())
                problem(tr("bu savol faylda ikki marta bor (%1-qatorda ham)").arg(*it));
            else
                seen.insert(key, e.line);
        }
        // From here on the entry has exactly four options and an answer, which the copying below
        // relies on.
        if (out.problems.size() != before || e.options.size() != 4 || answer < 0) continue;
        Question q;
        q.text = e.text;
        q.line = e.line;
        q.answer = answer;
        for (std::size_t i = 0; i < 4; ++i) q.options[i] = e.options[int(i)];
        q.picture = e.picture;
        // The picture list may be shorter than four; the options it does not reach keep no
        // picture.
        for (std::size_t i = 0; i < 4 && i < e.optionPictures.size(); ++i)
            q.optionPictures[i] = e.optionPictures[i];
        out.questions.push_back(std::move(q));
    }
    return out;
}

// Stored rows hold the answer as text, so its index is found by exact comparison with the options.
// None of check()'s other rules is applied.
Checked fromStored(const std::vector<StoredQuestion>& rows) {
    Checked out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const StoredQuestion& s = rows[r];
        Question q;
        q.text = s.text;
        q.options = s.options;
        q.picture = s.picture;
        q.optionPictures = s.optionPictures;
        // The row's position counted from 1, standing in for a file line.
        q.line = int(r + 1);
        q.answer = -1;
        // Stops at the first equal option, so the lower index wins if two have the same text.
        for (int i = 0; i < 4 && q.answer < 0; ++i)
            if (s.options[static_cast<std::size_t>(i)] == s.answer) q.answer = i;
        if (q.answer < 0) {
            out.problems.push_back(
                {0, tr("\"%1\" savolining to'g'ri javobi variantlarning birortasi ham emas")
                        .arg(detail::plainLines(s.text).replace(u'\n', u' '))});
            continue;
        }
        out.questions.push_back(std::move(q));
    }
    return out;
}

namespace detail {

QString cellName(int line, int col) {
    QString n;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) n.prepend(QChar(u'A' + (c - 1) % 26));
    return n + QString::number(line);
}

// A negative part means the question's text; 0 and up are options, named by letter.
QString pictureRefused(int part, const QString& why) {
    return part < 0 ? tr("savol matnidagi rasm olinmadi: %1").arg(why)
                    : tr("%1 variantdagi rasm olinmadi: %2").arg(letter(part), why);
}

QString secondPictureLeftOut(int part) {
    return part < 0 ? tr("savol matnidagi ikkinchi rasm olinmadi: har qismga bitta rasm")
                    : tr("%1 variantdagi ikkinchi rasm olinmadi: har qismga bitta rasm")
                          .arg(letter(part));
}

QByteArray writeCsv(const std::vector<QStringList>& rows) {
    QString out;
    for (const QStringList& row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (c) out += u';';
            QString cell = row[c];
            // Quotes a cell that holds a separator, a quote or a line break, or that begins or
            // ends with a space.
            if (cell.contains(u';') || cell.contains(u'"') || cell.contains(u'\n') ||
                cell.contains(u'\r') || cell.startsWith(u' ') || cell.endsWith(u' ')) {
                // Inner quotes are doubled before the outer ones are added, or those would be
                // doubled too. The cell a;"b" becomes "a;""b""".
                cell.replace(u'"', QStringLiteral("\"\""));
                cell = u'"' + cell + u'"';
            }
            out += cell;
        }
        out += QStringLiteral("\r\n");
    }
    // The byte order mark lets Excel recognise the file as UTF-8.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

// An Aiken option takes a single line, so one line break in an option refuses the whole export by
// throwing, and no partial output is returned.
QByteArray writeAiken(const std::vector<Question>& questions) {
    QString out;
    for (const Question& q : questions) {
        for (const QString& o : q.options)
            if (o.contains(u'\n') || o.contains(u'\r'))
                throw Error(tr("\"%1\" savolining varianti bir necha qatorli: Aiken buni "
                               "saqlay olmaydi, boshqa formatni tanlang")
                                .arg(plainLines(q.text).replace(u'\n', u' ')));
        out += plainLines(q.text) + u'\n';
        for (int k = 0; k < 4; ++k)
            out +=
                letter(k) + QStringLiteral(") ") + q.options[static_cast<std::size_t>(k)] + u'\n';
        // The blank line separates this question from the next.
        out += QStringLiteral("ANSWER: ") + letter(q.answer) + QStringLiteral("\n\n");
    }
    return out.toUtf8();
}

}  // namespace detail

QByteArray write(const std::vector<Question>& questions, Format format, const QString& topic,
                 int* picturesLeftOut) {
    // The counter is optional. It is reset first because the loop adds to it; it stays 0 for the
    // two formats that carry pictures.
    if (picturesLeftOut) {
        *picturesLeftOut = 0;
        if (format != Format::Xlsx && format != Format::MoodleXml)
            for (const Question& q : questions) *picturesLeftOut += q.pictureCount();
    }
    switch (format) {
        case Format::Xlsx:
        case Format::Csv: {
            std::vector<QStringList> rows;
            std::vector<detail::CellPicture> cellPictures;
            rows.push_back({tr("Savol"), QStringLiteral("A"), QStringLiteral("B"),
                            QStringLiteral("C"), QStringLiteral("D"), tr("Javob")});
            for (const Question& q : questions) {
                const int line = int(rows.size()) + 1;
                QStringList row{detail::plainLines(q.text)};
                // Column 0 is the question's text and option k sits in column k + 1, so a picture
                // of D goes to column 4.
                if (q.picture) cellPictures.push_back({line, 0, *q.picture});
                for (std::size_t k = 0; k < 4; ++k) {
                    const auto& picture = q.optionPictures[k];
                    // A picture alone is an empty cell under it, read back as one again.
                    const bool alone =
                        format == Format::Xlsx && picture && q.options[k] == optionPictureText(int(k));
                    // CSV keeps the placeholder text, since the picture itself is not written
                    // there and the cell would otherwise be empty.
                    row << (alone ? QString() : detail::plainLines(q.options[k]));
                    if (picture) cellPictures.push_back({line, int(k) + 1, *picture});
                }
                row << letter(q.answer);
                rows.push_back(row);
            }
            // The cell pictures are used for the workbook alone; writeCsv() gets just the texts.
            return format == Format::Xlsx ? detail::writeXlsx(rows, cellPictures)
                                          : detail::writeCsv(rows);
        }
        case Format::Aiken:
            return detail::writeAiken(questions);
        case Format::Gift:
            return detail::writeGift(questions, topic);
        case Format::MoodleXml:
            return detail::writeMoodleXml(questions, topic);
    }
    return {};
}

namespace {

// Read in both directions, by formatName() and formatFromName(). Names must be in lower case, as
// the lookup lowers its input first.
const std::pair<Format, const char*> kFormats[] = {{Format::Xlsx, "xlsx"},
                                                   {Format::Csv, "csv"},
                                                   {Format::Aiken, "aiken"},
                                                   {Format::Gift, "gift"},
                                                   {Format::MoodleXml, "xml"}};
const std::pair<Encoding, const char*> kEncodings[] = {
    {Encoding::Auto, "auto"},     {Encoding::Utf8, "utf-8"},    {Encoding::Utf16, "utf-16"},
    {Encoding::Cp1251, "cp1251"}, {Encoding::Cp1252, "cp1252"}, {Encoding::Cp1254, "cp1254"}};

}  // namespace

QString formatName(Format format) {
    for (const auto& [f, name] : kFormats)
        if (f == format) return QLatin1String(name);
    return {};
}

// Takes format names and file suffixes alike, without a leading dot. The aliases map several
// suffixes to one format, so formatName() need not give back the name that was passed in.
std::optional<Format> formatFromName(const QString& name) {
    const QString n = name.toLower();
    for (const auto& [f, known] : kFormats)
        if (n == QLatin1String(known)) return f;
    if (n == u"txt" || n == u"aik") return Format::Aiken;
    if (n == u"tsv" || n == u"tab") return Format::Csv;
    if (n == u"moodle" || n == u"moodlexml") return Format::MoodleXml;
    return std::nullopt;
}

// Differs from formatName() for Aiken alone; formatFromName() maps "txt" back to it.
QString extension(Format format) {
    return format == Format::Aiken ? QStringLiteral("txt") : formatName(format);
}

QString encodingName(Encoding encoding) {
    for (const auto& [e, name] : kEncodings)
        if (e == encoding) return QLatin1String(name);
    return {};
}

std::optional<Encoding> encodingFromName(const QString& name) {
    QString n = name.toLower();
    // Each spelling is brought to the one in kEncodings before a single lookup: "Windows-1251"
    // becomes "1251", then "cp1251". A name that still does not match gives nullopt rather than
    // Auto.
    n.remove(QLatin1String("windows-"));
    if (n == u"utf8") n = QStringLiteral("utf-8");
    if (n == u"utf16" || n == u"utf-16le") n = QStringLiteral("utf-16");
    if (n == u"1251" || n == u"1252" || n == u"1254") n.prepend(QStringLiteral("cp"));
    for (const auto& [e, known] : kEncodings)
        if (n == QLatin1String(known)) return e;
    return std::nullopt;
}

}  // namespace bank
