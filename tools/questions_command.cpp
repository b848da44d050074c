// sinov-db's `questions` commands: a topic's questions read from and written to the files
// teachers keep (src/bank), on a file or a server through the data layer.
#include "questions_command.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "data/connection.h"
#include "data/provider.h"
#include "data/query.h"
#include "exam/topic_questions.h"
#include "open_location.h"

namespace {

// The text ends in a newline, so it can be printed with fputs, which adds none, or joined to the
// end of another message. Wrong arguments send it to standard error, --help to standard output.
const char* kUsage =
    "usage: sinov-db questions import FILE|SERVER TOPIC BANK-FILE [--format F] [--encoding E]\n"
    "                                 [--dry-run]\n"
    "       sinov-db questions export FILE|SERVER TOPIC [--format F] [-o OUT]\n"
    "formats: xlsx, csv, aiken, gift, xml (Moodle XML); encodings: utf-8, utf-16, cp1251,\n"
    "cp1252, cp1254 (found from the file when not given)\n";

// Messages go to standard error, so standard output stays free for the bytes of an export that has
// no output file.
void say(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// These are free functions with no QObject::tr of their own, so the "bank" context is named here.
// Qt returns the source text itself when it finds no translation.
QString tr(const char* text) {
    return QCoreApplication::translate("bank", text);
}

// The topic as the database spells it (topics are looked up without regard to letter case), or
// nothing when there is none.
std::optional<QString> findTopic(TADOQuery& query, const QString& topic) {
    // The same query object is used again for the topic's questions, so it is closed before its
    // SQL is changed.
    query.Close();
    query.SQL.setText(QStringLiteral("SELECT * FROM tema"));
    query.Open();
    std::optional<QString> folded;
    for (; !query.Eof(); query.Next()) {
        const QString name = query.FieldValues[QStringLiteral("tema")].AsString();
        if (name == topic) return name;
        // Only the first row that differs just in letter case is remembered, and the search goes
        // on because an exact match further down wins. With the rows "algebra" and "Algebra",
        // asking for "Algebra" gives "Algebra", while "ALGEBRA" gives "algebra".
        if (!folded && name.compare(topic, Qt::CaseInsensitive) == 0) folded = name;
    }
    return folded;
}

void openTopicQuestions(TADOQuery& query, const QString& topic) {
    // findTopic returns with the query still open, so it has to be closed before the new SQL is
    // set.
    query.Close();
    query.SQL.setText(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    // The name is bound as a parameter, so quotes inside a topic's name need no escaping.
    query.Parameters.ParamByName(QStringLiteral("tema")).Value = topic;
    query.Open();
}

// The command line once parsed. args holds the words that are not options, with the subcommand at
// index 0, so the location is args[1] and the topic args[2]. An empty out means that no output
// file was named, and Auto also serves as the sign that no encoding was chosen, which export
// tests.
struct Options {
    std::vector<QString> args;
    std::optional<bank::Format> format;
    bank::Encoding encoding = bank::Encoding::Auto;
    bool dryRun = false;
    QString out;
};

// Reads and checks the whole bank file before anything is added: one problem anywhere keeps every
// question out. Expects args to hold four words, which questionsCommand has checked.
int importQuestions(const Options& o) {
    const QString& where = o.args[1];
    const QString topic = o.args[2];
    const QString path = o.args[3];
    if (topic.trimmed().isEmpty()) {
        say(tr("Mavzu nomi bo'sh"));
        return 2;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("sinov-db: %1: %2").arg(path, file.errorString()));
        return 1;
    }
    // The path is passed along with the bytes, and the format and encoding are handed over just as
    // given, so an unset format or Auto is settled inside bank::read.
    const bank::ReadResult read = bank::read(file.readAll(), path, o.format, o.encoding);

    TADOConnection connection;
    sinov::openLocation(connection, where);
    TADOQuery query;
    query.setConnection(&connection);
    const std::optional<QString> known = findTopic(query, topic);
    const QString name = known.value_or(topic);
    // For a new topic this runs with the name as typed. The query is needed even then, because the
    // column sizes below are read from it.
    openTopicQuestions(query, name);
    bank::Limits limits;
    limits.question = query.FieldSize(QStringLiteral("question"));
    for (const char* column : {"a", "b", "c", "d", "answer"}) {
        const int size = query.FieldSize(QLatin1String(column));
        // One limit serves all the options and the answer, so it must be the smallest known size.
        // Zero stands for no limit yet, and sizes that are not positive are passed over: 255, 0,
        // 100, 255 gives 255 first and then 100.
        if (size > 0 && (limits.option == 0 || size < limits.option)) limits.option = size;
    }
    QStringList existing;
    for (; !query.Eof(); query.Next())
        existing << query.FieldValues[QStringLiteral("question")].AsString();
    query.Close();

    const bank::Checked checked = bank::check(read.entries, existing, limits);
    // Notices and skipped entries are only reported. They do not count as problems, so they do not
    // stop the import.
    for (const bank::Problem& n : read.notices) say(tr("eslatma: %1").arg(n.toString()));
    for (const bank::Skipped& s : read.skipped) say(tr("eslatma: %1").arg(s.notice().toString()));
    if (!read.skipped.empty()) say(bank::skippedSummary(read.skipped.size()));
    // Problems from reading and from checking are joined and sorted by line, so the teacher can go
    // through the file from top to bottom. The order of two problems on the same line is not
    // fixed.
    std::vector<bank::Problem> problems = read.problems;
    problems.insert(problems.end(), checked.problems.begin(), checked.problems.end());
    std::sort(problems.begin(), problems.end(),
              [](const bank::Problem& a, const bank::Problem& b) { return a.line < b.line; });
    for (const bank::Problem& p : problems) say(p.toString());
    if (!problems.empty()) {
        say(tr("Hech narsa qo'shilmadi: faylda %1 ta xato bor").arg(problems.size()));
        return 1;
    }
    // Tested after every check, so a dry run reports the same problems and exit codes as a real
    // import up to this point. It still needs the database, for the column sizes and the existing
    // questions.
    if (o.dryRun) {
        say(tr("%1 ta savol xatosiz; hech narsa yozilmadi (--dry-run)")
                .arg(checked.questions.size()));
        return 0;
    }
    // The third argument is true when findTopic found nothing, which marks the topic as new.
    // Otherwise name is the database's own spelling, so "ALGEBRA" adds to an existing "algebra".
    exam::addQuestions(&connection, name, !known, checked.questions);
    say(known ? tr("\"%1\" mavzusiga %2 ta savol qo'shildi").arg(name).arg(checked.questions.size())
              : tr("Yangi \"%1\" mavzusi va uning %2 ta savoli qo'shildi")
                    .arg(name)
                    .arg(checked.questions.size()));
    return 0;
}

int exportQuestions(const Options& o) {
    const QString& where = o.args[1];
    const QString topic = o.args[2];
    std::optional<bank::Format> format = o.format;
    // An explicit --format wins, then the output file's suffix, then CSV. With "-o algebra.xlsx"
    // and no --format, the suffix "xlsx" is looked up.
    if (!format && !o.out.isEmpty()) format = bank::formatFromName(QFileInfo(o.out).suffix());
    if (!format) format = bank::Format::Csv;

    TADOConnection connection;
    sinov::openLocation(connection, where);
    TADOQuery query;
    query.setConnection(&connection);
    const std::optional<QString> known = findTopic(query, topic);
    if (!known) {
        say(tr("\"%1\" degan mavzu yo'q").arg(topic));
        return 1;
    }
    const std::vector<bank::StoredQuestion> stored = exam::storedQuestions(&connection, *known);
    const bank::Checked checked = bank::fromStored(stored);
    for (const bank::Problem& p : checked.problems) say(p.toString());
    // A single stored question with a problem stops the export before the output is opened, so a
    // file already there keeps its content.
    if (!checked.problems.empty()) {
        say(tr("Hech narsa saqlanmadi: %1 ta savolda xato bor").arg(checked.problems.size()));
        return 1;
    }
    int leftOut = 0;
    // The topic is written under its stored spelling, not as typed. leftOut comes back with the
    // number of pictures not written, which is reported but does not fail the export.
    const QByteArray bytes = bank::write(checked.questions, *format, *known, &leftOut);
    if (leftOut > 0) say(bank::picturesLeftOutSummary(leftOut));
    if (o.out.isEmpty() || o.out == u"-") {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failure at
    // any step leaves an earlier file of that name as it was.
    QSaveFile file(o.out);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        say(QStringLiteral("sinov-db: %1: %2").arg(o.out, file.errorString()));
        return 1;
    }
    say(tr("%1 ta savol %2 fayliga saqlandi").arg(checked.questions.size()).arg(o.out));
    return 0;
}

}  // namespace

namespace sinov {

int questionsCommand(int argc, char** argv) {
    // Qt's file and text classes want an application object; sinov-db has none of its own.
    std::optional<QCoreApplication> application;
    // The optional keeps the application alive until this function returns, and an application
    // that already exists is used instead. Qt holds argc by reference, which is valid here because
    // the parameter lives longer than the application.
    if (!QCoreApplication::instance()) application.emplace(argc, argv);
    Options o;
    // argv: sinov-db questions SUBCOMMAND ..., as sinov-db was called.
    int i = 1;
    // Both ways of calling end at the subcommand. In "sinov-db questions import" the word at index
    // 1 is stepped over; when argv starts at "questions", index 1 is already "import".
    if (i < argc && !std::strcmp(argv[i], "questions")) ++i;
    for (; i < argc; ++i) {
        const QString arg = QString::fromUtf8(argv[i]);
        // Takes the next word as the option's value, whatever it looks like, and moves i past it
        // so the loop does not see it again. Gives nothing when the option is the last word.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= argc) return std::nullopt;
            return QString::fromUtf8(argv[++i]);
        };
        if (arg == u"--format") {
            const auto v = value();
            // A missing value and an unknown name both leave the format empty, so one test refuses
            // both.
            o.format = v ? bank::formatFromName(*v) : std::nullopt;
            if (!o.format) {
                say(QStringLiteral("sinov-db: unknown --format %1\n").arg(v.value_or(QString())) +
                    QString::fromUtf8(kUsage));
                return 2;
            }
        } else if (arg == u"--encoding") {
            const auto v = value();
            const auto e = v ? bank::encodingFromName(*v) : std::nullopt;
            if (!e) {
                say(QStringLiteral("sinov-db: unknown --encoding %1\n").arg(v.value_or(QString())) +
                    QString::fromUtf8(kUsage));
                return 2;
            }
            o.encoding = *e;
        } else if (arg == u"--dry-run") {
            o.dryRun = true;
        } else if (arg == u"-o" || arg == u"--output") {
            const auto v = value();
            if (!v) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            o.out = *v;
        } else if (arg == u"--help" || arg == u"-h") {
            // Help ends the run at once, before any later word is looked at and before the count
            // of arguments is checked.
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            o.args.push_back(arg);
        }
    }
    // The sizes include the subcommand: 4 is import with three words, 3 is export with two.
    // Options that belong to the other subcommand are refused rather than ignored.
    const bool isImport =
        !o.args.empty() && o.args[0] == u"import" && o.args.size() == 4 && o.out.isEmpty();
    const bool isExport = !o.args.empty() && o.args[0] == u"export" && o.args.size() == 3 &&
                          !o.dryRun && o.encoding == bank::Encoding::Auto;
    if (!isImport && !isExport) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        return isImport ? importQuestions(o) : exportQuestions(o);
    } catch (const std::exception& e) {
        // Flushed first, so that output already written comes out ahead of the message.
        std::fflush(stdout);
        say(QStringLiteral("sinov-db: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

}  // namespace sinov
