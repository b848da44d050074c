/*
 * Turns a question file into rows of one topic, and a topic's questions back into a file. Loading
 * fills `read_` with what the file says. Recheck then compares that with the topic's stored
 * questions and the table's column sizes, giving `checked_`, and ShowPreview draws both and
 * decides whether adding is possible. Changing the topic repeats only the check, while changing
 * the format or encoding repeats the reading too. The database helpers share one Query, so each
 * finishes with it before the next begins. Adding trusts only a check made at that moment.
 */
#include "admin/BankTab.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/dialogs.h"
#include "app/handler.h"
#include "data/provider.h"
#include "exam/topic_questions.h"

namespace {

const QString kStyle = QStringLiteral(R"(
QTableWidget, QListWidget {
    background-color: #2a2e36; color: #f2f3f5; gridline-color: #434956;
    border: 1px solid #434956; border-radius: 4px;
}
QHeaderView::section { background-color: #15171b; color: #9aa1ad; border: none; padding: 4px; }
QTableCornerButton::section { background-color: #15171b; border: none; }
QLabel { color: #9aa1ad; }
QPushButton:disabled { background-color: #3a3f4a; color: #7d8390; }
)");


// Carries a translated message as UTF-8 in the exception, for errors that must end the operation
// rather than be shown and passed over.
std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

}  // namespace

// Builds the controls, then the replaceable file dialogs, and connects the signals last, so
// nothing done to the boxes while they are filled can start a check or a reading.
TBankTab::TBankTab(std::function<TADOConnection*()> connection, QWidget* parent)
    : QWidget(parent), connection_(std::move(connection)) {
    setStyleSheet(kStyle);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(20, 10, 20, 10);
    rows->setSpacing(8);

    auto* fileRow = new QHBoxLayout;
    OpenButton = new QPushButton(tr("Fayldan qo'shish"), this);
    OpenButton->setMinimumHeight(30);
    FileLabel = new QLabel(tr("Fayl tanlanmagan"), this);
    FileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FormatBox = new QComboBox(this);
    FormatBox->setAccessibleName(tr("Fayl formati"));
    // The one entry without data: ChosenFormat then looks up an empty name, and its callers fall
    // back on their own way of finding a format.
    FormatBox->addItem(tr("Format: avto"));
    FormatBox->addItem(tr("Excel (.xlsx)"), QStringLiteral("xlsx"));
    FormatBox->addItem(tr("CSV"), QStringLiteral("csv"));
    FormatBox->addItem(tr("Aiken"), QStringLiteral("aiken"));
    FormatBox->addItem(tr("GIFT"), QStringLiteral("gift"));
    FormatBox->addItem(tr("Moodle XML"), QStringLiteral("xml"));
    EncodingBox = new QComboBox(this);
    EncodingBox->setAccessibleName(tr("Matn kodlanishi"));
    EncodingBox->addItem(tr("Kodlanish: avto"), QStringLiteral("auto"));
    EncodingBox->addItem(tr("UTF-8"), QStringLiteral("utf-8"));
    EncodingBox->addItem(tr("UTF-16"), QStringLiteral("utf-16"));
    EncodingBox->addItem(tr("Windows-1251 (kirill)"), QStringLiteral("cp1251"));
    EncodingBox->addItem(tr("Windows-1252 (lotin)"), QStringLiteral("cp1252"));
    EncodingBox->addItem(tr("Windows-1254 (turk, o'zbek lotin)"), QStringLiteral("cp1254"));
    fileRow->addWidget(OpenButton);
    fileRow->addWidget(FileLabel, 1);
    fileRow->addWidget(FormatBox);
    fileRow->addWidget(EncodingBox);
    rows->addLayout(fileRow);

    auto* topicRow = new QHBoxLayout;
    auto* topicLabel = new QLabel(tr("Mavzu:"), this);
    TopicBox = new QComboBox(this);
    TopicBox->setEditable(true);
    // Pressing Enter on a typed name must not add it to the list, which holds only topics read
    // from the database.
    TopicBox->setInsertPolicy(QComboBox::NoInsert);
    TopicBox->setAccessibleName(tr("Mavzu"));
    TopicBox->lineEdit()->setPlaceholderText(tr("mavzuni tanlang yoki yangi nom yozing"));
    topicLabel->setBuddy(TopicBox);
    AddButton = new QPushButton(tr("Qo'shish"), this);
    AddButton->setMinimumHeight(30);
    // Only ShowPreview enables this button, once a file has been read and checked without
    // problems.
    AddButton->setEnabled(false);
    SaveButton = new QPushButton(tr("Faylga saqlash"), this);
    SaveButton->setMinimumHeight(30);
    topicRow->addWidget(topicLabel);
    topicRow->addWidget(TopicBox, 1);
    topicRow->addWidget(AddButton);
    topicRow->addWidget(SaveButton);
    rows->addLayout(topicRow);

    auto* split = new QSplitter(Qt::Vertical, this);
    Preview = new QTableWidget(0, 7, split);
    Preview->setAccessibleName(tr("Fayldagi savollar"));
    Preview->setHorizontalHeaderLabels(
        {tr("Qator"), tr("Savol"), tr("A"), tr("B"), tr("C"), tr("D"), tr("Javob")});
    Preview->verticalHeader()->hide();
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    Preview->horizontalHeader()->setDefaultSectionSize(80);
    Preview->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Preview->setWordWrap(false);
    Problems = new QListWidget(split);
    Problems->setAccessibleName(tr("Topilgan xatolar"));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    rows->addWidget(split, 1);

    for (QPushButton* b : {OpenButton, AddButton, SaveButton}) b->setAccessibleName(b->text());

    // Both dialogs return an empty path on cancel, and the click handlers take that as nothing to
    // do.
    ChooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(
            this, tr("Savollar fayli"), QString(),
            tr("Savollar fayllari (*.xlsx *.csv *.txt *.gift *.xml);;Barcha fayllar (*)"));
    };
    ChooseSaveFile = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(
            this, tr("Faylga saqlash"), suggested,
            tr("Excel (*.xlsx);;CSV (*.csv);;Aiken (*.txt);;GIFT (*.gift);;Moodle XML (*.xml)"));
    };

    fmx::connect(OpenButton, &QPushButton::clicked, this, &TBankTab::OpenButtonClick);
    fmx::connect(AddButton, &QPushButton::clicked, this, &TBankTab::AddButtonClick);
    fmx::connect(SaveButton, &QPushButton::clicked, this, &TBankTab::SaveButtonClick);
    // Another topic means other questions to compare with; another format or encoding, another
    // reading of the same file.
    fmx::connect(TopicBox, &QComboBox::currentTextChanged, this, [this] {
        // This runs at each keystroke in the topic field, and a check queries the database, so it
        // is skipped while no file is loaded.
        if (read_) Recheck();
    });
    // `path_` is empty before the first file and again after a successful add, so then a change of
    // format or encoding reads nothing. The `activated` signal comes only from the user's choice,
    // and comes even when the same entry is picked again.
    auto reread = [this] {
        if (!path_.isEmpty()) LoadFile(path_);
    };
    fmx::connect(FormatBox, &QComboBox::activated, this, reread);
    fmx::connect(EncodingBox, &QComboBox::activated, this, reread);
}

TBankTab::~TBankTab() = default;

// Asks for the connection at each operation, because the window may have switched to another one
// since the last. Query is moved only when the connection differs, and is left closed either way
// so that the caller can set new SQL. Any result still being read through Query is lost by calling
// this.
TADOConnection* TBankTab::Connection() {
    TADOConnection* c = connection_();
    if (Query->Connection() != c) Query->setConnection(c);
    Query->Close();
    return c;
}

void TBankTab::TabClick() {
    Connection();
    Query->SQL.setText(QStringLiteral("SELECT * FROM tema"));
    Query->Open();
    const QString typed = TopicBox->currentText();
    {
        // Clearing and refilling the box changes its text. Unblocked, that would start Recheck,
        // whose helpers close and reuse the very Query this loop is reading.
        const QSignalBlocker quiet(TopicBox);
        TopicBox->clear();
        for (; !Query->Eof(); Query->Next())
            TopicBox->addItem(Query->FieldValues[QStringLiteral("tema")].AsString());
        // Adding the first item to an empty box selects it, so the selection is dropped before the
        // user's own text is put back.
        TopicBox->setCurrentIndex(-1);
        TopicBox->setEditText(typed);
    }
    Query->Close();
}

// An exact match wins and ends the search; otherwise the first name equal but for case is kept.
// With "Algebra" and then "algebra" stored, typing "algebra" first finds "Algebra" and then
// replaces it with the exact "algebra", while typing "ALGEBRA" gives "Algebra".
std::optional<QString> TBankTab::KnownTopic(const QString& typed) {
    // As the question tabs find a topic's questions: without regard to letter case.
    Connection();
    Query->SQL.setText(QStringLiteral("SELECT * FROM tema"));
    Query->Open();
    std::optional<QString> found;
    for (; !Query->Eof(); Query->Next()) {
        const QString name = Query->FieldValues[QStringLiteral("tema")].AsString();
        if (name == typed) {
            found = name;
            break;
        }
        if (!found && name.compare(typed, Qt::CaseInsensitive) == 0) found = name;
    }
    Query->Close();
    return found;
}

// Returns the texts of the topic's questions and, when `limits` is given, the column sizes from
// the same opened query. The sizes come from the fields and not from rows, so a topic without
// questions serves as well.
QStringList TBankTab::TopicQuestions(const QString& topic, bank::Limits* limits) {
    Connection();
    Query->SQL.setText(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    Query->Parameters.ParamByName(QStringLiteral("tema")).Value = topic;
    Query->Open();
    if (limits) {
        limits->question = Query->FieldSize(QStringLiteral("question"));
        limits->option = 0;
        // One limit serves all four options and the answer, so it is the smallest size reported.
        // Sizes of 255, 100, 0, 255 and 255 give 100: the 0 is passed over, and `option` stays 0
        // only if no column reports a positive size.
        for (const char* column : {"a", "b", "c", "d", "answer"}) {
            const int size = Query->FieldSize(QLatin1String(column));
            if (size > 0 && (limits->option == 0 || size < limits->option)) limits->option = size;
        }
    }
    QStringList out;
    for (; !Query->Eof(); Query->Next())
        out << Query->FieldValues[QStringLiteral("question")].AsString();
    Query->Close();
    return out;
}

// Gives nothing when the box leaves the format open. LoadFile hands that on to the reader, while
// saving falls back on the file's suffix and then on Excel.
std::optional<bank::Format> TBankTab::ChosenFormat() const {
    return bank::formatFromName(FormatBox->currentData().toString());
}

void TBankTab::OpenButtonClick() {
    const QString path = ChooseOpenFile();
    if (!path.isEmpty()) LoadFile(path);
}

// Reads the file in the chosen format and encoding and then checks it. `path_` is set before the
// file is opened, so after a failure the user can pick another encoding or format and the same
// file is tried again.
void TBankTab::LoadFile(const QString& path) {
    // Whatever was shown belongs to the last file: gone even when this one cannot be read.
    read_.reset();
    checked_ = {};
    path_ = path;
    FileLabel->setText(QFileInfo(path).fileName());
    // Drawn now with `read_` empty, this clears both lists and disables adding, so a throw further
    // down cannot leave the previous file ready to be added.
    ShowPreview();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(tr("%1 faylini ochib bo'lmadi: %2").arg(path, file.errorString()));
    const auto encoding = bank::encodingFromName(EncodingBox->currentData().toString())
                              .value_or(bank::Encoding::Auto);
    read_ = bank::read(file.readAll(), path, ChosenFormat(), encoding);
    Recheck();
}

// Rebuilds `checked_` from the entries already read, without touching the file. With no topic
// typed the name lookup is skipped, but the entries are still checked, so problems in the file
// show before a topic is chosen.
void TBankTab::Recheck() {
    checked_ = {};
    if (read_) {
        const QString typed = TopicBox->currentText().trimmed();
        const std::optional<QString> known = typed.isEmpty() ? std::nullopt : KnownTopic(typed);
        bank::Limits limits;
        // A new topic has no questions yet; the sizes are the table's all the same.
        const QStringList existing = TopicQuestions(known.value_or(typed), &limits);
        checked_ = bank::check(read_->entries, existing, limits);
    }
    ShowPreview();
}

// Draws everything from `read_` and `checked_` and changes neither, so it can be called after any
// change to them. With no file read it leaves both lists empty and adding disabled.
void TBankTab::ShowPreview() {
    Preview->setRowCount(0);
    Problems->clear();
    AddButton->setEnabled(false);
    if (!read_) return;
    std::vector<bank::Problem> problems = read_->problems;
    problems.insert(problems.end(), checked_.problems.begin(), checked_.problems.end());
    // Problems from reading and from checking are merged by line: 3 and 7 from the one and 5 from
    // the other come out as 3, 5, 7. The sort is stable, so on the same line those from reading
    // stay first.
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const bank::Problem& a, const bank::Problem& b) { return a.line < b.line; });
    QSet<int> badLines;
    for (const bank::Problem& p : problems) badLines.insert(p.line);

    // The file's questions in its order: those to add, and greyed among them with their
    // reason, those of other kinds that are left out.
    struct Shown {
        int line;
        QStringList cells;
        // Null for a question that can be added. Otherwise it points into `read_->skipped`, which
        // must stay unchanged while the rows are drawn.
        const bank::Skipped* skipped;
    };
    std::vector<Shown> shown;
    for (const bank::Entry& e : read_->entries) {
        QStringList cells{QString::number(e.line), e.text};
        // value(i) gives an empty text where an option is absent, so the answer still lands in the
        // last column when there are fewer than four.
        for (int i = 0; i < 4; ++i) cells << e.options.value(i);
        if (e.byMarks) {
            QStringList marks;
            // Marks count from 0, so marks 0 and 2 are shown as "A, C".
            for (int m : e.marked) marks << QString(QChar(u'A' + m));
            cells << marks.join(QStringLiteral(", "));
        } else {
            cells << e.answer;
        }
        shown.push_back({e.line, cells, nullptr});
    }
    for (const bank::Skipped& s : read_->skipped)
        shown.push_back({s.line,
                         {QString::number(s.line), s.text,
                          tr("o'tkazib yuboriladi: %1, to'rt variantli emas").arg(s.kind)},
                         &s});
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Shown& a, const Shown& b) { return a.line < b.line; });
    // Spans belong to the table and not to its items, so those made for an earlier file's skipped
    // rows are dropped before the new rows are filled.
    Preview->clearSpans();
    Preview->setRowCount(int(shown.size()));
    for (int row = 0; row < int(shown.size()); ++row) {
        const Shown& r = shown[std::size_t(row)];
        for (int c = 0; c < r.cells.size(); ++c) {
            // A copy, because replace() changes the text in place. Line breaks become a visible
            // sign so that a question of several lines stays readable in one row.
            QString text = r.cells[c];
            auto* item =
                new QTableWidgetItem(text.replace(QStringLiteral("\r\n"), QStringLiteral(" ⏎ ")));
            if (r.skipped)
                item->setForeground(QColor(0x7d, 0x83, 0x90));
            else if (badLines.contains(r.line))
                item->setBackground(QColor(0x7f, 0x1d, 0x1d));
            Preview->setItem(row, c, item);
        }
        // A skipped row has only three cells; the third, its reason, stretches over columns 2 to
        // 6, the four options and the answer.
        if (r.skipped) Preview->setSpan(row, 2, 1, 5);
    }
    Preview->resizeColumnToContents(0);

    for (const bank::Problem& p : problems) Problems->addItem(p.toString());
    for (const bank::Problem& n : read_->notices)
        Problems->addItem(tr("Eslatma: %1").arg(n.toString()));
    for (const bank::Skipped& s : read_->skipped)
        Problems->addItem(tr("Eslatma: %1").arg(s.notice().toString()));
    // Both summaries are inserted at the top, this one first, so the overall result added next
    // ends up above it.
    if (!read_->skipped.empty())
        Problems->insertItem(0, bank::skippedSummary(read_->skipped.size()));
    if (problems.empty())
        Problems->insertItem(0, tr("%1 ta savol, xato yo'q: \"Qo'shish\" ularning hammasini "
                                   "mavzuga qo'shadi")
                                    .arg(checked_.questions.size()));
    else
        Problems->insertItem(
            0, tr("%1 ta xato: ular tuzatilmaguncha hech narsa qo'shilmaydi").arg(problems.size()));
    // A file may be free of problems and still hold nothing to add, for example when all its
    // questions are of skipped kinds.
    AddButton->setEnabled(problems.empty() && !checked_.questions.empty());
}

// Adds the checked questions in one call and then forgets the file, so a second click cannot add
// them again. If the write throws, the file stays loaded and shown, and the user can try again.
void TBankTab::AddButtonClick() {
    if (!read_) return;
    const QString typed = TopicBox->currentText().trimmed();
    if (typed.isEmpty()) {
        fmx::ShowMessage(tr("Mavzuni tanlang yoki yangi mavzu nomini yozing"));
        return;
    }
    // Checked again now: another program may have added questions since the file was read.
    Recheck();
    // Recheck has just redrawn the preview, so the button's state is the fresh verdict and not the
    // one the user clicked on.
    if (!AddButton->isEnabled()) {
        fmx::ShowMessage(
            tr("Faylda xatolar bor, hech narsa qo'shilmadi: ro'yxatdagi xatolarni "
               "tuzating va faylni qaytadan tanlang"));
        return;
    }
    // An existing topic is written in its stored spelling, so that typing "algebra" adds to
    // "Algebra"; only a name not found is passed on as new.
    const std::optional<QString> known = KnownTopic(typed);
    const QString topic = known.value_or(typed);
    exam::addQuestions(Connection(), topic, !known, checked_.questions);

    // Counted before `checked_` is cleared, for the message at the end.
    const auto added = checked_.questions.size();
    read_.reset();
    checked_ = {};
    path_.clear();
    FileLabel->setText(tr("Fayl tanlanmagan"));
    ShowPreview();
    // A topic just created is not in the box yet, so the list is read again.
    if (!known) TabClick();
    fmx::ShowMessage(
        known ? tr("\"%1\" mavzusiga %2 ta savol qo'shildi").arg(topic).arg(added)
              : tr("Yangi \"%1\" mavzusi va uning %2 ta savoli qo'shildi").arg(topic).arg(added));
}

void TBankTab::SaveButtonClick() {
    const QString typed = TopicBox->currentText().trimmed();
    if (typed.isEmpty()) {
        fmx::ShowMessage(tr("Qaysi mavzuning savollari saqlansin? Mavzuni tanlang"));
        return;
    }
    // The suggested name needs a suffix even when the box leaves the format open, so Excel is
    // assumed: for "Algebra" it offers the topic's name with the Excel extension.
    const bank::Format format = ChosenFormat().value_or(bank::Format::Xlsx);
    const QString path = ChooseSaveFile(typed + u'.' + bank::extension(format));
    if (!path.isEmpty()) SaveFile(path);
}

// Writes an existing topic's questions to `path`. Conversion comes before the file is opened, so a
// stored question that cannot be converted stops the save without touching a file already there.
void TBankTab::SaveFile(const QString& path) {
    const QString typed = TopicBox->currentText().trimmed();
    const std::optional<QString> known = KnownTopic(typed);
    if (!known) {
        fmx::ShowMessage(tr("\"%1\" degan mavzu yo'q").arg(typed));
        return;
    }
    // The box decides first, then the path's suffix, then Excel. With the box left on automatic, a
    // path ending in ".csv" is looked up as "csv".
    std::optional<bank::Format> format = ChosenFormat();
    if (!format) format = bank::formatFromName(QFileInfo(path).suffix());
    if (!format) format = bank::Format::Xlsx;
    const std::vector<bank::StoredQuestion> stored = exam::storedQuestions(Connection(), *known);
    const bank::Checked checked = bank::fromStored(stored);
    if (!checked.problems.empty()) {
        QStringList lines;
        for (const bank::Problem& p : checked.problems) lines << p.toString();
        throw failure(tr("Hech narsa saqlanmadi: %1").arg(lines.join(QStringLiteral("\n"))));
    }
    int leftOut = 0;
    const QByteArray bytes = bank::write(checked.questions, *format, *known, &leftOut);
    // QSaveFile writes to a temporary file, and only commit() puts it in place of the old one. A
    // failed open, a short write or a failed commit therefore leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw failure(tr("%1 fayliga yozib bo'lmadi: %2").arg(path, file.errorString()));
    QString saved = tr("%1 ta savol %2 fayliga saqlandi")
                        .arg(checked.questions.size())
                        .arg(QFileInfo(path).fileName());
    // write() reports through `leftOut` how many pictures the file does not carry, and the user is
    // told only when there are some.
    if (leftOut > 0) saved += u'\n' + bank::picturesLeftOutSummary(leftOut);
    fmx::ShowMessage(saved);
}
