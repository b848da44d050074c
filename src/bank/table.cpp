// Questions as rows of a table (an Excel sheet or CSV): question, A, B, C, D, answer.
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <map>

#include "bank/detail.h"

namespace bank::detail {

namespace {

// Records of a CSV text with delimiter `sep`, each with the line it starts on; quoted fields
// may hold the delimiter, doubled quotes and line breaks.
std::vector<SheetRow> parseCsv(const QString& text, QChar sep, qsizetype maxRecords = -1) {
    // Reads character by character with one state, inside or outside quotes. `maxRecords` stops
    // early for guessDelimiter; a negative value reads the whole text.
    std::vector<SheetRow> rows;
    SheetRow row{1, {}};
    QString field;
    int line = 1;
    // `fieldStarted` lets a quote open a quoted field only as the field's first character, so the
    // mark in 5" stays text. `any` tells whether the current record holds something, so a final
    // line break does not add an empty record.
    bool quoted = false, fieldStarted = false, any = false;
    auto endField = [&] {
        row.cells << field;
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        rows.push_back(std::move(row));
        // The caller has already counted the line break, so the new record starts on the right
        // line even after a quoted field that ran over several lines.
        row = SheetRow{line, {}};
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // Two quotes inside a quoted field stand for one, and the second is passed over:
                // "a ""b""" gives a "b".
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = any = true;
        } else if (c == sep) {
            endField();
            any = true;
        } else if (c == u'\r' || c == u'\n') {
            // A CR followed by LF is one line break, a lone CR or LF is one as well. The line is
            // counted before the record is closed, as endRecord stores it for the next record.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            ++line;
            endRecord();
            if (maxRecords >= 0 && qsizetype(rows.size()) >= maxRecords) return rows;
        } else {
            field += c;
            fieldStarted = any = true;
        }
    }
    // The last record may lack a line break. A quote left open runs to the end of the text, and
    // what it gathered is kept as the field.
    if (any || !field.isEmpty()) endRecord();
    return rows;
}

// The delimiter that splits the first records most alike into the most fields.
QChar guessDelimiter(const QString& text) {
    QChar best = u',';
    int bestScore = -1;
    // Only a higher score replaces the best so far, so on a tie the semicolon goes before the
    // comma and the comma before the tab. Text that nothing splits scores 0 throughout and gets
    // the semicolon.
    for (QChar sep : {QChar(u';'), QChar(u','), QChar(u'\t')}) {
        // The start of the text is enough for a guess: at most 65536 characters and 50 records.
        const auto rows = parseCsv(text.left(64 * 1024), sep, 50);
        std::map<qsizetype, int> widths;
        for (const auto& r : rows)
            if (r.cells.size() > 1) ++widths[r.cells.size()];
        int score = 0;
        // Ten records of six fields score 60, while a comma that splits three of the questions in
        // two scores 6. Widths past six count as six, the number of columns in the table, so a
        // long text full of commas gains nothing more.
        for (const auto& [width, count] : widths)
            score = std::max(score, count * int(std::min<qsizetype>(width, 6)));
        if (score > bestScore) {
            bestScore = score;
            best = sep;
        }
    }
    return best;
}

// Expects cells already tidied and cut after the last filled one, so that the last cell is the
// answer's heading. A cell past the end reads as empty.
bool isHeader(const QStringList& cells) {
    auto cell = [&](int i) { return cells.value(i).trimmed().toCaseFolded(); };
    static const QStringList questionWords = {
        QStringLiteral("savol"),    QStringLiteral("savollar"), QStringLiteral("савол"),
        QStringLiteral("вопрос"),   QStringLiteral("question"), QStringLiteral("savol matni"),
        QStringLiteral("topshiriq")};
    static const QStringList answerWords = {QStringLiteral("javob"),
                                            QStringLiteral("to'g'ri javob"),
                                            QStringLiteral("жавоб"),
                                            QStringLiteral("ответ"),
                                            QStringLiteral("правильный ответ"),
                                            QStringLiteral("answer"),
                                            QStringLiteral("to‘g‘ri javob"),
                                            QStringLiteral("тўғри жавоб"),
                                            QStringLiteral("kalit")};
    // Option columns lettered A-D, in Latin or Cyrillic letters (Cyrillic "А" and "В" look
    // Latin, so a header may mix them).
    static const QStringList latin = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                      QStringLiteral("d")};
    static const QStringList cyrillic = {QStringLiteral("а"), QStringLiteral("б"),
                                         QStringLiteral("в"), QStringLiteral("г")};
    bool letters = true;
    // The letters have to stand in the second to fifth columns, each in either alphabet. They
    // suffice alone; without them both the first and the last heading must be known words.
    for (int i = 0; i < 4; ++i) letters &= cell(i + 1) == latin[i] || cell(i + 1) == cyrillic[i];
    return letters || (questionWords.contains(cell(0)) &&
                       answerWords.contains(cell(qsizetype(cells.size()) - 1)));
}

}  // namespace

std::vector<SheetRow> readCsv(const QString& text) {
    return parseCsv(text, guessDelimiter(text));
}

void rowsToEntries(const std::vector<SheetRow>& rows, ReadResult& out,
                   const std::vector<CellPicture>& pictures) {
    // Entries already in `out` from before are left out of the matching of pictures below.
    const std::size_t firstEntry = out.entries.size();
    bool first = true;
    for (const SheetRow& row : rows) {
        QStringList cells = row.cells;
        for (QString& c : cells) c = tidy(c);
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        if (cells.isEmpty()) continue;
        // The first row with something in it is the one tested as a header. Later rows are taken
        // as questions even if they look like one.
        if (first) {
            first = false;
            if (isHeader(cells)) continue;
        }
        Entry e;
        e.line = row.line;
        e.text = cells[0];
        if (cells.size() <= 6) {
            // The six columns: an empty cell is an empty option or a missing answer.
            while (cells.size() < 6) cells << QString();
            e.options = cells.mid(1, 4);
            e.answer = cells[5];
        } else {
            // More options than four: the last filled cell is the answer, as with four.
            e.answer = cells.last();
            // With eight cells, cells 1 to 6 are the options and cell 7 is the answer.
            e.options = cells.mid(1, cells.size() - 2);
        }
        out.entries.push_back(std::move(e));
    }
    if (pictures.empty()) return;
    QHash<int, std::size_t> byLine;
    // Walks backwards because insert replaces an earlier value: where two entries share a line,
    // the first one remains. The test before the decrement lets the loop stop at zero with an
    // unsigned counter.
    for (std::size_t i = out.entries.size(); i-- > firstEntry;)
        byLine.insert(out.entries[i].line, i);
    for (const CellPicture& p : pictures) {
        const auto it = byLine.constFind(p.line);
        // A header or an empty row made no entry, so a picture over it finds nothing here and is
        // noticed.
        Entry* e = it != byLine.constEnd() ? &out.entries[*it] : nullptr;
        // The question's cell, or an option's: columns 1 to 4, or up to the answer's column
        // where a row has more options.
        if (!e || p.col < 0 || p.col > e->options.size()) {
            out.notices.push_back(
                {p.line, tr("%1 katakdagi rasm olinmadi: u savol yoki variant ustida emas")
                             .arg(cellName(p.line, p.col))});
            continue;
        }
        // The pointer into the option pictures is taken after the list has its full size, since
        // growing it could move the places.
        std::optional<pictures::Picture>* slot = &e->picture;
        if (p.col > 0) {
            if (e->optionPictures.size() < std::size_t(e->options.size()))
                e->optionPictures.resize(std::size_t(e->options.size()));
            slot = &e->optionPictures[std::size_t(p.col - 1)];
        }
        // The first picture for a place is kept, in the order the pictures come.
        if (*slot) {
            out.notices.push_back({p.line, secondPictureLeftOut(p.col - 1)});
            continue;
        }
        *slot = p.picture;
    }
}

// --- Aiken ---------------------------------------------------------------------------------

void readAiken(const QString& text, ReadResult& out) {
    // White space must follow the dot or bracket: "A) x" is an option, "A)x" is not.
    static const QRegularExpression option(QStringLiteral(R"(^([A-Za-z])[.)]\s+(.*)$)"));
    static const QRegularExpression answer(QStringLiteral(R"(^ANSWER\s*:\s*(.*)$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = QString(text)
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .replace(u'\r', u'\n')
                                  .split(u'\n');
    Entry cur;
    QStringList questionLines;
    QString letters;
    bool open = false;
    // Reports an open question at its own first line and drops it; with none open it does nothing.
    // Called on a blank line after options and at the end of the text.
    auto finish = [&](int line) {
        if (!open) return;
        out.problems.push_back(
            {cur.line, tr("savolning ANSWER: qatori yo'q (%1-qatorgacha)").arg(line)});
        open = false;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) {
            // A blank line ends a question once it has options. Before the first option it is
            // passed over, so the question's text may have gaps.
            if (open && !cur.options.isEmpty()) finish(lineNo);
            continue;
        }
        if (auto m = answer.match(line); m.hasMatch() && open) {
            cur.answer = tidy(m.captured(1));
            cur.text = tidy(questionLines.join(u'\n'));
            // The letters seen are held against the alphabet's first ones: options A, B, D give
            // "ABD" where "ABC" is expected. The problem is reported and the question still
            // becomes an entry.
            const QString expected =
                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ").left(letters.size());
            if (letters.toUpper() != expected)
                out.problems.push_back(
                    {cur.line, tr("variantlar A, B, C, D tartibida emas (%1)").arg(letters)});
            // A letter names the option by its own letter, whatever the order.
            if (cur.answer.size() == 1 && letters.contains(cur.answer, Qt::CaseInsensitive)) {
                // The answer is turned into the letter of the option's place: with options A, B, D
                // and the answer D, the place is 2 and the answer becomes C.
                const int at = int(letters.toUpper().indexOf(cur.answer.toUpper()));
                cur.answer = QString(QChar(u'A' + at));
            }
            out.entries.push_back(cur);
            open = false;
            continue;
        }
        // Outside an open question such a line starts one, so a question's text may itself begin
        // with "A. ".
        if (auto m = option.match(line); m.hasMatch() && open && !questionLines.isEmpty()) {
            cur.options << tidy(m.captured(2));
            letters += m.captured(1);
            continue;
        }
        if (open && !cur.options.isEmpty()) {
            // Text after the options: an option that runs on is not Aiken.
            out.problems.push_back({lineNo, tr("bu qator variant ham, ANSWER: ham emas")});
            continue;
        }
        if (!open) {
            cur = Entry{};
            cur.line = lineNo;
            questionLines.clear();
            letters.clear();
            open = true;
        }
        questionLines << line;
    }
    // The last question may lack its ANSWER line and has no blank line to end it.
    finish(int(lines.size()));
}

}  // namespace bank::detail
