/*
 * Fills the report tab's lists, reads the database and writes the report as a web page, a workbook
 * or CSV. A press on the tab's header refills the lists. Either button then goes through Figures,
 * which reads the rows afresh, takes the choice from the controls and has the report code compute
 * the result. The listing and the reading share one query object, so each takes the current
 * connection first, and one result must be read to its end before the next statement runs.
 * Pictures are added for the web page alone.
 */
#include "ReportTab.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "admin/AdminUnit.h"
#include "app/dialogs.h"
#include "app/handler.h"
#include "exam/pictures.h"
#include "pictures/picture.h"
#include "report/order.h"
#include "report/write.h"
#include "tables/tables.h"

namespace {

// The window's look for the list, the date boxes and their calendar. The list's dark base is
// set in its palette: a background here would darken the palette's window colour as well, from
// which the style draws the items' check boxes' frames.
const QString kStyle = QStringLiteral(R"(
QListWidget, QDateEdit {
    color: #f2f3f5; border: 1px solid #434956; border-radius: 4px;
    selection-background-color: #3b82f6; selection-color: #ffffff;
}
QListWidget { outline: none; }
QListWidget::item { padding: 3px 4px; }
QDateEdit { background-color: #2a2e36; padding: 0 6px; min-height: 28px; }
QDateEdit:focus { border-color: #3b82f6; }
QDateEdit:disabled { background-color: #23262d; color: #7d8390; }
QDateEdit::drop-down { border: none; width: 26px; }
QDateEdit::down-arrow { image: none; width: 0; height: 0; border: none; }
QLabel { color: #9aa1ad; }
QCalendarWidget QWidget { background-color: #2a2e36; color: #f2f3f5; }
QCalendarWidget #qt_calendar_navigationbar { background-color: #15171b; }
QCalendarWidget QAbstractItemView {
    background-color: #2a2e36; color: #f2f3f5;
    selection-background-color: #3b82f6; selection-color: #ffffff;
}
QCalendarWidget QAbstractItemView:disabled { color: #6b7280; }
QCalendarWidget QToolButton { background-color: transparent; color: #f2f3f5; padding: 2px 6px; }
QCalendarWidget QToolButton:hover { background-color: #3a3f4a; }
)");

// The tab is part of the administration window: its texts are looked up in that context.
QString adminText(const char* text) {
    return QCoreApplication::translate("TAdmin", text);
}

// Text such as "12" gives 12, while "12a" or an invalid variant gives nullopt, so an absent value
// stays distinct from a real 0.
std::optional<std::int64_t> whole(TADOQuery& q, const char* field) {
    const QVariant v = q.FieldValues[QLatin1String(field)].AsVariant();
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return v.isValid() && ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

// An invalid variant becomes an empty string, so absent and empty text look alike to the callers;
// when() relies on this to spot a missing date.
std::string text(TADOQuery& q, const char* field) {
    return q.FieldValues[QLatin1String(field)].AsVariant().toString().toStdString();
}

// Dates come as "YYYY-MM-DDTHH:MM:SS[.mmm]" (values.h); whole seconds are kept.
std::optional<report::Stamp> when(TADOQuery& q, const char* field) {
    const std::string s = text(q, field);
    if (s.empty()) return std::nullopt;
    // The 19 characters are 10 for the date, one for the T and 8 for the time, so a time of
    // "09:15:30.250" ends as "09:15:30". A shorter string goes to parseStamp whole, since substr
    // cuts the length to what is there.
    return report::parseStamp(std::string_view(s).substr(0, 19));
}

// An invalid variant reads as false. If the value comes as text, QVariant takes "", "0" and
// "false" for false and other text for true.
bool yes(TADOQuery& q, const char* field) {
    return q.FieldValues[QLatin1String(field)].AsVariant().toBool();
}

// A date box that Tab leaves at once, as every other box of the window: its parts (year,
// month, day) are reached with the arrow keys. It draws its own arrow, as the window's drop-down
// lists do: a style sheet draws one only from an image file.
class DateBox : public QDateEdit {
public:
    DateBox(QDate date, QWidget* parent) : QDateEdit(date, parent) {}

protected:
    // QDateTimeEdit's own version steps through the date's parts before it lets the focus go;
    // naming QWidget's version bypasses that.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    void paintEvent(QPaintEvent* event) override {
        // The box is painted first, so that the arrow lies on top of it.
        QDateEdit::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(!isEnabled() ? QColor(0x5d, 0x63, 0x70)
                   : hasFocus() ? QColor(0x3b, 0x82, 0xf6)
                                : QColor(0xaa, 0xb1, 0xbd));
        // The drop-down part is 26 wide in kStyle and has the 1 pixel border to its right, so its
        // middle is 13 + 1 = 14 from the edge.
        const QPointF c(width() - 14.0, height() / 2.0);
        // Points down, as y grows downwards. In a box 120 by 30, c is (106, 15) and the corners
        // are (101, 12), (111, 12) and (106, 18).
        const QPointF arrow[] = {c + QPointF(-5, -3), c + QPointF(5, -3), c + QPointF(0, 3)};
        p.drawPolygon(arrow, 3);
    }
};

// Closing first lets the callers run one statement after another on the same query. Their loops
// start without a First(), so they count on Open to stand on the first row.
void run(TADOQuery& q, std::string_view sql) {
    q.Close();
    // The length is passed along because a string_view need not end in a null character. The SQL
    // is taken as Latin-1, which suits the plain ASCII names used here.
    q.SQL.setText(QLatin1String(sql.data(), static_cast<qsizetype>(sql.size())));
    q.Open();
}

// "SELECT a, b FROM t" for our tables, from their names in tables/tables.h.
std::string selectFrom(const char* table, std::initializer_list<const char*> columns) {
    std::string sql = "SELECT";
    // A space goes before the first column and a comma before each later one. Names are put in as
    // they are, without quoting, so pass only constants, not text a user typed.
    const char* separator = " ";
    for (const char* column : columns) {
        sql.append(separator).append(column);
        separator = ", ";
    }
    return sql.append(" FROM ").append(table);
}

}  // namespace

// The result matters: on false, OpenClick shows the file's path, so that the user can open the
// page by hand.
std::function<bool(const QUrl&)> TReportTab::OpenUrl = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

std::function<QString(QWidget*)> TReportTab::AskSavePath = [](QWidget* parent) {
    // Receives the chosen kind as shown in the dialog, in translated form. The suffix is picked by
    // looking for "xlsx" and "csv" in it, so the translations must keep those patterns. With the
    // CSV kind, "natija" becomes "natija.csv", while a name with a suffix of its own is left
    // alone.
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        parent, adminText("Hisobotni saqlash"), QStringLiteral("hisobot.html"),
        adminText("Veb sahifa (*.html)") + QStringLiteral(";;") +
            adminText("Excel jadvali (*.xlsx)") + QStringLiteral(";;") + adminText("CSV (*.csv)"),
        &filter);
    // A name typed without a suffix takes the chosen kind's.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += filter.contains(QLatin1String("xlsx"))  ? QStringLiteral(".xlsx")
                : filter.contains(QLatin1String("csv")) ? QStringLiteral(".csv")
                                                        : QStringLiteral(".html");
    return path;
};

// Only builds the controls; the lists stay empty until PageClick runs. The tab is a child of
// `page` and fills it through a layout without margins.
TReportTab::TReportTab(TTabItem* page, std::function<TADOConnection*()> connection)
    : QWidget(page), connection_(std::move(connection)) {
    setStyleSheet(kStyle);
    auto* outer = new QGridLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 10, 20, 10);

    auto* topicsLabel = new QLabel(adminText("Mavzular (belgilanmasa — barchasi)"), this);
    Topics = new QListWidget(this);
    Topics->setAccessibleName(adminText("Mavzular"));
    QPalette dark = Topics->palette();
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2e, 0x36));
    Topics->setPalette(dark);
    grid->addWidget(topicsLabel, 0, 0);
    grid->addWidget(Topics, 1, 0, 4, 1);

    classesLabel_ = new QLabel(adminText("Sinflar (belgilanmasa — barchasi)"), this);
    Classes = new QListWidget(this);
    Classes->setAccessibleName(adminText("Sinflar"));
    Classes->setPalette(dark);
    grid->addWidget(classesLabel_, 0, 1);
    grid->addWidget(Classes, 1, 1, 4, 1);
    // Hidden until PageClick has found at least one class.
    classesLabel_->hide();
    Classes->hide();

    const QDate today = QDate::currentDate();
    FromCheck = new QCheckBox(adminText("Boshlanishi"), this);
    FromDate = new DateBox(today.addDays(-7), this);
    ToCheck = new QCheckBox(adminText("Tugashi"), this);
    ToDate = new DateBox(today, this);
    for (QDateEdit* d : {FromDate, ToDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // Matches the boxes, which start unticked. `toggled` is sent only on a change, so this
        // first state has to be set by hand.
        d->setEnabled(false);
    }
    FromCheck->setAccessibleName(FromCheck->text());
    ToCheck->setAccessibleName(ToCheck->text());
    FromDate->setAccessibleName(adminText("Boshlanish sanasi"));
    ToDate->setAccessibleName(adminText("Tugash sanasi"));
    connect(FromCheck, &QCheckBox::toggled, FromDate, &QWidget::setEnabled);
    connect(ToCheck, &QCheckBox::toggled, ToDate, &QWidget::setEnabled);
    grid->addWidget(FromCheck, 1, 2);
    grid->addWidget(FromDate, 1, 3);
    grid->addWidget(ToCheck, 2, 2);
    grid->addWidget(ToDate, 2, 3);

    OpenButton = new QPushButton(adminText("Ochish"), this);
    SaveButton = new QPushButton(adminText("Saqlash"), this);
    for (QPushButton* b : {OpenButton, SaveButton}) {
        b->setMinimumSize(118, 32);
        b->setAccessibleName(b->text());
    }
    grid->addWidget(OpenButton, 4, 2);
    grid->addWidget(SaveButton, 4, 3);
    // Topics' names are longer than classes'.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    // Row 3 holds no control of its own and takes the spare height: the dates stay at the top and
    // the buttons in row 4 at the bottom, beside lists that span rows 1 to 4.
    grid->setRowStretch(3, 1);

    // Click also comes when the header of the tab already shown is pressed, which is how the user
    // refreshes the lists.
    fmx::connect(page, &TTabItem::Click, this, &TReportTab::PageClick);
    fmx::connect(OpenButton, &QPushButton::clicked, this, &TReportTab::OpenClick);
    fmx::connect(SaveButton, &QPushButton::clicked, this, &TReportTab::SaveClick);
}

TReportTab::~TReportTab() = default;

namespace {

// Gives the items' texts in list order. The items carry no id, so a topic or class is known by its
// name from here on.
QStringList checkedIn(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out << list->item(i)->text();
    return out;
}

// Fills `list` with `names`, checking those that were checked before.
void refill(QListWidget* list, const std::vector<std::string>& names) {
    // Has to be taken before clear(), which deletes the items together with their checks.
    const QStringList checked = checkedIn(list);
    list->clear();
    for (const auto& name : names) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // With A and B checked before and B and C listed now, B stays checked, C starts unchecked
        // and A is forgotten. Setting a state, even Unchecked, is also what makes the item show a
        // box.
        item->setCheckState(checked.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace

void TReportTab::PageClick() {
    TADOQuery& q = *query_;
    // Asked for at each use rather than kept, since the window may have changed its connection in
    // the meantime.
    q.setConnection(connection_());
    std::vector<std::string> topics, classes;
    run(q, "SELECT tema FROM tema");
    for (; !q.Eof(); q.Next()) topics.push_back(text(q, "tema"));
    namespace cls = tables::classes;
    // Without the table `classes` stays empty, which hides the list below just as a table without
    // rows does.
    if (q.Connection()->HasTable(QString::fromLatin1(cls::table))) {
        run(q, selectFrom(cls::table, {cls::name}));
        for (; !q.Eof(); q.Next()) classes.push_back(text(q, cls::name));
        std::sort(classes.begin(), classes.end(), [](const std::string& a, const std::string& b) {
            return report::registerLess(a, b);
        });
    }
    q.Close();
    refill(Topics, topics);
    refill(Classes, classes);
    // When there are no classes, refill has emptied the list as well, so no check left in a hidden
    // list can narrow the report.
    classesLabel_->setVisible(!classes.empty());
    Classes->setVisible(!classes.empty());
}

// Turns the controls into a choice without touching the database. Empty lists stand for all topics
// or all classes.
report::Selection TReportTab::Selection() const {
    report::Selection s;
    for (const QString& topic : checkedIn(Topics)) s.topics.push_back(topic.toStdString());
    for (const QString& name : checkedIn(Classes)) s.classes.push_back(name.toStdString());
    // Both are read, but each counts only when its box is ticked. With the 5th as the last day,
    // `to` is the stamp of the 5th plus 86400 seconds, one day on, so that results from any hour
    // of the 5th are covered.
    const QDate from = FromDate->date(), to = ToDate->date();
    if (FromCheck->isChecked()) s.from = report::stampOf(from.year(), from.month(), from.day());
    // The last day counts whole.
    if (ToCheck->isChecked())
        s.to = report::Stamp{report::stampOf(to.year(), to.month(), to.day()).seconds + 86400};
    return s;
}

// Reads whole tables without a WHERE; the choice is applied later, in computeFigures. The first
// four tables are read unconditionally, so they must exist. The others are tested with HasTable,
// and a missing one just adds no rows.
report::Rows TReportTab::ReadRows() {
    TADOQuery& q = *query_;
    q.setConnection(connection_());
    report::Rows rows;
    run(q, "SELECT tema FROM tema");
    for (; !q.Eof(); q.Next()) rows.topics.push_back(text(q, "tema"));
    run(q, "SELECT id, firstname, lastname, login FROM users");
    for (; !q.Eof(); q.Next())
        rows.addStudent(whole(q, "id"), text(q, "firstname"), text(q, "lastname"),
                        text(q, "login"));
    run(q, "SELECT id, question, tema FROM Mytable");
    for (; !q.Eof(); q.Next())
        rows.addQuestion(whole(q, "id"), text(q, "tema"), text(q, "question"));
    // Ties a result to its student by id but to its topic by name.
    run(q, "SELECT user_id, tema, degree FROM records");
    for (; !q.Eof(); q.Next())
        rows.addRecord(whole(q, "user_id"), text(q, "tema"), whole(q, "degree"));
    namespace attempts = tables::attempts;
    if (q.Connection()->HasTable(QString::fromLatin1(attempts::table))) {
        // The loop below reads fields through the same constants that are selected here; a column
        // added to one has to be added to the other.
        run(q,
            selectFrom(attempts::table, {attempts::id, attempts::userId, attempts::tema,
                                         attempts::degree, attempts::questions, attempts::started,
                                         attempts::finished, attempts::timedOut}));
        for (; !q.Eof(); q.Next())
            rows.addAttempt(whole(q, attempts::id), whole(q, attempts::userId),
                            text(q, attempts::tema), whole(q, attempts::degree),
                            whole(q, attempts::questions), when(q, attempts::started),
                            when(q, attempts::finished), yes(q, attempts::timedOut));
    }
    namespace answers = tables::answers;
    if (q.Connection()->HasTable(QString::fromLatin1(answers::table))) {
        // Answers point to their attempt and question by id, and carry no user or topic
        // themselves.
        run(q, selectFrom(answers::table, {answers::attemptId, answers::questionId, answers::chosen,
                                           answers::correct}));
        for (; !q.Eof(); q.Next())
            rows.addAnswer(whole(q, answers::attemptId), whole(q, answers::questionId),
                           text(q, answers::chosen), yes(q, answers::correct));
    }
    auto has = [&](const char* table) {
        return q.Connection()->HasTable(QString::fromLatin1(table));
    };
    namespace classes = tables::classes;
    if (has(classes::table)) {
        run(q, selectFrom(classes::table, {classes::id, classes::name}));
        for (; !q.Eof(); q.Next()) rows.addClass(whole(q, classes::id), text(q, classes::name));
    }
    namespace members = tables::members;
    if (has(members::table)) {
        // One row for each pairing of a class and a student, both by id.
        run(q, selectFrom(members::table, {members::classId, members::userId}));
        for (; !q.Eof(); q.Next())
            rows.addMember(whole(q, members::classId), whole(q, members::userId));
    }
    namespace grades = tables::grades;
    if (has(grades::table)) {
        run(q, selectFrom(grades::table, {grades::attemptId, grades::grade}));
        for (; !q.Eof(); q.Next())
            rows.addGrade(whole(q, grades::attemptId), whole(q, grades::grade));
    }
    namespace grading = tables::grading;
    if (has(grading::table)) {
        // A scale is found by its topic's name, not by an id. That is why TTopicTabs renames or
        // deletes the scale in the same transaction as the topic.
        run(q, selectFrom(grading::table, {grading::tema, grading::on, grading::five, grading::four,
                                           grading::three}));
        for (; !q.Eof(); q.Next())
            rows.addGrading(text(q, grading::tema), yes(q, grading::on), whole(q, grading::five),
                            whole(q, grading::four), whole(q, grading::three));
    }
    q.Close();
    return rows;
}

// Both buttons come through here, so a report shows the database as it is at the press, not as it
// was when the lists were filled.
report::Figures TReportTab::Figures() {
    const report::Rows rows = ReadRows();
    const report::Selection selection = Selection();
    // A class checked here and deleted since: said, rather than a report without it.
    const std::vector<std::string> gone = report::unknownClasses(rows, selection);
    // Names just the first missing class, even if several are gone. Pressing the header, as the
    // message asks, runs PageClick, which drops them all from the list.
    if (!gone.empty())
        throw std::runtime_error(
            adminText("\"%1\" sinfi endi yo'q. Ro'yxatni yangilash uchun \"Hisobot\" sarlavhasini "
                      "bosing")
                .arg(QString::fromStdString(gone.front()))
                .toStdString());
    return report::computeFigures(rows, selection);
}

// Works in two passes, collecting the ids and then handing out the pictures, so that one
// readPictures call serves the whole report. Deleted questions are left out of both passes.
void TReportTab::AddPictures(report::Figures& figures) {
    QList<qint32> ids;
    for (const report::QuestionFigures& q : figures.questions)
        if (!q.deleted) ids << qint32(q.questionId);
    const QHash<qint32, QList<exam::Picture>> found = exam::readPictures(connection_(), ids);
    if (found.isEmpty()) return;
    for (report::QuestionFigures& q : figures.questions) {
        // Narrowed in the same way as when the ids were collected, so that the keys match.
        const auto it = found.constFind(qint32(q.questionId));
        if (q.deleted || it == found.cend()) continue;
        // A question can have pictures for other parts too; only the one of the question itself is
        // shown. Should there be several of that part, the last one stays.
        for (const exam::Picture& p : *it)
            if (p.part == QLatin1StringView(tables::pictures::partQuestion))
                q.picture = pictures::thumbnailUri(p.bytes, QSize(96, 72)).toStdString();
    }
}

void TReportTab::OpenClick() {
    // Computed before any folder or file is made, so a failure here leaves nothing behind on the
    // disk.
    report::Figures figures = Figures();
    AddPictures(figures);
    // Made at the first opening and used again afterwards. It has to be a member: QTemporaryDir
    // removes its folder when destroyed, and a local one could take the page away before the
    // browser had read it.
    if (!opened_ || !opened_->isValid()) {
        // Qt replaces the XXXXXX with random characters. If that fails, opened_ holds an invalid
        // folder, and the isValid() test above makes the next press try again.
        opened_.emplace(QDir::tempPath() + QStringLiteral("/sinov-hisobot-XXXXXX"));
        if (!opened_->isValid())
            throw std::runtime_error(adminText("Vaqtinchalik papka ochilmadi: ").toStdString() +
                                     opened_->errorString().toStdString());
    }
    // A new name each time, so the browser never shows an older page from its cache.
    const QString path = opened_->filePath(QStringLiteral("hisobot-%1.html").arg(++openedCount_));
    report::writeHtml(figures, path.toStdString());
    // The page is already written at this point, so the path in the message can be used.
    if (!OpenUrl(QUrl::fromLocalFile(path)))
        fmx::ShowMessage(adminText("Brauzer ochilmadi. Hisobot shu faylda: ") + path);
}

void TReportTab::SaveClick() {
    // Asked before any reading, so that cancelling costs no database work.
    const QString path = AskSavePath(window());
    if (path.isEmpty()) return;
    report::Figures figures = Figures();
    // Lower case, so that "NATIJA.XLSX" is still written as a workbook.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix alone decides the format, not the kind chosen in the dialog. Any other suffix,
    // such as "txt", gets the web page's content under the name as typed.
    if (suffix == QLatin1String("xlsx")) {
        report::writeXlsx(figures, path.toStdString());
    } else if (suffix == QLatin1String("csv")) {
        report::writeCsv(figures, path.toStdString());
    } else {
        AddPictures(figures);
        report::writeHtml(figures, path.toStdString());
    }
    // Reached only when the writer did not throw.
    fmx::ShowMessage(adminText("Hisobot saqlandi: ") + path);
}
