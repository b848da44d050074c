// Moodle XML: <question type="multichoice"> with its answers and their fractions; HTML in the
// texts made plain; other question types named and skipped.
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "bank/detail.h"

namespace bank::detail {

namespace {

// A question's or an answer's text as the file gives it, with the files kept beside it
// (<file name="a.png" path="/" encoding="base64">), by path and name ("/a.png").
struct PartText {
    QString text;
    int line = 0;  // where <text> starts
    struct File {
        int line = 0;
        QString base64;
    };
    QHash<QString, File> files;
};

// The <text> and <file> children of the element the reader stands on; the reader ends on the
// element's end.
PartText partText(QXmlStreamReader& xml) {
    PartText out;
    // Copied into a string of its own, since the reader's name view changes with the next token
    // and the closing tag is compared with it later.
    const QString element = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        // The children are read or skipped whole below, so an end tag met here with this name is
        // the element's own and not one nested deeper.
        if (xml.isEndElement() && xml.name() == element) break;
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"text") {
            out.line = int(xml.lineNumber());
            // The line is noted before this call, which moves the reader on to </text>. Markup
            // that stands unescaped inside <text> adds its text here instead of raising an XML
            // error.
            out.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.name() == u"file") {
            const auto a = xml.attributes();
            QString path = a.value(QLatin1String("path")).toString();
            // The path gets a slash at both ends, so that path and name join into one form of key:
            // path "img" and name "a.png" give "/img/a.png", while a missing path gives "/" and so
            // "/a.png". takePicture builds its lookup key in the same form.
            if (!path.startsWith(u'/')) path.prepend(u'/');
            if (!path.endsWith(u'/')) path += u'/';
            const QString key = path + a.value(QLatin1String("name")).toString();
            const int line = int(xml.lineNumber());
            // The reader's line is taken first, because reading the content moves it past a base64
            // text that may run over many lines. A second file with the same path and name
            // replaces the first.
            out.files.insert(key, {line, xml.readElementText()});
        } else {
            // Skipped whole, so that the <text> inside a feedback is not taken for the part's own
            // text.
            xml.skipCurrentElement();  // feedback
        }
    }
    return out;
}

// A part's HTML with the picture it shows taken out: the first <img> whose picture the file
// holds (after "@@PLUGINFILE@@/" in a <file> beside the text, or in a data: URI) becomes the
// part's picture and leaves the text; any other stays "[rasm]" in it, noticed.
struct Taken {
    std::optional<pictures::Picture> picture;
    std::vector<Problem> problems, notices;
};
// Edits `html` in place. `index` is -1 for the question's text and counts from 0 for the answers;
// it serves the messages alone. The caller passes the part's own text as `html`, so both arguments
// see the one change, which is made after the scan.
Taken takePicture(QString& html, const PartText& part, int index) {
    static const QRegularExpression img(QStringLiteral(R"(<\s*img\b[^>]*>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The value may stand in double quotes, in single quotes or bare. One of the three groups
    // takes part in a match and the other two are empty, so joining the three gives the value.
    static const QRegularExpression src(
        QStringLiteral(R"re(\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    Taken out;
    // Set once picture bytes are at hand, before they are checked. A first picture that is then
    // refused still holds the place, and a later one is noticed as a second picture instead of
    // replacing it.
    bool used = false;
    qsizetype takenAt = -1, takenLength = 0;
    int line = part.line;
    qsizetype counted = 0;  // lines counted up to here
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        line += int(QStringView(html).mid(counted, m.capturedStart() - counted).count(u'\n'));
        counted = m.capturedStart();
        const auto s = src.match(m.captured(0));
        // An <img> without src gives an empty address, which fits neither kind below and ends in
        // the notice for pictures outside the file.
        const QString url = s.hasMatch() ? s.captured(1) + s.captured(2) + s.captured(3) : QString();
        QByteArray bytes;
        int at = line;
        static const QLatin1String plugin("@@PLUGINFILE@@/");
        if (url.startsWith(plugin)) {
            QString name = url.mid(plugin.size());
            // Without a "?" indexOf gives -1, and left(-1) returns the whole name. The cut comes
            // before the percent-decoding, so an encoded "%3F" stays part of the name.
            name = name.left(name.indexOf(u'?'));  // Moodle may add "?time=..."
            // "a%20b.png" becomes "/a b.png", the form of the keys that partText makes.
            const QString key = u'/' + QUrl::fromPercentEncoding(name.toUtf8());
            const auto file = part.files.constFind(key);
            // A missing file is noticed and passed over without setting `used`, so a later <img>
            // can still supply the part's picture.
            if (file == part.files.constEnd()) {
                out.notices.push_back(
                    {line, pictureRefused(index, tr("\"%1\" fayli XML ichida yo'q").arg(key.mid(1)))});
                continue;
            }
            if (used) {
                out.notices.push_back({line, secondPictureLeftOut(index)});
                continue;
            }
            at = file->line;
            // The decoder passes over characters outside the base64 alphabet, so line breaks and
            // indentation in the element do no harm.
            bytes = QByteArray::fromBase64(file->base64.toLatin1());
        } else if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) &&
                   url.indexOf(QLatin1String(";base64,"), 0, Qt::CaseInsensitive) > 0) {
            if (used) {
                out.notices.push_back({line, secondPictureLeftOut(index)});
                continue;
            }
            // The picture's bytes begin after the first comma of the address. A data: URI without
            // ";base64," does not come here; it gets the notice below.
            const qsizetype comma = url.indexOf(u',');
            bytes = QByteArray::fromBase64(QStringView(url).mid(comma + 1).toLatin1());
        } else {
            // The address is cut to 80 characters, since a data: URI of another encoding could
            // fill the message.
            out.notices.push_back(
                {line, pictureRefused(index, tr("rasm faylning ichida emas (%1)").arg(url.left(80)))});
            continue;
        }
        used = true;
        const pictures::Accepted a = pictures::accept(bytes);
        if (!a.ok()) {
            // A refused picture leaves takenAt as it was, so its tag stays in the text and
            // htmlToText turns it into "[rasm]".
            out.problems.push_back({at, pictureRefused(index, a.error)});
            continue;
        }
        out.picture = a.picture;
        takenAt = m.capturedStart();
        takenLength = m.capturedLength();
    }
    // Removed after the loop, because the line counting above reads `html` by the positions of the
    // matches; cutting earlier would shift the later ones. At most one tag is cut, so its stored
    // position still holds.
    if (takenAt >= 0) html.remove(takenAt, takenLength);
    return out;
}

}  // namespace

// Works in a fixed order: comments, white space, tags, entities, then the trimming of lines. Tags
// go before entities are decoded, so an escaped "&lt;b&gt;" ends as the visible text "<b>" and is
// not dropped as a tag. "<p>a &lt; b</p><p>c</p>" gives the lines "a < b" and "c". `changed` may
// be null.
QString htmlToText(const QString& html, bool* changed) {
    // A letter has to follow the bracket and its optional slash, so the "<" in "x < 5" is left as
    // text.
    static const QRegularExpression tag(
        QStringLiteral(R"(<\s*(/?)\s*([a-zA-Z][a-zA-Z0-9]*)[^>]*>)"));
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression blanks(QStringLiteral(R"([ \t\r\n]+)"));
    QString s = html;
    s.remove(comment);
    // Reports tags and ampersands, looked for after the comments are gone. White space being
    // folded or a comment being dropped does not count as a change by itself.
    if (changed) *changed = tag.match(s).hasMatch() || s.contains(u'&');
    // HTML's own white space is one blank; lines come from the tags.
    s.replace(blanks, QStringLiteral(" "));
    QString out;
    qsizetype at = 0;
    for (auto it = tag.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        // The text since the previous tag is kept and the tag itself is not copied. A tag that
        // none of the cases below names simply vanishes: "<b>x</b>" gives "x".
        out += s.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(2).toLower();
        const bool closing = !m.captured(1).isEmpty();
        static const QStringList blocks = {
            QStringLiteral("p"),     QStringLiteral("div"), QStringLiteral("li"),
            QStringLiteral("tr"),    QStringLiteral("h1"),  QStringLiteral("h2"),
            QStringLiteral("h3"),    QStringLiteral("h4"),  QStringLiteral("h5"),
            QStringLiteral("h6"),    QStringLiteral("ul"),  QStringLiteral("ol"),
            QStringLiteral("table"), QStringLiteral("pre"), QStringLiteral("blockquote")};
        // A block ends its line when it closes. A list item also starts one, so that it parts from
        // text standing right before the list. The doubled breaks this makes are dropped at the
        // end.
        if (name == u"br" || (closing && blocks.contains(name)) || (!closing && name == u"li"))
            out += u'\n';
        else if (name == u"td" || name == u"th")
            out += closing ? QStringLiteral(" ") : QString();
        else if (name == u"img")
            out += QStringLiteral("[rasm]");
    }
    out += s.mid(at);
    // Entities: the named ones texts use, and numbers.
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    // The lookup minds upper and lower case. A name that is not listed stays in the text as it was
    // written.
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
        {QStringLiteral("laquo"), QStringLiteral("«")},
        {QStringLiteral("raquo"), QStringLiteral("»")},
        {QStringLiteral("ndash"), QStringLiteral("–")},
        {QStringLiteral("mdash"), QStringLiteral("—")},
        {QStringLiteral("lsquo"), QStringLiteral("‘")},
        {QStringLiteral("rsquo"), QStringLiteral("’")},
        {QStringLiteral("ldquo"), QStringLiteral("“")},
        {QStringLiteral("rdquo"), QStringLiteral("”")},
        {QStringLiteral("times"), QStringLiteral("×")},
        {QStringLiteral("deg"), QStringLiteral("°")},
        {QStringLiteral("hellip"), QStringLiteral("…")}};
    QString decoded;
    at = 0;
    // One pass from `out` into `decoded`, so a decoded character is not read again: "&amp;lt;"
    // becomes "&lt;" and not "<".
    for (auto it = entity.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        decoded += out.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        // The entity's own text is the default, which leaves an unknown name or an impossible
        // number visible instead of losing it.
        QString replacement = m.captured(0);
        if (name.startsWith(u'#')) {
            bool ok = false;
            // "&#x41;" is read in base 16 and "&#65;" in base 10; both give "A". A number too
            // large for the type makes ok false.
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                  ? name.mid(2).toUInt(&ok, 16)
                                  : name.mid(1).toUInt(&ok, 10);
            // Zero, the surrogate range and values past the end of Unicode name no character and
            // are left as written.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else if (named.contains(name)) {
            replacement = named.value(name);
        }
        decoded += replacement;
    }
    decoded += out.mid(at);
    // Lines trimmed, no empty lines from nested blocks.
    QStringList lines;
    // Trimming comes after the decoding and takes no-break spaces too, so a paragraph that holds
    // just "&nbsp;" leaves no line.
    for (const QString& line : decoded.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) lines << t;
    }
    return lines.join(u'\n');
}

namespace {

// What a teacher calls Moodle's other kinds of question; an unknown one by its own name.
QString kindName(const QString& type) {
    // The names are only marked for translation in this table; the one that matches goes through
    // tr when it is returned.
    static const std::pair<const char*, const char*> kinds[] = {
        {"truefalse", QT_TRANSLATE_NOOP("bank", "to'g'ri/noto'g'ri savol")},
        {"shortanswer", QT_TRANSLATE_NOOP("bank", "qisqa javobli savol")},
        {"numerical", QT_TRANSLATE_NOOP("bank", "sonli javobli savol")},
        {"essay", QT_TRANSLATE_NOOP("bank", "ochiq javobli savol (esse)")},
        {"matching", QT_TRANSLATE_NOOP("bank", "moslashtirish savoli")},
        {"description", QT_TRANSLATE_NOOP("bank", "javobsiz matn (tavsif)")},
    };
    for (const auto& [moodle, name] : kinds)
        if (type == QLatin1String(moodle)) return tr(name);
    return tr("\"%1\" turidagi savol").arg(type);
}

}  // namespace

// Fills `out` question by question and checks for broken XML at the end. When it throws, `out` may
// already hold what was read before the break.
void readMoodleXml(const QString& text, ReadResult& out) {
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"question") continue;
        const int line = int(xml.lineNumber());
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        // A category is a place in the question bank and no question, so it is not listed among
        // the skipped ones either.
        if (type == u"category") {
            xml.skipCurrentElement();
            continue;
        }
        Entry e;
        e.line = line;
        // The right answer comes as indexes in `marked`, taken from the fractions, and not as text
        // in `answer`.
        e.byMarks = true;
        bool single = true;
        // The question's text first, then the answers', each with its format.
        std::vector<std::pair<QString, PartText>> parts(1);
        // Question and answers are gathered first and converted after the loop, because <single>,
        // which decides whether the question is taken, may follow the answers. The first place in
        // `parts` is kept for the question, so answer k stands at k + 1 even where the question's
        // text is missing.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"question") break;
            if (!xml.isStartElement()) continue;
            // Moodle's default format for a text is HTML.
            const QString format = xml.attributes().hasAttribute(QLatin1String("format"))
                                       ? xml.attributes().value(QLatin1String("format")).toString()
                                       : QStringLiteral("html");
            if (xml.name() == u"questiontext") {
                parts[0] = {format, partText(xml)};
            } else if (xml.name() == u"answer") {
                const double fraction =
                    xml.attributes().value(QLatin1String("fraction")).toDouble();
                // Taken before the answer is added: with only the question in `parts` the size is
                // 1, so the first answer gets index 0. A share such as 50 counts as marked too; a
                // missing or unreadable fraction reads as 0 and does not.
                if (fraction > 0) e.marked << int(parts.size() - 1);
                parts.emplace_back(format, partText(xml));
            } else if (xml.name() == u"single") {
                // Older exports write 0 and 1.
                const QString value = xml.readElementText().trimmed().toLower();
                single = !(value == u"false" || value == u"0");
            } else {
                // Skipping the element whole keeps this loop on the question's direct children.
                xml.skipCurrentElement();  // name, feedback, settings
            }
        }
        const bool skipped = type != u"multichoice" || !single;
        bool html = false;
        std::vector<Problem> problems, notices;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            auto& [format, part] = parts[i];
            QString t;
            std::optional<pictures::Picture> picture;
            // These two formats are kept as written, and pictures beside them are not looked for.
            // Other formats are handled as HTML.
            if (format == u"plain_text" || format == u"markdown") {
                t = part.text;
            } else {
                // A skipped question's pictures are not looked at: only its kind is reported.
                if (!skipped) {
                    // Has to run before htmlToText, which would turn the taken picture's tag into
                    // "[rasm]". The index is -1 for the question and 0 for the first answer.
                    Taken taken = takePicture(part.text, part, int(i) - 1);
                    picture = std::move(taken.picture);
                    problems.insert(problems.end(), taken.problems.begin(), taken.problems.end());
                    notices.insert(notices.end(), taken.notices.begin(), taken.notices.end());
                }
                bool changed = false;
                t = htmlToText(part.text, &changed);
                html |= changed;
            }
            part = {};  // the files' text is not needed any more
            if (i == 0) {
                e.text = tidy(t);
                e.picture = std::move(picture);
            } else {
                e.options << tidy(t);
                if (picture) {
                    // Grows the list just far enough for this option. A picture on the third
                    // answer alone gives three places with the first two empty, so the list can be
                    // shorter than the options.
                    e.optionPictures.resize(i);
                    e.optionPictures[i - 1] = std::move(picture);
                }
            }
        }
        // Reported by its kind and text. No notices or problems are lost here, since pictures of
        // skipped questions were not looked at.
        if (skipped) {
            out.skipped.push_back(
                {line,
                 type == u"multichoice" ? tr("bir nechta to'g'ri javobli savol") : kindName(type),
                 e.text});
            continue;
        }
        // One notice for the question, however many of its texts were HTML.
        if (html) out.notices.push_back({line, tr("HTML matni oddiy matnga aylantirildi")});
        out.notices.insert(out.notices.end(), notices.begin(), notices.end());
        out.problems.insert(out.problems.end(), problems.begin(), problems.end());
        out.entries.push_back(std::move(e));
    }
    // The reader is also at its end after an error, so the loops above stop by themselves and the
    // cause is asked for here.
    if (xml.hasError())
        throw Error(tr("Moodle XML fayli buzilgan (%1-qator): %2")
                        .arg(xml.lineNumber())
                        .arg(xml.errorString()));
}

QByteArray writeMoodleXml(const std::vector<Question>& questions, const QString& topic) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("quiz"));
    // Text written as plain_text is taken back by readMoodleXml without the HTML step, so a "<" or
    // "&" in a question survives the round trip.
    auto textElement = [&](const QString& element, const QString& text, bool withFormat) {
        w.writeStartElement(element);
        if (withFormat) w.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
        w.writeTextElement(QStringLiteral("text"), plainLines(text));
        w.writeEndElement();
    };
    // A text with a picture is HTML, as Moodle shows pictures: the text's lines, then the
    // picture from a file kept beside it. `text` is empty for a picture alone.
    auto pictureText = [&](const QString& text, const pictures::Picture& picture) {
        // The same name serves for each text that has a picture: the file lies inside that text's
        // own element, and partText collects files per element.
        const QString name = QStringLiteral("rasm.") + pictures::formatName(picture.format);
        QString html;
        // Escaping comes before the line breaks are replaced, or the <br> tags would be escaped as
        // well. "a<b" and "c" on two lines give "<p>a&lt;b<br>c</p>".
        if (!text.isEmpty())
            html = QStringLiteral("<p>") +
                   plainLines(text).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                   QStringLiteral("</p>");
        // The arguments go into this fixed piece before it is joined on, so a "%1" in the
        // question's own text is left alone.
        html += QStringLiteral("<p><img src=\"@@PLUGINFILE@@/%1\" alt=\"\" width=\"%2\" "
                               "height=\"%3\"></p>")
                    .arg(name)
                    .arg(picture.width)
                    .arg(picture.height);
        w.writeTextElement(QStringLiteral("text"), html);
        // Written as a sibling of <text>, so the caller must have the surrounding element open and
        // its attributes already written.
        w.writeStartElement(QStringLiteral("file"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeAttribute(QStringLiteral("path"), QStringLiteral("/"));
        w.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
        w.writeCharacters(QString::fromLatin1(picture.bytes.toBase64()));
        w.writeEndElement();
    };
    // The category stands before the questions because Moodle files the questions that follow
    // under it.
    w.writeStartElement(QStringLiteral("question"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("category"));
    textElement(QStringLiteral("category"), QStringLiteral("$course$/") + topic, false);
    w.writeEndElement();
    for (const Question& q : questions) {
        w.writeStartElement(QStringLiteral("question"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("multichoice"));
        QString name = plainLines(q.text).replace(u'\n', u' ');
        // 57 characters and three dots make 60, the longest name written.
        if (name.size() > 60) name = name.left(57) + QStringLiteral("...");
        textElement(QStringLiteral("name"), name, false);
        if (q.picture) {
            w.writeStartElement(QStringLiteral("questiontext"));
            w.writeAttribute(QStringLiteral("format"), QStringLiteral("html"));
            pictureText(q.text, *q.picture);
            w.writeEndElement();
        } else {
            textElement(QStringLiteral("questiontext"), q.text, true);
        }
        // Four answers are written for a question, in order; the one whose number equals q.answer
        // gets the full mark.
        for (int k = 0; k < 4; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const auto& picture = q.optionPictures[i];
            w.writeStartElement(QStringLiteral("answer"));
            w.writeAttribute(QStringLiteral("fraction"),
                             k == q.answer ? QStringLiteral("100") : QStringLiteral("0"));
            if (picture) {
                w.writeAttribute(QStringLiteral("format"), QStringLiteral("html"));
                // A picture alone is read back as one, its placeholder given again.
                pictureText(q.options[i] == optionPictureText(k) ? QString() : q.options[i],
                            *picture);
            } else {
                w.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
                w.writeTextElement(QStringLiteral("text"), plainLines(q.options[i]));
            }
            w.writeEndElement();
        }
        w.writeTextElement(QStringLiteral("single"), QStringLiteral("true"));
        w.writeTextElement(QStringLiteral("shuffleanswers"), QStringLiteral("true"));
        w.writeTextElement(QStringLiteral("answernumbering"), QStringLiteral("ABCD"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

}  // namespace bank::detail
