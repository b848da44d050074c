// Moodle XML: <question type="multichoice"> with its answers and their fractions; HTML in the
// texts made plain; other question types named and skipped.
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "bank/detail.h"

namespace bank::detail {

namespace {

// The text of the <text> child of the element the reader stands on; the reader ends on the
// element's end.
QString childText(QXmlStreamReader& xml) {
    QString text;
    const QString element = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == element) break;
        if (xml.isStartElement() && xml.name() == u"text")
            text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.isStartElement())
            xml.skipCurrentElement();  // feedback, files
    }
    return text;
}

}  // namespace

QString htmlToText(const QString& html, bool* changed) {
    static const QRegularExpression tag(
        QStringLiteral(R"(<\s*(/?)\s*([a-zA-Z][a-zA-Z0-9]*)[^>]*>)"));
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression blanks(QStringLiteral(R"([ \t\r\n]+)"));
    QString s = html;
    s.remove(comment);
    if (changed) *changed = tag.match(s).hasMatch() || s.contains(u'&');
    // HTML's own white space is one blank; lines come from the tags.
    s.replace(blanks, QStringLiteral(" "));
    QString out;
    qsizetype at = 0;
    for (auto it = tag.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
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
    for (auto it = entity.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        decoded += out.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        QString replacement = m.captured(0);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                  ? name.mid(2).toUInt(&ok, 16)
                                  : name.mid(1).toUInt(&ok, 10);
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
    for (const QString& line : decoded.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) lines << t;
    }
    return lines.join(u'\n');
}

namespace {

// What a teacher calls Moodle's other kinds of question; an unknown one by its own name.
QString kindName(const QString& type) {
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

void readMoodleXml(const QString& text, ReadResult& out) {
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"question") continue;
        const int line = int(xml.lineNumber());
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        if (type == u"category") {
            xml.skipCurrentElement();
            continue;
        }
        Entry e;
        e.line = line;
        e.byMarks = true;
        bool html = false;
        bool single = true;
        auto plain = [&](const QString& format, const QString& raw) {
            if (format == u"plain_text" || format == u"markdown") return raw;
            bool changed = false;
            QString t = htmlToText(raw, &changed);
            html |= changed;
            return t;
        };
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"question") break;
            if (!xml.isStartElement()) continue;
            // Moodle's default format for a text is HTML.
            const QString format = xml.attributes().hasAttribute(QLatin1String("format"))
                                       ? xml.attributes().value(QLatin1String("format")).toString()
                                       : QStringLiteral("html");
            if (xml.name() == u"questiontext") {
                e.text = tidy(plain(format, childText(xml)));
            } else if (xml.name() == u"answer") {
                const double fraction =
                    xml.attributes().value(QLatin1String("fraction")).toDouble();
                if (fraction > 0) e.marked << int(e.options.size());
                e.options << tidy(plain(format, childText(xml)));
            } else if (xml.name() == u"single") {
                // Older exports write 0 and 1.
                const QString value = xml.readElementText().trimmed().toLower();
                single = !(value == u"false" || value == u"0");
            } else {
                xml.skipCurrentElement();  // name, feedback, settings
            }
        }
        if (type != u"multichoice" || !single) {
            out.skipped.push_back(
                {line,
                 type == u"multichoice" ? tr("bir nechta to'g'ri javobli savol") : kindName(type),
                 e.text});
            continue;
        }
        if (html) out.notices.push_back({line, tr("HTML matni oddiy matnga aylantirildi")});
        out.entries.push_back(std::move(e));
    }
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
    auto textElement = [&](const QString& element, const QString& text, bool withFormat) {
        w.writeStartElement(element);
        if (withFormat) w.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
        w.writeTextElement(QStringLiteral("text"), plainLines(text));
        w.writeEndElement();
    };
    w.writeStartElement(QStringLiteral("question"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("category"));
    textElement(QStringLiteral("category"), QStringLiteral("$course$/") + topic, false);
    w.writeEndElement();
    for (const Question& q : questions) {
        w.writeStartElement(QStringLiteral("question"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("multichoice"));
        QString name = plainLines(q.text).replace(u'\n', u' ');
        if (name.size() > 60) name = name.left(57) + QStringLiteral("...");
        textElement(QStringLiteral("name"), name, false);
        textElement(QStringLiteral("questiontext"), q.text, true);
        for (int k = 0; k < 4; ++k) {
            w.writeStartElement(QStringLiteral("answer"));
            w.writeAttribute(QStringLiteral("fraction"),
                             k == q.answer ? QStringLiteral("100") : QStringLiteral("0"));
            w.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
            w.writeTextElement(QStringLiteral("text"),
                               plainLines(q.options[static_cast<std::size_t>(k)]));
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
