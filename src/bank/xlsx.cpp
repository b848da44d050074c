// The first sheet of an .xlsx workbook as rows of cell texts, each cell as the sheet shows it
// (numbers and dates through their number format); and a one-sheet workbook written back.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSize>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

#include "bank/detail.h"
#include "bank/zip_memory.h"

namespace bank::detail {

namespace {

// Called after a reading loop has stopped, as the reader counts as finished after an error too. It
// does not return, so the callers need no exit of their own.
[[noreturn]] void brokenXml(const QString& part, const QXmlStreamReader& xml) {
    throw Error(tr("Jadval fayli buzilgan: %1 qismida XML xatosi (%2-qator): %3")
                    .arg(part)
                    .arg(xml.lineNumber())
                    .arg(xml.errorString()));
}

// --- number formats ------------------------------------------------------------------------

// Excel's built-in formats that are not General, by id. 14 is the short date, shown as
// Uzbekistan writes it.
QString builtinFormat(int id) {
    // Used where the workbook defines no format of its own under the id; an id that is not listed
    // is shown as General.
    switch (id) {
        case 1:
            return QStringLiteral("0");
        case 2:
            return QStringLiteral("0.00");
        case 3:
            return QStringLiteral("#,##0");
        case 4:
            return QStringLiteral("#,##0.00");
        case 9:
            return QStringLiteral("0%");
        case 10:
            return QStringLiteral("0.00%");
        case 11:
            return QStringLiteral("0.00E+00");
        case 14:
            return QStringLiteral("dd.mm.yyyy");
        case 15:
            return QStringLiteral("d-mmm-yy");
        case 16:
            return QStringLiteral("d-mmm");
        case 17:
            return QStringLiteral("mmm-yy");
        case 18:
            return QStringLiteral("h:mm AM/PM");
        case 19:
            return QStringLiteral("h:mm:ss AM/PM");
        case 20:
            return QStringLiteral("h:mm");
        case 21:
            return QStringLiteral("h:mm:ss");
        case 22:
            return QStringLiteral("dd.mm.yyyy h:mm");
        case 37:
            return QStringLiteral("#,##0 ;(#,##0)");
        case 38:
            return QStringLiteral("#,##0 ;[Red](#,##0)");
        case 39:
            return QStringLiteral("#,##0.00;(#,##0.00)");
        case 40:
            return QStringLiteral("#,##0.00;[Red](#,##0.00)");
        case 45:
            return QStringLiteral("mm:ss");
        case 46:
            return QStringLiteral("[h]:mm:ss");
        case 47:
            return QStringLiteral("mm:ss.0");
        case 48:
            return QStringLiteral("##0.0E+0");
        case 49:
            return QStringLiteral("@");
        default:
            return QStringLiteral("General");
    }
}

// Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3. Zero is
// handled first, so a negative zero shows no sign. Large values come out as 1E+20, with a capital
// E.
QString general(double v) {
    if (v == 0) return QStringLiteral("0");
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

// The sections of a format split at unquoted semicolons.
QStringList sections(const QString& code) {
    // There is at least one section, even for an empty format. Quotes and backslashes are kept in
    // the sections, as the functions that read them later need them: 0;"a;b" splits into 0 and
    // "a;b".
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') quoted = !quoted;
        // A backslash makes the next character literal, so an escaped semicolon does not split and
        // an escaped quote is copied along with its backslash.
        if (c == u'\\' && i + 1 < code.size()) {
            cur += c;
            cur += code[++i];
            continue;
        }
        if (c == u';' && !quoted) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// Whether a format section shows a date or a time: it has date or time letters outside quotes
// and brackets (a bracket [h] counts too).
bool isDateSection(const QString& s) {
    // The first telling character outside quotes decides. In "mm:ss.0" the m comes before the
    // zero, so it is a time; in "0.00 dona" the zero comes first, so the d after it does not make
    // a date.
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i].toLower();
        if (s[i] == u'"') quoted = !quoted;
        if (quoted) continue;
        if (s[i] == u'\\') {
            ++i;
            continue;
        }
        if (s[i] == u'[') {
            // Brackets with hours, minutes or seconds mean a running time. Others, such as [Red],
            // are passed over whole, or the d in the colour's name would count as a day.
            const qsizetype end = s.indexOf(u']', i);
            if (end < 0) break;
            const QString inside = s.mid(i + 1, end - i - 1).toLower();
            if (inside == u"h" || inside == u"hh" || inside == u"m" || inside == u"mm" ||
                inside == u"s" || inside == u"ss")
                return true;
            i = end;
            continue;
        }
        if (c == u'y' || c == u'd' || c == u'h' || c == u's' || c == u'm') return true;
        if (c == u'0' || c == u'#') return false;
    }
    return false;
}

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
// Monday first, as QDate numbers the days from 1 for Monday to 7 for Sunday.
const char* const kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                             "Friday", "Saturday", "Sunday"};

// Turns a serial number, days before the point and the time of day after it, into text by walking
// through the format section. The section is expected to be one that isDateSection accepts.
QString formatDate(double serial, const QString& s, bool date1904) {
    // 2958465 is 31 December 9999 in the 1900 system. Serials outside the range are shown as plain
    // numbers.
    if (serial < 0 || serial > 2958465) return general(serial);  // Excel shows ### there
    double whole = std::floor(serial);
    double frac = serial - whole;
    // Rounded to whole seconds, since a time is seldom an exact fraction. A serial of 1.999999
    // rounds to 86400 seconds, which is carried over as midnight of day 2 so that no hour 24
    // appears.
    qint64 secs = std::llround(frac * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        whole += 1;
    }
    QDate date;
    // The 1904 system counts from 0 on 1 January 1904. The 1900 system counts from 1 on 1 January
    // 1900 and holds a 29 February 1900 as day 60, so the base day moves back by one from 61 on:
    // 59 is 28 February, 61 is 1 March, 45292 is 1 January 2024.
    if (date1904)
        date = QDate(1904, 1, 1).addDays(static_cast<qint64>(whole));
    else if (whole >= 61)
        date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    else if (whole == 60)
        date = QDate(1900, 2, 28);  // Excel's 29 February 1900, a day that did not exist
    else
        date = QDate(1899, 12, 31).addDays(static_cast<qint64>(whole));
    const int hour = static_cast<int>(secs / 3600), minute = static_cast<int>(secs / 60 % 60),
              second = static_cast<int>(secs % 60);
    // Looked up before the walk, because the hour stands before its AM/PM mark and has to be
    // written on the 12-hour clock already.
    const bool ampm = s.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive) ||
                      s.contains(QLatin1String("A/P"), Qt::CaseInsensitive);
    QString out;
    // `lastWasHour` tells minutes from months, both written with m. Separators leave it set, so
    // the colon in "h:mm" does not break the link; day, month, minute, second and year clear it.
    bool quoted = false, lastWasHour = false;
    auto pad = [](qint64 n, int width) { return QString::number(n).rightJustified(width, u'0'); };
    // The header does not advance i; each branch moves it past what it has read.
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == u'"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted) {
            out += c;
            ++i;
            continue;
        }
        if (c == u'\\' && i + 1 < s.size()) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        // Running time counts the whole days in: 1.5 under "[h]:mm:ss" gives 36:00:00. The number
        // of letters in the brackets is the least number of digits. Other bracket contents, such
        // as a locale code, write nothing, and a bracket without an end closes the walk.
        if (c == u'[') {
            const qsizetype end = s.indexOf(u']', i);
            const QString inside = end < 0 ? QString() : s.mid(i + 1, end - i - 1).toLower();
            if (inside.startsWith(u'h'))
                out += pad(static_cast<qint64>(whole) * 24 + hour, int(inside.size()));
            else if (inside.startsWith(u'm'))
                out +=
                    pad((static_cast<qint64>(whole) * 24 + hour) * 60 + minute, int(inside.size()));
            else if (inside.startsWith(u's'))
                out += pad(static_cast<qint64>(serial * 86400.0), int(inside.size()));
            i = end < 0 ? s.size() : end + 1;
            continue;
        }
        // Tested before the single letters, or the M of AM/PM would be read as a month or minutes.
        if (s.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
            continue;
        }
        if (s.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("A") : QStringLiteral("P");
            i += 3;
            continue;
        }
        const QChar l = c.toLower();
        // The length of a run of the same letter, in either case, chooses the form: d is 5, dd is
        // 05, ddd is Mon and dddd is Monday.
        qsizetype n = 1;
        while (i + n < s.size() && s[i + n].toLower() == l) ++n;
        if (l == u'y') {
            // One or two letters give the year's last two digits, more give four.
            out += n <= 2 ? pad(date.year() % 100, 2) : pad(date.year(), 4);
            lastWasHour = false;
        } else if (l == u'd') {
            if (n <= 2)
                out += pad(date.day(), int(n));
            else {
                const QString day = QLatin1String(kDays[date.dayOfWeek() - 1]);
                out += n == 3 ? day.left(3) : day;
            }
            lastWasHour = false;
        } else if (l == u'h') {
            int h = hour;
            // On the 12-hour clock midnight and noon are both 12: hour 0 gives 12 and hour 13
            // gives 1.
            if (ampm) h = h % 12 == 0 ? 12 : h % 12;
            out += pad(h, int(std::min<qsizetype>(n, 2)));
            lastWasHour = true;
        } else if (l == u'm') {
            // Minutes after an hour or before seconds; a month otherwise.
            qsizetype j = i + n;
            while (j < s.size() && !s[j].isLetter()) ++j;
            // Looks past the separators to the next letter. In "dd.mm.yyyy h:mm" the first mm is
            // followed by y and is the month, the second comes after an hour and is the minutes;
            // in "mm:ss" the coming s decides. Three or more letters are a month.
            const bool minutes =
                n <= 2 && (lastWasHour || (j < s.size() && s[j].toLower() == u's'));
            if (minutes)
                out += pad(minute, int(n));
            else if (n <= 2)
                out += pad(date.month(), int(n));
            else {
                const QString month = QLatin1String(kMonths[date.month() - 1]);
                // Three letters give the short name, five the first letter and other lengths the
                // full name.
                out += n == 3 ? month.left(3) : n == 5 ? month.left(1) : month;
            }
            lastWasHour = false;
        } else if (l == u's') {
            out += pad(second, int(std::min<qsizetype>(n, 2)));
            lastWasHour = false;
        } else {
            // Separators and unknown letters are copied, as many times as they stand.
            out += QString(n, c);
        }
        i += n;
    }
    return out;
}

// Splits the section into literal text and a pattern of placeholders, then writes the number by
// the pattern between the literals. `negativeSection` says the section was chosen for negative
// numbers and brings its own sign.
QString formatNumber(double v, QString s, bool negativeSection) {
    if (s.trimmed().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || s.isEmpty())
        return negativeSection ? general(std::fabs(v)) : general(v);
    // Literal text and the placeholders, told apart.
    QString prefix, suffix, pattern;
    // Literals go to the prefix until the first placeholder is seen and to the suffix from then
    // on.
    bool quoted = false, seenPlaceholder = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        QString literal;
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            literal = c;
        else if (c == u'\\' && i + 1 < s.size())
            literal = s[++i];
        else if (c == u'[') {
            // Colours, conditions and other brackets are dropped, so [Red] leaves no text.
            const qsizetype end = s.indexOf(u']', i);
            i = end < 0 ? s.size() : end;
            continue;
        } else if (c == u'_' || c == u'*') {
            // The character after either sign is a measure or a filler and not text, so it is
            // passed over: "_)" gives one blank, "*-" gives nothing.
            ++i;  // a space as wide as the next character; a fill
            if (c == u'_') literal = QStringLiteral(" ");
        } else if (c == u'0' || c == u'#' || c == u'?' || c == u'.' || c == u',' ||
                   ((c == u'E' || c == u'e') && i + 1 < s.size() &&
                    (s[i + 1] == u'+' || s[i + 1] == u'-'))) {
            pattern += c;
            // The sign is taken together with the E, or it would be read as literal text. The
            // zeros after it join the pattern in the next rounds.
            if (c == u'E' || c == u'e') pattern += s[++i];
            seenPlaceholder = true;
            continue;
        } else if (c == u'@') {
            continue;
        } else {
            literal = c;
        }
        (seenPlaceholder ? suffix : prefix) += literal;
    }
    // A section of literal text alone shows that text in place of the number.
    if (pattern.isEmpty()) return prefix + suffix;
    // The sign is dropped for a negative section: -5 under "(#,##0)" shows as (5) and not (-5). In
    // a section that serves both signs it stays, and is written below.
    double x = negativeSection ? std::fabs(v) : v;
    // A percent sign, wherever it stands, shows the value times a hundred.
    x *= std::pow(100.0, prefix.count(u'%') + suffix.count(u'%'));
    // An exponent part splits the pattern: "0.00E+00" has the mantissa "0.00", and the decimals
    // are counted there alone, without the exponent's zeros.
    const qsizetype e = pattern.indexOf(u'E', 0, Qt::CaseInsensitive);
    QString mantissa = e < 0 ? pattern : pattern.left(e);
    const qsizetype dot = mantissa.indexOf(u'.');
    const QString intPart = dot < 0 ? mantissa : mantissa.left(dot);
    const QString fracPart = dot < 0 ? QString() : mantissa.mid(dot + 1);
    // Excel shows at most 30 decimals, whatever the format asks.
    const int maxDecimals = int(std::min<qsizetype>(
        30, fracPart.count(u'0') + fracPart.count(u'#') + fracPart.count(u'?')));
    // Zeros are decimals that must be shown, while # and ? may be left out. "0.0##" has at least
    // one and at most three.
    const int minDecimals = int(std::min<qsizetype>(maxDecimals, fracPart.count(u'0')));
    const bool grouping = intPart.contains(u',');
    const int minInt = int(intPart.count(u'0'));
    QString body;
    if (e >= 0) {
        // 12345 under "0.00E+00" gives 1.23E+04.
        body = QString::number(x, 'E', maxDecimals);
        // Excel writes at least two exponent digits, as Qt does.
    } else {
        body = QString::number(x, 'f', maxDecimals);
        // The number is first written with the most decimals, then loses zeros down to the least.
        // 1.5 under "0.0##" goes from 1.500 to 1.5; 5 under "0.##" goes from 5.00 to 5, the bare
        // point removed as well.
        if (maxDecimals > minDecimals && body.contains(u'.')) {
            int trailing = 0;
            while (body.endsWith(u'0') && maxDecimals - trailing > minDecimals) {
                body.chop(1);
                ++trailing;
            }
            if (body.endsWith(u'.')) body.chop(1);
        }
        const bool negative = body.startsWith(u'-');
        // The sign is set aside, so that zeros and commas are put among the digits alone: -5 under
        // "000" gives -005.
        if (negative) body.remove(0, 1);
        qsizetype point = body.indexOf(u'.');
        if (point < 0) point = body.size();
        QString digits = body.left(point);
        // A pattern without a zero before the point shows no leading zero: 0.5 under "#.##" gives
        // .5. With no decimals left the 0 stays, or nothing would be shown.
        if (digits == u"0" && minInt == 0 && point < body.size()) digits.clear();
        while (digits.size() < minInt) digits.prepend(u'0');
        // Commas are set from the right, so the places still to come do not shift: 1234567 becomes
        // 1234,567 and then 1,234,567.
        if (grouping)
            for (qsizetype k = digits.size() - 3; k > 0; k -= 3) digits.insert(k, u',');
        body = (negative ? QStringLiteral("-") : QString()) + digits + body.mid(point);
    }
    return prefix + body + suffix;
}

// Chooses the section by the number's sign: the first for positive numbers, the second for
// negative ones, the third for zero. Where the format has fewer sections the first serves, and the
// number keeps its own minus sign.
QString formatValue(double v, const QString& code, bool date1904) {
    const QStringList parts = sections(code);
    QString section = parts.value(0);
    bool negativeSection = false;
    if (v < 0 && parts.size() > 1) {
        section = parts[1];
        negativeSection = true;
    } else if (v == 0 && parts.size() > 2) {
        section = parts[2];
    }
    // The text format shows the number as General does.
    if (section.trimmed() == u"@") return general(v);
    // Asked of the chosen section and not of the whole format, as the sections may differ.
    if (isDateSection(section)) return formatDate(v, section, date1904);
    return formatNumber(v, section, negativeSection);
}

// --- the parts ------------------------------------------------------------------------------

QString joinPath(const QString& base, const QString& target) {
    // A target with a leading slash counts from the archive's root and ignores the base. The slash
    // goes, as parts are named without it.
    if (target.startsWith(u'/')) return target.mid(1);
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : target.split(u'/', Qt::SkipEmptyParts)) {
        // "xl/worksheets" with "../drawings/drawing1.xml" gives "xl/drawings/drawing1.xml". A ".."
        // at the root has nothing to remove and is passed over.
        if (p == u"..") {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != u".") {
            parts << p;
        }
    }
    return parts.join(u'/');
}

// The text of an element whose text may come in runs (<r><t>..</t></r>), skipping phonetic
// runs (<rPh>); the reader stands on its start and ends on its end.
QString runText(QXmlStreamReader& xml) {
    QString out;
    // The element's own start counts as 1, so the loop ends on its end tag however deep the runs
    // are nested.
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"rPh") phonetic = true;
            // readElementText also consumes the end of <t>, which the loop therefore does not see.
            // The depth is taken back here to make up for it.
            if (xml.name() == u"t" && !phonetic)
                out += xml.readElementText(QXmlStreamReader::IncludeChildElements), --depth;
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == u"rPh") phonetic = false;
        }
    }
    return out;
}

// Reads the letters of a cell reference as a number in base 26 without a zero, and returns it
// counted from 0: "B7" gives 1 and "AA10" gives 1 * 26 + 1 - 1 = 26. A reference without letters
// gives -1.
int columnOf(QStringView ref) {
    int col = 0;
    for (QChar c : ref) {
        if (!c.isLetter()) break;
        col = col * 26 + (c.toUpper().unicode() - u'A' + 1);
        // Excel has 16384 columns. Stopping here also keeps a long row of letters from overflowing
        // the number.
        if (col > 16384) return -1;
    }
    return col - 1;
}

}  // namespace

namespace {

QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// A part's relationships, by id, their targets as parts of the archive; an external target
// (a picture linked, not kept in the file) is empty.
struct Relationship {
    QString type;
    QString target;
};
QHash<QString, Relationship> relationships(zip::Reader& zip, const QString& part) {
    QHash<QString, Relationship> out;
    const QString folder = folderOf(part);
    // The relationships lie in a _rels folder beside the part: for "xl/worksheets/sheet1.xml" that
    // is "xl/worksheets/_rels/sheet1.xml.rels".
    const QString rels = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") +
                         part.mid(part.lastIndexOf(u'/') + 1) + QStringLiteral(".rels");
    // A part that refers to nothing has no such file, so its absence is no error.
    if (!zip.has(rels)) return out;
    QXmlStreamReader r(zip.part(rels));
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != u"Relationship") continue;
        const auto a = r.attributes();
        // An outside address is not joined with the folder, where it would pass for a part of the
        // archive. readDrawing reports the empty target as a picture missing from the file.
        const bool external = a.value(QLatin1String("TargetMode")) == u"External";
        out.insert(a.value(QLatin1String("Id")).toString(),
                   {a.value(QLatin1String("Type")).toString(),
                    external ? QString()
                             : joinPath(folder, a.value(QLatin1String("Target")).toString())});
    }
    if (r.hasError()) brokenXml(rels, r);
    return out;
}

// The pictures a drawing places over cells: two-cell and one-cell anchors, by the cell under
// their top-left corner. Each picture file is accepted once, however often it is placed.
void readDrawing(zip::Reader& zip, const QString& part, ReadResult& out,
                 std::vector<CellPicture>& pictures) {
    const auto rels = relationships(zip, part);
    // Keeps refusals as well as pictures, so a file placed many times is unpacked and checked
    // once.
    QHash<QString, pictures::Accepted> accepted;  // by media part
    QXmlStreamReader xml(zip.part(part));
    // An anchor may hold a <to> cell with rows and columns of its own. `inFrom` limits the reading
    // to the top-left corner.
    bool inAnchor = false, inFrom = false;
    int row = -1, col = -1;
    QStringList embeds;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == u"twoCellAnchor" || name == u"oneCellAnchor") {
                inAnchor = true;
                // Cleared for the new anchor, so that one without a readable cell does not take
                // over the place or the pictures of the one before.
                row = col = -1;
                embeds.clear();
            } else if (inAnchor && name == u"from") {
                inFrom = true;
            } else if (inFrom && (name == u"row" || name == u"col")) {
                int& at = name == u"row" ? row : col;  // before the name's token is read past
                bool ok = false;
                const int v = xml.readElementText().trimmed().toInt(&ok);
                at = ok ? v : -1;
            } else if (inAnchor && name == u"blip") {
                // Matched by the name without its prefix, since files may choose another prefix.
                // An anchor may hold a group with several pictures; they are collected here and
                // placed over the same cell at the anchor's end.
                for (const auto& a : xml.attributes())
                    if (a.name() == u"embed" || a.name() == u"link")
                        embeds << a.value().toString();
            }
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == u"from") inFrom = false;
            if (name != u"twoCellAnchor" && name != u"oneCellAnchor") continue;
            inAnchor = false;
            // Rows and columns count from 0 here and must lie within Excel's sheet. An anchor
            // without a usable cell is passed over, since there is no cell to report it at.
            if (row < 0 || row >= 1048576 || col < 0 || col > 16383) continue;
            // The line counts from 1, as SheetRow and the messages do, while the column goes on
            // counting from 0.
            const int line = row + 1;
            const QString cell = cellName(line, col);
            for (const QString& id : embeds) {
                const QString media = rels.value(id).target;
                auto it = accepted.find(media);
                if (it == accepted.end()) {
                    pictures::Accepted a;
                    if (media.isEmpty() || !zip.has(media)) {
                        a.error = tr("rasmning o'zi faylda yo'q");
                    } else {
                        try {
                            // An error from this one picture is caught and kept as its message, so
                            // the other pictures and the sheet's texts are still read.
                            a = pictures::accept(zip.part(media));
                        } catch (const Error& e) {
                            a.error = QString::fromStdString(e.what());
                        }
                    }
                    it = accepted.insert(media, a);
                }
                if (it->ok())
                    pictures.push_back({line, col, it->picture});
                else
                    out.problems.push_back(
                        {line, tr("%1 katakdagi rasm olinmadi: %2").arg(cell, it->error)});
            }
        }
    }
    if (xml.hasError()) brokenXml(part, xml);
}

}  // namespace

// Reads the parts in the order they depend on one another: the workbook names the sheet and the
// date system, the shared strings and styles give the cells their texts and formats, then come the
// cells and last the drawings. Broken XML throws. `pictures` may be null when the pictures over
// cells are not wanted.
std::vector<SheetRow> readXlsx(const QByteArray& bytes, ReadResult& out,
                               std::vector<CellPicture>* pictures) {
    zip::Reader zip(bytes);

    // The first sheet, as the workbook orders them, and where it is kept.
    QString sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
    // Belongs to the whole workbook and shifts the meaning of its dates, so it is read before the
    // cells.
    bool date1904 = false;
    {
        const QString part = QStringLiteral("xl/workbook.xml");
        QXmlStreamReader xml(zip.part(part));
        QString firstId;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (xml.name() == u"workbookPr") {
                const auto v = xml.attributes().value(QLatin1String("date1904"));
                date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet" && firstId.isEmpty()) {
                // Compared without the prefix, this is the relationship's id; the sheet's other
                // number is named sheetId and does not match. Once an id is found, later sheets
                // are ignored.
                for (const auto& a : xml.attributes())
                    if (a.name() == u"id") firstId = a.value().toString();
            }
        }
        if (xml.hasError()) brokenXml(part, xml);
        const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
        // The file's name says nothing about the sheet's place in the workbook, so the id is
        // followed through the relationships. Without an id or the relationships the usual name
        // stays.
        if (!firstId.isEmpty() && zip.has(rels)) {
            QXmlStreamReader r(zip.part(rels));
            while (!r.atEnd()) {
                r.readNext();
                if (r.isStartElement() && r.name() == u"Relationship" &&
                    r.attributes().value(QLatin1String("Id")) == firstId)
                    sheetPath = joinPath(QStringLiteral("xl"),
                                         r.attributes().value(QLatin1String("Target")).toString());
            }
            if (r.hasError()) brokenXml(rels, r);
        }
    }

    QStringList shared;
    const QString sharedPart = QStringLiteral("xl/sharedStrings.xml");
    if (zip.has(sharedPart)) {
        QXmlStreamReader xml(zip.part(sharedPart));
        while (!xml.atEnd()) {
            xml.readNext();
            // An entry is added for an empty text too, because cells refer to these strings by
            // their position.
            if (xml.isStartElement() && xml.name() == u"si") shared << runText(xml);
        }
        if (xml.hasError()) brokenXml(sharedPart, xml);
    }

    // Each cell style's number format.
    QStringList styleFormats;
    const QString stylesPart = QStringLiteral("xl/styles.xml");
    if (zip.has(stylesPart)) {
        QHash<int, QString> custom;
        QXmlStreamReader xml(zip.part(stylesPart));
        // The <xf> element also occurs in cellStyleXfs. Cells number their styles within cellXfs
        // alone, so counting the others would shift the formats.
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const auto a = xml.attributes();
                if (xml.name() == u"numFmt")
                    custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                  a.value(QLatin1String("formatCode")).toString());
                else if (xml.name() == u"cellXfs")
                    inCellXfs = true;
                else if (xml.name() == u"xf" && inCellXfs) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    // A format defined in the file goes before the built-in one with the same id.
                    // The file lists its formats before cellXfs, so they are known by now.
                    styleFormats << custom.value(id, builtinFormat(id));
                }
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (xml.hasError()) brokenXml(stylesPart, xml);
    }

    // Excel's pictures in a cell are rich values (xl/richData), shown as #VALUE! elsewhere.
    const bool richData = zip.has(QStringLiteral("xl/richData/rdrichvalue.xml"));

    std::vector<SheetRow> rows;
    QXmlStreamReader xml(zip.part(sheetPath));
    // The number for a row that gives none: one past the row before.
    int nextRow = 1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            const auto r = xml.attributes().value(QLatin1String("r"));
            SheetRow row;
            row.line = r.isEmpty() ? nextRow : r.toInt();
            // An unreadable number reads as 0 and falls outside the range, so such a row is
            // numbered by its place as well.
            if (row.line < 1 || row.line > 1048576) row.line = nextRow;
            nextRow = row.line + 1;
            // Stored before its cells are read; they are added to the last row in the list.
            rows.push_back(row);
        } else if (xml.name() == u"c") {
            // Cells that stand before a row element still get a row to go into.
            if (rows.empty()) rows.push_back({nextRow++, {}});
            SheetRow& row = rows.back();
            const auto a = xml.attributes();
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            int col = columnOf(a.value(QLatin1String("r")));
            // A cell without a reference stands right after the one before it. With three cells in
            // the row so far, it goes to column 3, the fourth.
            if (a.value(QLatin1String("r")).isEmpty()) col = int(row.cells.size());
            QString value, inlineText;
            bool hasInline = false;
            // Ends on the cell's own end tag. A formula is passed over and its last computed
            // result is taken from <v>.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == u"c") break;
                if (!xml.isStartElement()) continue;
                if (xml.name() == u"v")
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (xml.name() == u"is") {
                    inlineText = runText(xml);
                    hasInline = true;
                }
            }
            // Tested after the cell has been read to its end, so the reader is already in place
            // for the next one. The limit also keeps a far-off cell from filling the row with
            // thousands of empty ones.
            if (col < 0 || col > 255) continue;  // far beyond the six columns read
            QString text;
            if (richData && type == u"e" && a.hasAttribute(QLatin1String("vm"))) {
                // The picture is noticed and the cell's text stays empty, or the error value that
                // stands in for the picture would be read as an option or a question.
                out.notices.push_back(
                    {row.line, tr("%1 katakning ichidagi rasm o'qilmadi: rasmni katak ustiga "
                                  "qo'ying")
                                   .arg(cellName(row.line, col))});
            } else if (type == u"s") {
                // The value is a position in the shared strings. One that points to no string
                // stops the reading, since going on would give a question with a text missing.
                bool ok = false;
                const int i = value.toInt(&ok);
                if (!ok || i < 0 || i >= shared.size())
                    throw Error(tr("Jadval fayli buzilgan: %1-qatordagi katak yo'q matnga ishora "
                                   "qiladi")
                                    .arg(row.line));
                text = shared[i];
            } else if (type == u"inlineStr") {
                text = hasInline ? inlineText : value;
            } else if (type == u"str" || type == u"e") {
                // The text result of a formula, or an error such as #N/A, is kept as the sheet
                // shows it.
                text = value;
            } else if (type == u"b") {
                text = value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double v = value.toDouble(&ok);
                // A cell without a style has style 0, as the default in the file format. A number
                // past the list is shown as General.
                const QString code = style >= 0 && style < styleFormats.size()
                                         ? styleFormats[style]
                                         : QStringLiteral("General");
                // A value that is not a finite number is kept as written; this also covers dates
                // stored as text.
                text = ok && std::isfinite(v) ? formatValue(v, code, date1904) : value;
            }
            while (row.cells.size() <= col) row.cells << QString();
            // Sheets leave empty cells out, so the row is first filled up to this column: cells A
            // and C alone give three entries, with the middle one empty.
            row.cells[col] = text;
        }
    }
    if (xml.hasError()) brokenXml(sheetPath, xml);
    // The sheet's own relationships lead to its drawings. A target that is not in the archive is
    // passed over.
    if (pictures)
        for (const auto& rel : relationships(zip, sheetPath))
            if (rel.type.endsWith(QLatin1String("/drawing")) && !rel.target.isEmpty() &&
                zip.has(rel.target))
                readDrawing(zip, rel.target, out, *pictures);
    return rows;
}

// --- writing -------------------------------------------------------------------------------

namespace {

// A picture as shown over its cell: within the column's width and a row of moderate height,
// never enlarged. Sizes in pixels; the columns as writeXlsx sets them (60 and 24 characters).
QSize shownSize(const pictures::Picture& p, int col) {
    // A column's pixels are 7 for a character and 5 more, less 2 on either side for the gap that
    // writeXlsx leaves: 60 characters give 421 and 24 give 173. The widths written for the columns
    // must change together with these.
    const int width = (col == 0 ? 60 : 24) * 7 + 5 - 4, height = 150;
    // The tighter side decides. A picture of 800 by 600 over the first column has the ratios 0.53
    // and 0.25 and is shown as 200 by 150. The 1.0 keeps small pictures at their size, and the
    // inner max guards the division against zero.
    const double scale = std::min({1.0, double(width) / std::max(1, p.width),
                                   double(height) / std::max(1, p.height)});
    // At least one pixel a side, so that a very long, thin picture does not vanish.
    return {std::max(1, int(p.width * scale)), std::max(1, int(p.height * scale))};
}

QString mediaExtension(pictures::Format f) {
    // The name serves twice, as the file's extension and after "image/" in the content type, so it
    // must fit both.
    return pictures::formatName(f);  // png, jpeg, gif, bmp: Excel's own extensions
}

}  // namespace

QByteArray writeXlsx(const std::vector<QStringList>& rows,
                     const std::vector<CellPicture>& pictures) {
    // Builds one XML part in memory. `body` runs before the call returns, so what it changes
    // outside itself is ready on the next line; the sheet's strings and the drawing's media lists
    // rely on that.
    auto xmlPart = [](auto&& body) {
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartDocument(QStringLiteral("1.0"), true);
        body(w);
        w.writeEndDocument();
        return out;
    };
    const QString main =
        QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString rel =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

    QStringList strings;
    QHash<QString, int> index;
    // Gives a text its position in the shared strings and adds it at its first use; the same text
    // again gets the same position, so it is stored once.
    auto stringIndex = [&](const QString& s) {
        auto it = index.find(s);
        if (it != index.end()) return *it;
        strings << s;
        return *index.insert(s, int(strings.size() - 1));
    };

    auto columnName = [](int c) {
        QString n;
        // The reverse of columnOf. Column 26 becomes 27 and gives A, then (27 - 1) / 26 = 1 gives
        // another A: "AA". The 1 taken off in each round is there because these digits have no
        // zero.
        for (++c; c > 0; c = (c - 1) / 26) n.prepend(QChar(u'A' + (c - 1) % 26));
        return n;
    };

    // A row with pictures is made tall enough for them above its text.
    QHash<int, int> pictureHeight;  // by line, in pixels
    // The tallest picture in a row decides. The keys are lines counted from 1, as in CellPicture.
    for (const CellPicture& p : pictures)
        pictureHeight[p.line] = std::max(pictureHeight.value(p.line), shownSize(p.picture, p.col).height());
    // The sheet must be built before the shared strings, because writing its cells is what fills
    // their list.
    const QByteArray sheet = xmlPart([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("worksheet"));
        w.writeDefaultNamespace(main);
        if (!pictures.empty()) w.writeNamespace(rel, QStringLiteral("r"));
        w.writeStartElement(QStringLiteral("cols"));
        for (int c = 0; c < 6; ++c) {
            w.writeEmptyElement(QStringLiteral("col"));
            w.writeAttribute(QStringLiteral("min"), QString::number(c + 1));
            w.writeAttribute(QStringLiteral("max"), QString::number(c + 1));
            // These widths in characters are the ones shownSize reckons with.
            w.writeAttribute(QStringLiteral("width"),
                             c == 0 ? QStringLiteral("60") : QStringLiteral("24"));
            w.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
        }
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("sheetData"));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(r + 1));
            if (const auto it = pictureHeight.constFind(int(r + 1)); it != pictureHeight.constEnd()) {
                // The cell with the most lines decides the room for text. The 4 extra pixels are
                // the gaps above and below the picture. A picture 150 pixels tall over a text of
                // two lines gives 154 * 0.75 + 30 = 145.5 points.
                qsizetype lines = 0;
                for (const QString& cell : rows[r])
                    if (!cell.isEmpty()) lines = std::max(lines, cell.count(u'\n') + 1);
                // Points: three quarters of a pixel; a line of text is 15.
                w.writeAttribute(QStringLiteral("ht"),
                                 QString::number((*it + 4) * 0.75 + 15.0 * double(lines)));
                // Marks the height as set by hand, so that Excel keeps it and does not fit the row
                // to its text.
                w.writeAttribute(QStringLiteral("customHeight"), QStringLiteral("1"));
            }
            for (int c = 0; c < rows[r].size(); ++c) {
                const QString& text = rows[r][c];
                // Left out of the file; the reference on each written cell keeps its column, and
                // readXlsx fills the gap again.
                if (text.isEmpty()) continue;
                w.writeStartElement(QStringLiteral("c"));
                w.writeAttribute(QStringLiteral("r"), columnName(c) + QString::number(r + 1));
                w.writeAttribute(QStringLiteral("t"), QStringLiteral("s"));
                // The wrapping style, so that a text of several lines shows them.
                if (text.contains(u'\n'))
                    w.writeAttribute(QStringLiteral("s"), QStringLiteral("1"));
                // The cell holds the text's position and not the text, as its type "s" says.
                w.writeTextElement(QStringLiteral("v"), QString::number(stringIndex(text)));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
        if (!pictures.empty()) {
            // The format wants the drawing after the cells. The id is the first and only one in
            // the sheet's relationships, written further down.
            w.writeEmptyElement(QStringLiteral("drawing"));
            w.writeAttribute(rel, QStringLiteral("id"), QStringLiteral("rId1"));
        }
        w.writeEndElement();
    });
    const QByteArray sharedStrings = xmlPart([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("sst"));
        w.writeDefaultNamespace(main);
        w.writeAttribute(QStringLiteral("uniqueCount"), QString::number(strings.size()));
        for (const QString& s : strings) {
            w.writeStartElement(QStringLiteral("si"));
            w.writeStartElement(QStringLiteral("t"));
            // Keeps blanks at the ends of a text and its line breaks, which a reader may drop
            // without it.
            w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            w.writeCharacters(s);
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    });
    const QByteArray styles = xmlPart([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("styleSheet"));
        w.writeDefaultNamespace(main);
        // One font, one fill, one border and one base style: the cell styles below point to the
        // first of each by default, so the lists may not be empty.
        w.writeStartElement(QStringLiteral("fonts"));
        w.writeStartElement(QStringLiteral("font"));
        w.writeEmptyElement(QStringLiteral("sz"));
        w.writeAttribute(QStringLiteral("val"), QStringLiteral("11"));
        w.writeEmptyElement(QStringLiteral("name"));
        w.writeAttribute(QStringLiteral("val"), QStringLiteral("Calibri"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("fills"));
        w.writeStartElement(QStringLiteral("fill"));
        w.writeEmptyElement(QStringLiteral("patternFill"));
        w.writeAttribute(QStringLiteral("patternType"), QStringLiteral("none"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("borders"));
        w.writeEmptyElement(QStringLiteral("border"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("cellStyleXfs"));
        w.writeEmptyElement(QStringLiteral("xf"));
        w.writeEndElement();
        // The order is what the cells refer to: style 0 is plain text, style 1 is text that wraps.
        // Format 49 marks cells as text, so that Excel does not turn an answer typed in later,
        // such as 1/2, into a date.
        w.writeStartElement(QStringLiteral("cellXfs"));
        w.writeEmptyElement(QStringLiteral("xf"));
        w.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("49"));  // text
        w.writeStartElement(QStringLiteral("xf"));
        w.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("49"));
        w.writeAttribute(QStringLiteral("applyAlignment"), QStringLiteral("1"));
        w.writeEmptyElement(QStringLiteral("alignment"));
        w.writeAttribute(QStringLiteral("wrapText"), QStringLiteral("1"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
    const QByteArray workbook = xmlPart([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("workbook"));
        w.writeDefaultNamespace(main);
        w.writeNamespace(rel, QStringLiteral("r"));
        w.writeStartElement(QStringLiteral("sheets"));
        w.writeEmptyElement(QStringLiteral("sheet"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("Savollar"));
        w.writeAttribute(QStringLiteral("sheetId"), QStringLiteral("1"));
        // Must match the id of the worksheet in the workbook's relationships, where it stands
        // first.
        w.writeAttribute(rel, QStringLiteral("id"), QStringLiteral("rId1"));
        w.writeEndElement();
        w.writeEndElement();
    });
    // Ids are given by position, starting from rId1, so the order of the items is fixed by the
    // parts that use the ids. Inside this function the name hides the reading function above.
    auto relationships = [&](const std::vector<std::pair<QString, QString>>& items) {
        return xmlPart([&](QXmlStreamWriter& w) {
            w.writeStartElement(QStringLiteral("Relationships"));
            w.writeDefaultNamespace(
                QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
            int n = 0;
            for (const auto& [type, target] : items) {
                w.writeEmptyElement(QStringLiteral("Relationship"));
                w.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId%1").arg(++n));
                // The items give just the last word of the type, which is joined to the namespace
                // the types share.
                w.writeAttribute(QStringLiteral("Type"), rel + u'/' + type);
                w.writeAttribute(QStringLiteral("Target"), target);
            }
            w.writeEndElement();
        });
    };
    const QByteArray types = xmlPart([&](QXmlStreamWriter& w) {
        const QString ct = QStringLiteral("application/vnd.openxmlformats-");
        w.writeStartElement(QStringLiteral("Types"));
        w.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
        w.writeEmptyElement(QStringLiteral("Default"));
        w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
        w.writeAttribute(QStringLiteral("ContentType"), ct + "package.relationships+xml");
        w.writeEmptyElement(QStringLiteral("Default"));
        w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
        w.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
        // These parts share the extension xml, whose default type says nothing of their role, so
        // each is named with its own type. A part left out here would not be recognised by Excel.
        const std::pair<const char*, const char*> overrides[] = {
            {"/xl/workbook.xml", "officedocument.spreadsheetml.sheet.main+xml"},
            {"/xl/worksheets/sheet1.xml", "officedocument.spreadsheetml.worksheet+xml"},
            {"/xl/sharedStrings.xml", "officedocument.spreadsheetml.sharedStrings+xml"},
            {"/xl/styles.xml", "officedocument.spreadsheetml.styles+xml"},
        };
        for (const auto& [part, type] : overrides) {
            w.writeEmptyElement(QStringLiteral("Override"));
            w.writeAttribute(QStringLiteral("PartName"), QLatin1String(part));
            w.writeAttribute(QStringLiteral("ContentType"), ct + QLatin1String(type));
        }
        if (!pictures.empty()) {
            QStringList extensions;
            // An extension may be declared once, so each kind of picture is added a single time
            // however many pictures use it.
            for (const CellPicture& p : pictures)
                if (!extensions.contains(mediaExtension(p.picture.format)))
                    extensions << mediaExtension(p.picture.format);
            for (const QString& e : extensions) {
                w.writeEmptyElement(QStringLiteral("Default"));
                w.writeAttribute(QStringLiteral("Extension"), e);
                w.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("image/") + e);
            }
            w.writeEmptyElement(QStringLiteral("Override"));
            w.writeAttribute(QStringLiteral("PartName"), QStringLiteral("/xl/drawings/drawing1.xml"));
            w.writeAttribute(QStringLiteral("ContentType"), ct + "officedocument.drawing+xml");
        }
        w.writeEndElement();
    });
    // Filled while the drawing is built and completed below; stays empty without pictures, and
    // then no drawing is written or referred to.
    std::vector<std::pair<QString, QByteArray>> pictureParts;
    if (!pictures.empty()) {
        const QString xdr =
            QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
        const QString a = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
        std::vector<std::pair<QString, QString>> media;
        const QByteArray drawing = xmlPart([&](QXmlStreamWriter& w) {
            // The namespaces are declared ahead of the root element, which is itself written with
            // one of these prefixes.
            w.writeNamespace(xdr, QStringLiteral("xdr"));
            w.writeNamespace(a, QStringLiteral("a"));
            w.writeNamespace(rel, QStringLiteral("r"));
            w.writeStartElement(xdr, QStringLiteral("wsDr"));
            // English Metric Units: 914400 to an inch, at 96 pixels to an inch, make 9525.
            constexpr int emu = 9525;  // to a pixel
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                const CellPicture& p = pictures[i];
                const QSize size = shownSize(p.picture, p.col);
                const QString cx = QString::number(qint64(size.width()) * emu),
                              cy = QString::number(qint64(size.height()) * emu);
                // Tied to one cell and given a size of its own, so the picture moves with the cell
                // but does not stretch when a column or row is resized.
                w.writeStartElement(xdr, QStringLiteral("oneCellAnchor"));
                w.writeStartElement(xdr, QStringLiteral("from"));
                w.writeTextElement(xdr, QStringLiteral("col"), QString::number(p.col));
                // Two pixels from the cell's left and top edges, the gap that shownSize and the
                // row's height leave room for.
                w.writeTextElement(xdr, QStringLiteral("colOff"), QString::number(2 * emu));
                // The anchor counts rows from 0 and CellPicture counts lines from 1; the column
                // counts from 0 in both.
                w.writeTextElement(xdr, QStringLiteral("row"), QString::number(p.line - 1));
                w.writeTextElement(xdr, QStringLiteral("rowOff"), QString::number(2 * emu));
                w.writeEndElement();
                w.writeEmptyElement(xdr, QStringLiteral("ext"));
                w.writeAttribute(QStringLiteral("cx"), cx);
                w.writeAttribute(QStringLiteral("cy"), cy);
                w.writeStartElement(xdr, QStringLiteral("pic"));
                w.writeStartElement(xdr, QStringLiteral("nvPicPr"));
                w.writeEmptyElement(xdr, QStringLiteral("cNvPr"));
                // Shape ids must differ within a drawing; these start from 2, while the visible
                // names start from 1.
                w.writeAttribute(QStringLiteral("id"), QString::number(i + 2));
                w.writeAttribute(QStringLiteral("name"), QStringLiteral("Rasm %1").arg(i + 1));
                w.writeStartElement(xdr, QStringLiteral("cNvPicPr"));
                w.writeEmptyElement(a, QStringLiteral("picLocks"));
                w.writeAttribute(QStringLiteral("noChangeAspect"), QStringLiteral("1"));
                w.writeEndElement();
                w.writeEndElement();
                w.writeStartElement(xdr, QStringLiteral("blipFill"));
                w.writeEmptyElement(a, QStringLiteral("blip"));
                // Holds because one item is added to `media` in each round of this loop, so
                // picture i has the id i + 1 in the drawing's relationships.
                w.writeAttribute(rel, QStringLiteral("embed"), QStringLiteral("rId%1").arg(i + 1));
                w.writeStartElement(a, QStringLiteral("stretch"));
                w.writeEmptyElement(a, QStringLiteral("fillRect"));
                w.writeEndElement();
                w.writeEndElement();
                w.writeStartElement(xdr, QStringLiteral("spPr"));
                w.writeStartElement(a, QStringLiteral("xfrm"));
                w.writeEmptyElement(a, QStringLiteral("off"));
                w.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
                w.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
                // The same size as in the anchor above; the two are written from the same values
                // so that they agree.
                w.writeEmptyElement(a, QStringLiteral("ext"));
                w.writeAttribute(QStringLiteral("cx"), cx);
                w.writeAttribute(QStringLiteral("cy"), cy);
                w.writeEndElement();
                w.writeStartElement(a, QStringLiteral("prstGeom"));
                w.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
                w.writeEmptyElement(a, QStringLiteral("avLst"));
                w.writeEndElement();
                w.writeEndElement();
                w.writeEndElement();  // pic
                w.writeEmptyElement(xdr, QStringLiteral("clientData"));
                w.writeEndElement();  // anchor
                // Numbered by the picture's place, so names do not clash. A picture placed over
                // two cells is stored twice.
                const QString name = QStringLiteral("image%1.%2")
                                         .arg(i + 1)
                                         .arg(mediaExtension(p.picture.format));
                // The same file under two names: here as seen from the drawing's folder, below as
                // its full path in the archive.
                media.push_back({QStringLiteral("image"), QStringLiteral("../media/") + name});
                pictureParts.push_back({QStringLiteral("xl/media/") + name, p.picture.bytes});
            }
            w.writeEndElement();
        });
        // The drawing is the one item, so it gets rId1, the id the sheet refers to.
        pictureParts.push_back({QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"),
                                relationships({{QStringLiteral("drawing"),
                                                QStringLiteral("../drawings/drawing1.xml")}})});
        pictureParts.push_back({QStringLiteral("xl/drawings/drawing1.xml"), drawing});
        // `media` is complete by now, as the drawing above has already been built.
        pictureParts.push_back(
            {QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"), relationships(media)});
    }
    // The package's own relationships lead to the workbook, and the workbook's lead to the sheet,
    // strings and styles. The worksheet has to stay first there, as the workbook refers to it by
    // rId1.
    std::vector<std::pair<QString, QByteArray>> parts{
        {QStringLiteral("[Content_Types].xml"), types},
        {QStringLiteral("_rels/.rels"),
         relationships({{QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml")}})},
        {QStringLiteral("xl/workbook.xml"), workbook},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         relationships({{QStringLiteral("worksheet"), QStringLiteral("worksheets/sheet1.xml")},
                        {QStringLiteral("sharedStrings"), QStringLiteral("sharedStrings.xml")},
                        {QStringLiteral("styles"), QStringLiteral("styles.xml")}})},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
        {QStringLiteral("xl/sharedStrings.xml"), sharedStrings},
        {QStringLiteral("xl/styles.xml"), styles},
    };
    // The picture parts come last; without pictures the list is empty and the workbook consists of
    // the parts above.
    parts.insert(parts.end(), pictureParts.begin(), pictureParts.end());
    return zip::write(parts);
}

}  // namespace bank::detail
