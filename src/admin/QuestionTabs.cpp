/*
 * Builds the controls of three tabs and moves a question between them and `Mytable` through one
 * shared query. A question's texts and pictures stay in the boxes and slots until its button is
 * pressed; the handler then checks them, writes the row and brings the stored pictures into line.
 * The answer lists hold copies of the option texts, so a change to an option rebuilds its list and
 * drops the choice made there. Because other tabs reuse the query, a handler opens the rows it
 * needs before writing, and deleting relies on the rows its list was filled from.
 */
#include "admin/QuestionTabs.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "app/dialogs.h"
#include "app/fmx_layout.h"
#include "app/handler.h"
#include "bank/bank.h"
#include "pictures/picture.h"
#include "tables/tables.h"

namespace {

// The question's text beside its picture, and an option's picture under its box: the page has
// no more height to give.
constexpr qreal kQuestionHeight = 74;
constexpr qreal kOptionPictureHeight = 64;
constexpr qreal kQuestionPictureWidth = 150;
// A file larger than any photograph is refused before it is read into memory.
constexpr qint64 kMaxPictureFile = qint64(64) << 20;

// A list with nothing chosen gives an empty text, so anyEmpty stops the write when no answer has
// been picked.
QString chosenText(const QComboBox* list) {
    return list->currentIndex() < 0 ? QString() : list->currentText();
}

// A question's values in the order its columns are set: question, a, b, c, d, answer, tema.
using QuestionValues = std::array<QString, 7>;

bool anyEmpty(const QuestionValues& values) {
    return std::any_of(values.begin(), values.end(), [](const QString& v) { return v.isEmpty(); });
}

// The names follow the order of QuestionValues, so the two must be changed together. The query has
// to be in Append or Edit already, and the caller posts the row.
void setQuestionFields(TADOQuery& query, const QuestionValues& values) {
    static const char* const columns[] = {"question", "a", "b", "c", "d", "answer", "tema"};
    for (std::size_t i = 0; i < values.size(); ++i)
        query.FieldValues[QLatin1String(columns[i])] = values[i];
}

std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

// Asked even when no picture is held: once the table exists, a question's write may also have to
// remove pictures stored under its id, and both must succeed or fail together.
bool hasPicturesTable(TADOConnection& connection) {
    return connection.HasTable(QString::fromLatin1(tables::pictures::table));
}

bool anyPicture(const std::array<TPictureSlot*, 5>& held) {
    return std::any_of(held.begin(), held.end(),
                       [](const TPictureSlot* s) { return s->Picture().has_value(); });
}

// Runs `work`, which writes a question, as one write with its pictures: in a transaction where
// the database keeps pictures or there are some to keep (its row alone is one write already).
template <typename Work>
void writeWithPictures(TADOConnection& connection, bool pictures, Work&& work) {
    // An exception from `work` reaches the caller on either path, so what follows the call, such
    // as the success message, runs only after a complete write.
    if (pictures)
        InTransaction(connection, work);
    else
        work();
}

// Options count from 0: 0 gives A and 3 gives D.
QChar letter(int option) {
    return QChar(u'A' + option);
}

}  // namespace

TQuestionTabs::TQuestionTabs(TTabItem* add, TTabItem* change, TTabItem* remove, TAdminQuery& query)
    : Query(&query) {
    // Tab 4.
    Layout5 = admin::listBand(add);
    TemaBox = new TComboBox(Layout5);
    TemaBox->setAccessibleName(tr("Mavzu"));
    fmx::place(TemaBox, fmx::Align::Right, {.top = 10, .right = 20}, {233, 32});
    QuestionRow = new QWidget(add);
    fmx::place(QuestionRow, fmx::Align::Top, {.left = 20, .top = 35, .right = 20},
               {-1, kQuestionHeight});
    question = new QPlainTextEdit(QuestionRow);
    question->setAccessibleName(tr("Savol matni"));
    fmx::place(question, fmx::Align::Client);
    Layout6 = new QWidget(add);
    fmx::place(Layout6, fmx::Align::Top, {}, {-1, 50});
    A = admin::optionBox(tr("A"), 90, Layout6);
    B = admin::optionBox(tr("B"), 90, Layout6);
    C = admin::optionBox(tr("C"), 90, Layout6);
    D = admin::optionBox(tr("D"), 90, Layout6);
    Answer = new TClickComboBox(Layout6);
    Answer->setAccessibleName(tr("To'g'ri javob"));
    Answer->addItem(tr("Answer"));
    // Adding the first entry to an empty combo box selects it. Unselecting it keeps the caption
    // "Answer" from being stored as the right answer.
    Answer->setCurrentIndex(-1);
    fmx::place(Answer, fmx::Align::Left, {.top = 9, .bottom = 9}, {90, -1});
    Add = new QPushButton(tr("Qo'shish"), Layout6);
    fmx::place(Add, fmx::Align::Left, {.left = 10, .top = 10, .bottom = 10}, {78, -1});
    PictureRow = new QWidget(add);
    // The boxes go in the order of the slots, the question first and then A to D, and must exist
    // by now because BuildPictures installs its event filter on them. The width 90 is that of the
    // option boxes above, so each picture lines up under its box.
    BuildPictures(QuestionRow, PictureRow, 90, {question, A, B, C, D}, Pictures);

    // Tab 5.
    Layout7 = admin::listBand(change);
    ComboBox5 = new TComboBox(Layout7);
    ComboBox5->setAccessibleName(tr("Mavzu"));
    fmx::place(ComboBox5, fmx::Align::Right, {.top = 10, .right = 20}, {233, 32});
    ComboBox3 = new TComboBox(Layout7);
    ComboBox3->setAccessibleName(tr("Savol"));
    fmx::place(ComboBox3, fmx::Align::Client, {.left = 20, .top = 10, .right = 20});
    QuestionEditRow = new QWidget(change);
    fmx::place(QuestionEditRow, fmx::Align::Top, {.left = 20, .top = 35, .right = 20},
               {-1, kQuestionHeight});
    QuestionEdit = new QPlainTextEdit(QuestionEditRow);
    QuestionEdit->setAccessibleName(tr("Savol matni"));
    fmx::place(QuestionEdit, fmx::Align::Client);
    Layout8 = new QWidget(change);
    fmx::place(Layout8, fmx::Align::Top, {}, {-1, 50});
    AEdit = admin::optionBox(tr("A"), 80, Layout8);
    BEdit = admin::optionBox(tr("B"), 80, Layout8);
    CEdit = admin::optionBox(tr("C"), 80, Layout8);
    DEdit = admin::optionBox(tr("D"), 80, Layout8);
    answerEdit = new TClickComboBox(Layout8);
    answerEdit->setAccessibleName(tr("To'g'ri javob"));
    answerEdit->addItem(tr("Answer"));
    answerEdit->setCurrentIndex(-1);
    fmx::place(answerEdit, fmx::Align::Left, {.top = 9, .bottom = 9}, {69, -1});
    EditButton = new QPushButton(tr("O'zgartirish"), Layout8);
    fmx::place(EditButton, fmx::Align::Left, {.left = 10, .top = 10, .bottom = 10}, {126, -1});
    PictureEditRow = new QWidget(change);
    BuildPictures(QuestionEditRow, PictureEditRow, 80, {QuestionEdit, AEdit, BEdit, CEdit, DEdit},
                  EditPictures);

    // Tab 6.
    Layout9 = admin::centredBand(remove);
    QuestionDelete = new TClickComboBox(Layout9);
    QuestionDelete->setAccessibleName(tr("Savol"));
    fmx::place(QuestionDelete, fmx::Align::Client, {.left = 20});
    Delete = new QPushButton(tr("Savol o'chirish"), Layout9);
    fmx::place(Delete, fmx::Align::Right, {.left = 20, .right = 20}, {126, 32});

    for (QPushButton* b : {Add, EditButton, Delete}) b->setAccessibleName(b->text());
    // Tab leaves a question's text, as it leaves every other box: a question holds no tabs.
    question->setTabChangesFocus(true);
    QuestionEdit->setTabChangesFocus(true);
    // Tab takes the controls row by row as they are seen: the question list sits left of the
    // topic list, the question's picture right of its text, the options' pictures below them.
    QWidget::setTabOrder(ComboBox3, ComboBox5);
    // Links one stretch of the tab order: the question's text, its picture's two buttons, then
    // option A.
    auto picturesInOrder = [](QWidget* memo, const TPictureSlot* picture, QWidget* firstOption) {
        QWidget::setTabOrder(memo, picture->Choose);
        QWidget::setTabOrder(picture->Choose, picture->Remove);
        QWidget::setTabOrder(picture->Remove, firstOption);
    };
    picturesInOrder(question, Pictures[0], A);
    picturesInOrder(QuestionEdit, EditPictures[0], AEdit);

    // Cancelling returns an empty path and leaves the remembered folder as it was, so the next
    // dialog opens where the last picture was chosen.
    ChoosePictureFile = [this, page = add] {
        const QString path = QFileDialog::getOpenFileName(
            page->window(), tr("Rasm tanlash"), pictureFolder_,
            tr("Rasmlar (*.png *.jpg *.jpeg *.gif *.bmp);;Barcha fayllar (*)"));
        if (!path.isEmpty()) pictureFolder_ = QFileInfo(path).absolutePath();
        return path;
    };

    fmx::connect(add, &TTabItem::Click, this, &TQuestionTabs::TabItem4Click);
    fmx::connect(Answer, &TClickComboBox::Click, this, &TQuestionTabs::AnswerClick);
    fmx::connect(Add, &QPushButton::clicked, this, &TQuestionTabs::AddClick);
    fmx::connect(change, &TTabItem::Click, this, &TQuestionTabs::TabItem5Click);
    fmx::connect(ComboBox5, &QComboBox::currentIndexChanged, this, &TQuestionTabs::ComboBox5Change);
    fmx::connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TQuestionTabs::ComboBox3Change);
    // Connected through OnChange and not straight to textChanged: rebuilding the answer list at
    // every keystroke would drop the chosen answer each time.
    for (QLineEdit* box : {A, B, C, D}) OnChange(box, &TQuestionTabs::AChange);
    fmx::connect(EditButton, &QPushButton::clicked, this, &TQuestionTabs::EditButtonClick);
    fmx::connect(QuestionDelete, &TClickComboBox::Click, this, &TQuestionTabs::QuestionDeleteClick);
    fmx::connect(Delete, &QPushButton::clicked, this, &TQuestionTabs::DeleteClick);
    for (QLineEdit* box : {AEdit, BEdit, CEdit, DEdit}) OnChange(box, &TQuestionTabs::AEditChange);
    fmx::connect(answerEdit, &TClickComboBox::Click, this, &TQuestionTabs::AEditChange);
    fmx::connect(remove, &TTabItem::Click, this, &TQuestionTabs::TabItem6Click);
}

TQuestionTabs::~TQuestionTabs() = default;

// Slot i, box i and tables::pictures::parts[i] describe the same part, with 0 for the question and
// 1 to 4 for A to D. Other methods count on this when they pair option i with slot i + 1.
void TQuestionTabs::BuildPictures(QWidget* questionRow, QWidget* pictureRow, qreal optionWidth,
                                  const std::array<QWidget*, 5>& boxes,
                                  std::array<TPictureSlot*, 5>& made) {
    // Close under the options' boxes, which end 9 above their band's foot.
    fmx::place(pictureRow, fmx::Align::Top, {.top = -6}, {-1, kOptionPictureHeight});
    const QString names[] = {tr("savol"), tr("A"), tr("B"), tr("C"), tr("D")};
    for (std::size_t i = 0; i < made.size(); ++i) {
        // This name identifies the picture in the database: SavePictures and LoadPictures match
        // stored pictures to slots by it.
        const QString part = QString::fromLatin1(tables::pictures::parts[i]);
        TPictureSlot* slot;
        if (i == 0) {
            const int side = int(kQuestionHeight);
            slot = new TPictureSlot(part, names[i], {side, side}, Qt::Horizontal, questionRow);
            fmx::place(slot, fmx::Align::Right, {.left = 8}, {kQuestionPictureWidth, -1});
        } else {
            slot =
                new TPictureSlot(part, names[i], {int(optionWidth), 32}, Qt::Vertical, pictureRow);
            fmx::place(slot, fmx::Align::Left, {.left = 20}, {optionWidth, -1});
        }
        // The lambdas capture the slot's own pointer by value, so each button keeps acting on its
        // slot after the loop has moved on.
        made[i] = slot;
        fmx::connect(slot->Choose, &QPushButton::clicked, this,
                     [this, slot] { ChoosePicture(slot); });
        fmx::connect(slot->Remove, &QPushButton::clicked, this,
                     [this, slot] { RemovePicture(slot); });
        // Both steps are needed for pasting: the filter brings the box's key presses here, and the
        // table tells eventFilter which slot the box belongs to.
        boxes[i]->installEventFilter(this);
        pasteTargets_.insert(boxes[i], slot);
    }
}

bool TQuestionTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // Null for an object that has no slot; the key press then goes on to it untouched.
        TPictureSlot* slot = pasteTargets_.value(watched);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Text copied from a word processor comes with a picture of itself: text pastes as text.
        if (slot && data && data->hasImage() && !data->hasText()) {
            // PastePicture throws when the picture is refused, and an exception must not pass out
            // of a Qt event filter, hence the call through RunHandler. Returning true afterwards
            // keeps the box from handling the same key press.
            fmx::RunHandler([&] { PastePicture(slot); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Reads the file whole and hands its bytes to SetPicture. Each failure throws before the slot is
// touched, so the picture held until then stays.
void TQuestionTabs::ChoosePicture(TPictureSlot* slot) {
    const QString path = ChoosePictureFile();
    if (path.isEmpty()) return;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(tr("%1: faylni ochib bo'lmadi (%2)").arg(name, file.errorString()));
    // The shift turns the limit back into megabytes for the message: 64 << 20 bytes reads as 64.
    const auto tooLarge = [&] {
        return failure(tr("%1: fayl rasm uchun juda katta (%2 MB dan ortiq)")
                           .arg(name)
                           .arg(kMaxPictureFile >> 20));
    };
    if (file.size() > kMaxPictureFile) throw tooLarge();
    // No more than that is read, also from a device that tells no size.
    const QByteArray bytes = file.read(kMaxPictureFile + 1);
    // Checked before the length, since a failed read can return fewer bytes than the file has, and
    // those would look like a short file.
    if (file.error() != QFileDevice::NoError)
        throw failure(tr("%1: faylni o'qib bo'lmadi (%2)").arg(name, file.errorString()));
    // The read asked for one byte over the limit. A file of exactly 67,108,864 bytes therefore
    // passes, while a longer one yields 67,108,865 and is refused.
    if (bytes.size() > kMaxPictureFile) throw tooLarge();
    SetPicture(slot, bytes, name);
}

// The clipboard gives a decoded image, so it is encoded as PNG to pass through the same check as a
// file's bytes. When no image can be had, `png` stays empty and pictures::accept is left to judge
// that.
void TQuestionTabs::PastePicture(TPictureSlot* slot) {
    const QImage image = QGuiApplication::clipboard()->image();
    QByteArray png;
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    SetPicture(slot, png, tr("Buferdagi rasm"));
}

void TQuestionTabs::SetPicture(TPictureSlot* slot, const QByteArray& bytes, const QString& source) {
    const pictures::Accepted accepted = pictures::accept(bytes);
    // Thrown before the slot changes, so a refused picture does not replace the one already held.
    if (!accepted.ok()) throw failure(tr("%1: %2").arg(source, accepted.error));
    const pictures::Picture& p = accepted.picture;
    // Format, size and bytes come from what pictures::accept returned, not from the file's name or
    // the argument. The database is not written here; that waits for the add or change button.
    slot->SetPicture(
        exam::Picture{slot->Part, pictures::formatName(p.format), p.width, p.height, p.bytes});
    PictureChanged(slot);
}

// Empties the slot only. A stored picture goes when the question is next saved and SavePictures
// finds the slot empty.
void TQuestionTabs::RemovePicture(TPictureSlot* slot) {
    slot->SetPicture(std::nullopt);
    PictureChanged(slot);
}

void TQuestionTabs::PictureChanged(TPictureSlot* slot) {
    // The text an option is stored with changes with its picture only while it has no text.
    const auto rebuild = [slot](const std::array<TPictureSlot*, 5>& held,
                                const std::array<QLineEdit*, 4>& boxes, QComboBox* list) {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (held[i + 1] == slot && boxes[i]->text().isEmpty())
                RebuildAnswers(list, OptionTexts(boxes, held));
    };
    rebuild(Pictures, {A, B, C, D}, Answer);
    rebuild(EditPictures, {AEdit, BEdit, CEdit, DEdit}, answerEdit);
}

// The last text reported is kept as a property on the box. Typing "12" fires textChanged twice,
// both ignored because the box is modified; Enter then fires editingFinished and the handler runs
// once. Leaving the box afterwards finds "12" already reported and does nothing. A box never
// reported counts as empty, so passing through an untouched one runs nothing.
void TQuestionTabs::OnChange(QLineEdit* box, void (TQuestionTabs::*handler)()) {
    static const char* const kReported = "reportedText";
    fmx::connect(box, &QLineEdit::editingFinished, this, [this, box, handler] {
        if (box->text() == box->property(kReported).toString()) return;
        // Recorded before the handler runs, so the same text is not reported again even if the
        // handler throws.
        box->setProperty(kReported, box->text());
        (this->*handler)();
    });
    fmx::connect(box, &QLineEdit::textChanged, this, [this, box, handler] {
        if (box->isModified()) return;  // typed, not yet committed; setText clears the flag
        box->setProperty(kReported, box->text());
        (this->*handler)();
    });
}

// The query's rows stay behind the list: DeleteClick finds the row of the chosen entry among them.
void TQuestionTabs::ListQuestions(const QString& statement) {
    Query->SetStatement(statement);
    Query->ListInto(QuestionDelete, QStringLiteral("question"), false);
}

// The text alone may not be unique. If rows 4 and 9 share it and the entry was listed from 9, the
// loop passes 4 and stops with 9 current, which is the row the caller then reads or edits.
void TQuestionTabs::OpenChosenQuestion() {
    const int chosen = ComboBox3->currentIndex();
    const qint32 id = ComboBox3->itemData(chosen).toInt();
    Query->SetStatement(QStringLiteral("SELECT * FROM Mytable WHERE question = :question"));
    Query->Parameters.ParamByName(QStringLiteral("question")).Value = ComboBox3->itemText(chosen);
    Query->Open();
    // The row the entry was listed from, not merely the first with that text.
    for (; !Query->Eof(); Query->Next())
        if (Query->FieldValues[QStringLiteral("id")].AsInteger() == id) return;
    throw std::runtime_error(
        tr("The chosen question is no longer in the database as it was listed (another program "
           "changed or deleted it): choose its topic again")
            .toStdString());
}

QStringList TQuestionTabs::OptionTexts(const std::array<QLineEdit*, 4>& boxes,
                                       const std::array<TPictureSlot*, 5>& pictures) {
    QStringList texts;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QString typed = boxes[i]->text();
        // Slot 0 is the question's, hence i + 1. Typed text wins over a picture, and an option
        // with neither stays empty, which anyEmpty later catches.
        const bool pictureAlone = typed.isEmpty() && pictures[i + 1]->Picture().has_value();
        texts << (pictureAlone ? bank::optionPictureText(int(i)) : typed);
    }
    return texts;
}

// To be called after anyEmpty has passed: an empty box then surely means a picture alone. Before
// that, two options with neither text nor picture would be equal and be reported as a clash.
void TQuestionTabs::RequireDistinctOptions(const std::array<QLineEdit*, 4>& boxes,
                                           const std::array<TPictureSlot*, 5>& pictures) {
    // A picture alone is told by its "[rasm A]", which no other option may be typed as.
    const QStringList texts = OptionTexts(boxes, pictures);
    for (int i = 0; i < 4; ++i) {
        // Only options left empty are compared with the others. With A a picture alone and C typed
        // as "[rasm A]", i is 0 and j is 2, and the message names C as the one to change.
        if (!boxes[std::size_t(i)]->text().isEmpty()) continue;
        for (int j = 0; j < 4; ++j)
            if (j != i && texts[j] == texts[i])
                throw failure(tr("%1 variantining matni \"%2\" rasmli %3 variantini bildiradi: "
                                 "boshqa matn yozing")
                                  .arg(letter(j))
                                  .arg(texts[i])
                                  .arg(letter(i)));
    }
}

// The earlier choice is dropped on purpose of correctness: its text may no longer be one of the
// options. The blocker silences the combo box's own signals while the entries change; its model is
// a separate object, so the list still updates.
void TQuestionTabs::RebuildAnswers(QComboBox* list, const QStringList& options) {
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(options);
    list->setCurrentIndex(-1);
}

// Needs the question's row posted, as its id is the key. An unchanged picture is not written
// again. If A and B are stored and the slots hold B unchanged and a new C, then C is saved, A is
// removed and B is left alone.
void TQuestionTabs::SavePictures(qint32 id, const std::array<TPictureSlot*, 5>& held) {
    TADOConnection* connection = Query->Connection();
    // Against what is stored, so that a picture left by a question that had the id before is
    // not taken over.
    const QList<exam::Picture> stored = exam::readPictures(connection, id);
    for (const TPictureSlot* slot : held) {
        const auto was = std::find_if(stored.begin(), stored.end(),
                                      [&](const exam::Picture& p) { return p.part == slot->Part; });
        const std::optional<exam::Picture>& now = slot->Picture();
        if (now && (was == stored.end() || *was != *now))
            exam::savePicture(connection, id, *now);
        else if (!now && was != stored.end())
            exam::removePicture(connection, id, slot->Part);
    }
}

// Every slot is set, also to nothing, so that no picture of the question shown before stays and
// gets saved with this one. PictureChanged is not called; ComboBox3Change rebuilds the answers
// once the texts are in.
void TQuestionTabs::LoadPictures(qint32 id) {
    const QList<exam::Picture> stored = exam::readPictures(Query->Connection(), id);
    for (TPictureSlot* slot : EditPictures) {
        const auto it = std::find_if(stored.begin(), stored.end(),
                                     [&](const exam::Picture& p) { return p.part == slot->Part; });
        slot->SetPicture(it == stored.end() ? std::nullopt : std::optional<exam::Picture>(*it));
    }
}

void TQuestionTabs::TabItem4Click() {
    Query->ListTopics(TemaBox);
}

void TQuestionTabs::AnswerClick() {
    RebuildAnswers(Answer, OptionTexts({A, B, C, D}, Pictures));
}

void TQuestionTabs::AChange() {
    RebuildAnswers(Answer, OptionTexts({A, B, C, D}, Pictures));
}

void TQuestionTabs::AddClick() {
    // Without a topic, or with any value empty, the method returns without a message and leaves
    // the boxes as they are.
    if (TemaBox->currentIndex() < 0) return;
    const QStringList options = OptionTexts({A, B, C, D}, Pictures);
    const QuestionValues values{admin::memoText(question),
                                options[0],
                                options[1],
                                options[2],
                                options[3],
                                chosenText(Answer),
                                TemaBox->currentText()};
    if (anyEmpty(values)) return;
    RequireDistinctOptions({A, B, C, D}, Pictures);
    // Opened to give Append a row set with the table's columns; the existing rows are not used.
    Query->SetStatement(QStringLiteral("SELECT * FROM Mytable"));
    Query->Open();
    TADOConnection& connection = *Query->Connection();
    writeWithPictures(connection, anyPicture(Pictures) || hasPicturesTable(connection), [&] {
        Query->Append();
        setQuestionFields(*Query, values);
        Query->Post();
        // The id is not among the columns set above, so it is read after Post, when the new row
        // has one.
        SavePictures(Query->FieldValues[QStringLiteral("id")].AsInteger(), Pictures);
    });
    fmx::ShowMessage(tr("Malumot qo'shildi"));
    // Reached only after the write has succeeded. When it throws, the texts and pictures remain
    // for another try.
    question->clear();
    for (QLineEdit* box : {A, B, C, D}) box->setText(QString());
    for (TPictureSlot* slot : Pictures) slot->SetPicture(std::nullopt);
    // Last, because clearing a filled box runs AChange, which fills this list again from the
    // boxes.
    Answer->clear();
}

void TQuestionTabs::TabItem5Click() {
    Query->ListTopics(ComboBox5);
}

void TQuestionTabs::ComboBox5Change() {
    // The index is -1 while the list is empty or nothing is chosen; there is no topic to list
    // then.
    if (ComboBox5->currentIndex() < 0) return;
    Query->SetStatement(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    Query->Parameters.ParamByName(QStringLiteral("tema")).Value = ComboBox5->currentText();
    // The entries must carry the row ids, since OpenChosenQuestion reads the id from the chosen
    // entry's data.
    Query->ListInto(ComboBox3, QStringLiteral("question"), true);
}

void TQuestionTabs::ComboBox3Change() {
    if (ComboBox3->currentIndex() < 0) return;
    OpenChosenQuestion();
    // The pictures first: an option's box shows no text where the option is a picture alone.
    LoadPictures(Query->FieldValues[QStringLiteral("id")].AsInteger());
    admin::setMemoText(QuestionEdit, Query->FieldValues[QStringLiteral("question")].AsString());
    const std::array<QLineEdit*, 4> boxes{AEdit, BEdit, CEdit, DEdit};
    static const char* const columns[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        QString text = Query->FieldValues[QLatin1String(columns[i])].AsString();
        // Both conditions matter: the same text without a picture was typed by someone and is
        // shown as it is. Clearing it for a picture alone lets OptionTexts produce it again on
        // saving.
        if (EditPictures[i + 1]->Picture() && text == bank::optionPictureText(int(i))) text.clear();
        boxes[i]->setText(text);
    }
    // Setting a box to the text it already has fires no signal, so the list is rebuilt here in any
    // case. No answer is chosen afterwards, and EditButtonClick writes nothing until one is.
    AEditChange();
}

void TQuestionTabs::AEditChange() {
    RebuildAnswers(answerEdit, OptionTexts({AEdit, BEdit, CEdit, DEdit}, EditPictures));
}

void TQuestionTabs::EditButtonClick() {
    if (ComboBox5->currentIndex() < 0 || ComboBox3->currentIndex() < 0) return;
    // The values are gathered from the boxes before the query is reopened, so the row read below
    // does not affect what is written.
    const QStringList options = OptionTexts({AEdit, BEdit, CEdit, DEdit}, EditPictures);
    const QuestionValues values{admin::memoText(QuestionEdit),
                                options[0],
                                options[1],
                                options[2],
                                options[3],
                                chosenText(answerEdit),
                                ComboBox5->currentText()};
    if (anyEmpty(values)) return;
    RequireDistinctOptions({AEdit, BEdit, CEdit, DEdit}, EditPictures);
    // The row is opened afresh because the shared query may have been used for something else
    // since the question was shown. It throws, before anything is written, if the row is gone.
    OpenChosenQuestion();
    const qint32 id = Query->FieldValues[QStringLiteral("id")].AsInteger();
    TADOConnection& connection = *Query->Connection();
    writeWithPictures(connection, anyPicture(EditPictures) || hasPicturesTable(connection), [&] {
        Query->Edit();
        setQuestionFields(*Query, values);
        Query->Post();
        SavePictures(id, EditPictures);
    });
    fmx::ShowMessage(tr("Malumot o'zgartirildi!"));
    Query->ListTopics(ComboBox5);
}

// Listed at each press of the tab's header, as the other tabs put their own statements into the
// shared query and DeleteClick needs the rows this list shows.
void TQuestionTabs::TabItem6Click() {
    ListQuestions(QStringLiteral("SELECT * FROM Mytable"));
}

void TQuestionTabs::QuestionDeleteClick() {
    ListQuestions(QStringLiteral("SELECT * FROM mytable"));
}

void TQuestionTabs::DeleteClick() {
    if (QuestionDelete->currentIndex() < 0) return;
    Query->GoToListedRow(QuestionDelete, QStringLiteral("question"));
    // Read before the deletion, while the row is still current; its pictures are found by this id.
    const qint32 id = Query->FieldValues[QStringLiteral("id")].AsInteger();
    TADOConnection& connection = *Query->Connection();
    // Tells the handler below whether the failure came after the row had left the query's rows or
    // before, when list and rows still match.
    bool deleted = false;
    try {
        writeWithPictures(connection, hasPicturesTable(connection), [&] {
            Query->Delete();
            deleted = true;
            exam::deleteQuestionPictures(&connection, id);
        });
    } catch (...) {
        // The row is back in the database but gone from the query's rows, so the list no
        // longer matches them by place: it is to be listed again before anything is deleted.
        if (deleted) Query->SetStatement(Query->SQL.Text());
        throw;
    }
    // Lists the remaining questions again, so that entries and rows match for the next deletion.
    ListQuestions(QStringLiteral("SELECT * FROM Mytable"));
}
