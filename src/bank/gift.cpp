// GIFT, Moodle's text format: multiple choice questions ({=right ~wrong ~wrong ~wrong}) are
// read; every other kind is named and skipped.
#include <QRegularExpression>
#include <algorithm>

#include "bank/detail.h"

namespace bank::detail {

namespace {

// Position of the first `target` at or after `from` that is not escaped by a backslash; -1.
qsizetype findUnescaped(const QString& s, QChar target, qsizetype from = 0) {
    for (qsizetype i = from; i < s.size(); ++i) {
        if (s[i] == u'\\') {
            ++i;
            continue;
        }
        if (s[i] == target) return i;
    }
    return -1;
}

QString unescape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Only GIFT's own escapes: a backslash before any other character stays, as Moodle
        // leaves it.
        static const QString escaped = QStringLiteral("~=#{}:\\");
        if (s[i] == u'\\' && i + 1 < s.size() && (escaped.contains(s[i + 1]) || s[i + 1] == u'n')) {
            const QChar n = s[++i];
            out += n == u'n' ? QChar(u'\n') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

QString escape(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == u'\r') continue;
        if (c == u'\n') {
            out += QStringLiteral("\\n");
            continue;
        }
        if (c == u'~' || c == u'=' || c == u'#' || c == u'{' || c == u'}' || c == u':' ||
            c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// A question's or an answer's text as written: "[html]" and the like say how to read it.
// HTML made plain is noticed in `notices` where given.
QString questionText(QString raw, std::vector<Problem>* notices, int line, bool isQuestion = true) {
    raw = raw.trimmed();
    static const QRegularExpression format(QStringLiteral(R"(^\[(html|moodle|plain|markdown)\])"));
    bool html = false;
    if (auto m = format.match(raw); m.hasMatch()) {
        html = m.captured(1) == u"html" || m.captured(1) == u"moodle";
        raw = raw.mid(m.capturedLength());
    }
    QString text = unescape(raw);
    if (html) {
        bool changed = false;
        text = htmlToText(text, &changed);
        if (changed && notices)
            notices->push_back({line, isQuestion
                                          ? tr("savol matnidagi HTML oddiy matnga aylantirildi")
                                          : tr("javob matnidagi HTML oddiy matnga aylantirildi")});
    }
    return tidy(text);
}

void readBlock(const QString& block, int line, ReadResult& out) {
    QString rest = block;
    // "::title::" before the question.
    if (rest.trimmed().startsWith(QLatin1String("::"))) {
        rest = rest.trimmed();
        const qsizetype end = rest.indexOf(QLatin1String("::"), 2);
        if (end < 0) {
            out.problems.push_back({line, tr("savol nomi ::...:: yopilmagan")});
            return;
        }
        rest = rest.mid(end + 2);
    }
    const qsizetype open = findUnescaped(rest, u'{');
    // Skipped questions get no notices of their own: only their kind is reported.
    auto skipped = [&](const QString& kind, const QString& text) {
        out.skipped.push_back({line, kind, questionText(text, nullptr, line)});
    };
    if (open < 0) return skipped(tr("javobsiz matn (tavsif)"), rest);
    const qsizetype close = findUnescaped(rest, u'}', open + 1);
    if (close < 0) {
        out.problems.push_back({line, tr("javoblar qavsi { } yopilmagan")});
        return;
    }
    const QString before = rest.left(open).trimmed();
    const QString after = rest.mid(close + 1).trimmed();
    const QString body = rest.mid(open + 1, close - open - 1).trimmed();
    const QString shown = after.isEmpty() ? before : before + QStringLiteral(" _____ ") + after;
    if (body.isEmpty()) return skipped(tr("ochiq javobli savol (esse)"), shown);
    if (body.startsWith(u'#')) return skipped(tr("sonli javobli savol"), shown);
    static const QRegularExpression trueFalse(QStringLiteral(R"(^(T|F|TRUE|FALSE)\s*(#.*)?$)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    if (trueFalse.match(body).hasMatch()) return skipped(tr("to'g'ri/noto'g'ri savol"), shown);

    // The answers, each starting at an unescaped = or ~.
    struct Answer {
        QString text;
        bool right;
    };
    std::vector<Answer> answers;
    bool matching = false, anyEquals = false;
    int weighted = 0;  // answers given a positive weight with ~%n%
    qsizetype i = 0;
    while (i < body.size()) {
        while (i < body.size() && body[i].isSpace()) ++i;
        if (i >= body.size()) break;
        const QChar mark = body[i];
        if (mark != u'=' && mark != u'~') {
            out.problems.push_back({line, tr("javob = yoki ~ bilan boshlanmagan")});
            return;
        }
        qsizetype j = i + 1;
        while (j < body.size()) {
            if (body[j] == u'\\') {
                j += 2;
                continue;
            }
            if (body[j] == u'=' || body[j] == u'~') break;
            ++j;
        }
        QString raw = body.mid(i + 1, std::min(j, body.size()) - i - 1);
        i = j;
        // "->" makes a matching question; "#" starts feedback; "%50%" a weight.
        if (raw.contains(QLatin1String("->"))) matching = true;
        const qsizetype feedback = findUnescaped(raw, u'#');
        if (feedback >= 0) raw = raw.left(feedback);
        bool right = mark == u'=';
        anyEquals |= right;
        static const QRegularExpression weight(QStringLiteral(R"(^\s*%(-?[0-9.]+)%)"));
        if (auto m = weight.match(raw); m.hasMatch()) {
            right = m.captured(1).toDouble() > 0;
            if (right && mark == u'~') ++weighted;
            raw = raw.mid(m.capturedLength());
        }
        answers.push_back({raw, right});
    }
    if (matching) return skipped(tr("moslashtirish savoli"), shown);
    const bool anyWrong =
        std::any_of(answers.begin(), answers.end(), [](const Answer& a) { return !a.right; });
    if (!anyWrong) return skipped(tr("qisqa javobli savol"), shown);
    // Without an = answer, Moodle takes weighted ~ answers as a question with several right
    // answers, ticked together; one weighted answer is a four-option question all the same.
    if (!anyEquals && weighted > 1) return skipped(tr("bir nechta to'g'ri javobli savol"), shown);

    Entry e;
    e.line = line;
    // A missing word question: the gap is shown where the answers stood.
    e.text = questionText(shown, &out.notices, line);
    e.byMarks = true;
    for (std::size_t k = 0; k < answers.size(); ++k) {
        e.options << questionText(answers[k].text, &out.notices, line, false);
        if (answers[k].right) e.marked << int(k);
    }
    out.entries.push_back(std::move(e));
}

}  // namespace

void readGift(const QString& text, ReadResult& out) {
    const QStringList lines = QString(text)
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .replace(u'\r', u'\n')
                                  .split(u'\n');
    QString block;
    int blockLine = 0, depth = 0;
    auto flush = [&] {
        if (!block.trimmed().isEmpty()) readBlock(block, blockLine, out);
        block.clear();
        blockLine = 0;
        depth = 0;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("//"))) continue;
        if (depth == 0 && t.startsWith(QLatin1String("$CATEGORY:"), Qt::CaseInsensitive)) {
            flush();
            continue;
        }
        // A blank line ends a question, unless its answers are still open.
        if (t.isEmpty() && depth == 0) {
            flush();
            continue;
        }
        if (block.isEmpty()) blockLine = i + 1;
        block += line + u'\n';
        for (qsizetype k = 0; k < line.size(); ++k) {
            if (line[k] == u'\\') {
                ++k;
                continue;
            }
            if (line[k] == u'{') ++depth;
            if (line[k] == u'}' && depth > 0) --depth;
        }
    }
    flush();
}

QByteArray writeGift(const std::vector<Question>& questions, const QString& topic) {
    QString out;
    out += QStringLiteral("// ") + plainLines(topic).replace(u'\n', u' ') + u'\n';
    out += QStringLiteral("$CATEGORY: ") + plainLines(topic).replace(u'\n', u' ') +
           QStringLiteral("\n\n");
    int n = 0;
    for (const Question& q : questions) {
        out += QStringLiteral("::%1:: ").arg(++n) + escape(q.text) + QStringLiteral(" {\n");
        for (int k = 0; k < 4; ++k)
            out += (k == q.answer ? QStringLiteral("\t=") : QStringLiteral("\t~")) +
                   escape(q.options[static_cast<std::size_t>(k)]) + u'\n';
        out += QStringLiteral("}\n\n");
    }
    return out.toUtf8();
}

}  // namespace bank::detail
