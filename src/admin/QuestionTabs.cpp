#include "admin/QuestionTabs.h"

#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "app/dialogs.h"
#include "app/fmx_layout.h"
#include "app/handler.h"

namespace {

QString chosenText(const QComboBox* list) {
    return list->currentIndex() < 0 ? QString() : list->currentText();
}

// A question's values in the order its columns are set: question, a, b, c, d, answer, tema.
using QuestionValues = std::array<QString, 7>;

bool anyEmpty(const QuestionValues& values) {
    return std::any_of(values.begin(), values.end(), [](const QString& v) { return v.isEmpty(); });
}

void setQuestionFields(TADOQuery& query, const QuestionValues& values) {
    static const char* const columns[] = {"question", "a", "b", "c", "d", "answer", "tema"};
    for (std::size_t i = 0; i < values.size(); ++i)
        query.FieldValues[QLatin1String(columns[i])] = values[i];
}

}  // namespace

TQuestionTabs::TQuestionTabs(TTabItem* add, TTabItem* change, TTabItem* remove, TAdminQuery& query)
    : Query(&query) {
    // Tab 4.
    Layout5 = admin::listBand(add);
    TemaBox = new TComboBox(Layout5);
    TemaBox->setAccessibleName(tr("Mavzu"));
    fmx::place(TemaBox, fmx::Align::Right, {.top = 10, .right = 20}, {233, 32});
    question = new QPlainTextEdit(add);
    question->setAccessibleName(tr("Savol matni"));
    fmx::place(question, fmx::Align::Top, {.left = 20, .top = 35, .right = 20}, {-1, 117});
    Layout6 = new QWidget(add);
    fmx::place(Layout6, fmx::Align::Top, {.top = 20}, {-1, 50});
    A = admin::optionBox(tr("A"), 90, Layout6);
    B = admin::optionBox(tr("B"), 90, Layout6);
    C = admin::optionBox(tr("C"), 90, Layout6);
    D = admin::optionBox(tr("D"), 90, Layout6);
    Answer = new TClickComboBox(Layout6);
    Answer->setAccessibleName(tr("To'g'ri javob"));
    Answer->addItem(tr("Answer"));
    Answer->setCurrentIndex(-1);
    fmx::place(Answer, fmx::Align::Left, {.top = 9, .bottom = 9}, {90, -1});
    Add = new QPushButton(tr("Qo'shish"), Layout6);
    fmx::place(Add, fmx::Align::Left, {.left = 10, .top = 10, .bottom = 10}, {78, -1});

    // Tab 5.
    Layout7 = admin::listBand(change);
    ComboBox5 = new TComboBox(Layout7);
    ComboBox5->setAccessibleName(tr("Mavzu"));
    fmx::place(ComboBox5, fmx::Align::Right, {.top = 10, .right = 20}, {233, 32});
    ComboBox3 = new TComboBox(Layout7);
    ComboBox3->setAccessibleName(tr("Savol"));
    fmx::place(ComboBox3, fmx::Align::Client, {.left = 20, .top = 10, .right = 20});
    QuestionEdit = new QPlainTextEdit(change);
    QuestionEdit->setAccessibleName(tr("Savol matni"));
    fmx::place(QuestionEdit, fmx::Align::Top, {.left = 20, .top = 35, .right = 20}, {-1, 117});
    Layout8 = new QWidget(change);
    fmx::place(Layout8, fmx::Align::Top, {.top = 20}, {-1, 50});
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
    // The question list sits left of the topic list: Tab takes them in that order.
    QWidget::setTabOrder(ComboBox3, ComboBox5);

    fmx::connect(add, &TTabItem::Click, this, &TQuestionTabs::TabItem4Click);
    fmx::connect(Answer, &TClickComboBox::Click, this, &TQuestionTabs::AnswerClick);
    fmx::connect(Add, &QPushButton::clicked, this, &TQuestionTabs::AddClick);
    fmx::connect(change, &TTabItem::Click, this, &TQuestionTabs::TabItem5Click);
    fmx::connect(ComboBox5, &QComboBox::currentIndexChanged, this, &TQuestionTabs::ComboBox5Change);
    fmx::connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TQuestionTabs::ComboBox3Change);
    for (QLineEdit* box : {A, B, C, D}) OnChange(box, &TQuestionTabs::AChange);
    fmx::connect(EditButton, &QPushButton::clicked, this, &TQuestionTabs::EditButtonClick);
    fmx::connect(QuestionDelete, &TClickComboBox::Click, this, &TQuestionTabs::QuestionDeleteClick);
    fmx::connect(Delete, &QPushButton::clicked, this, &TQuestionTabs::DeleteClick);
    for (QLineEdit* box : {AEdit, BEdit, CEdit, DEdit}) OnChange(box, &TQuestionTabs::AEditChange);
    fmx::connect(answerEdit, &TClickComboBox::Click, this, &TQuestionTabs::AEditChange);
    fmx::connect(remove, &TTabItem::Click, this, &TQuestionTabs::TabItem6Click);
}

TQuestionTabs::~TQuestionTabs() = default;

void TQuestionTabs::OnChange(QLineEdit* box, void (TQuestionTabs::*handler)()) {
    static const char* const kReported = "reportedText";
    fmx::connect(box, &QLineEdit::editingFinished, this, [this, box, handler] {
        if (box->text() == box->property(kReported).toString()) return;
        box->setProperty(kReported, box->text());
        (this->*handler)();
    });
    fmx::connect(box, &QLineEdit::textChanged, this, [this, box, handler] {
        if (box->isModified()) return;  // typed, not yet committed; setText clears the flag
        box->setProperty(kReported, box->text());
        (this->*handler)();
    });
}

void TQuestionTabs::ListQuestions(const QString& statement) {
    Query->SetStatement(statement);
    Query->ListInto(QuestionDelete, QStringLiteral("question"), false);
}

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

void TQuestionTabs::RebuildAnswers(QComboBox* list,
                                   std::initializer_list<const QLineEdit*> options) {
    const QSignalBlocker quiet(list);
    list->clear();
    for (const QLineEdit* box : options) list->addItem(box->text());
    list->setCurrentIndex(-1);
}

void TQuestionTabs::TabItem4Click() {
    Query->ListTopics(TemaBox);
}

void TQuestionTabs::AnswerClick() {
    RebuildAnswers(Answer, {A, B, C, D});
}

void TQuestionTabs::AChange() {
    RebuildAnswers(Answer, {A, B, C, D});
}

void TQuestionTabs::AddClick() {
    if (TemaBox->currentIndex() < 0) return;
    const QuestionValues values{
        admin::memoText(question), A->text(), B->text(), C->text(), D->text(), chosenText(Answer),
        TemaBox->currentText()};
    if (anyEmpty(values)) return;
    Query->SetStatement(QStringLiteral("SELECT * FROM Mytable"));
    Query->Open();
    Query->Append();
    setQuestionFields(*Query, values);
    Query->Post();
    fmx::ShowMessage(tr("Malumot qo'shildi"));
    question->clear();
    for (QLineEdit* box : {A, B, C, D}) box->setText(QString());
    Answer->clear();
}

void TQuestionTabs::TabItem5Click() {
    Query->ListTopics(ComboBox5);
}

void TQuestionTabs::ComboBox5Change() {
    if (ComboBox5->currentIndex() < 0) return;
    Query->SetStatement(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    Query->Parameters.ParamByName(QStringLiteral("tema")).Value = ComboBox5->currentText();
    Query->ListInto(ComboBox3, QStringLiteral("question"), true);
}

void TQuestionTabs::ComboBox3Change() {
    if (ComboBox3->currentIndex() < 0) return;
    OpenChosenQuestion();
    admin::setMemoText(QuestionEdit, Query->FieldValues[QStringLiteral("question")].AsString());
    AEdit->setText(Query->FieldValues[QStringLiteral("a")].AsString());
    BEdit->setText(Query->FieldValues[QStringLiteral("b")].AsString());
    CEdit->setText(Query->FieldValues[QStringLiteral("c")].AsString());
    DEdit->setText(Query->FieldValues[QStringLiteral("d")].AsString());
    AEditChange();
}

void TQuestionTabs::AEditChange() {
    RebuildAnswers(answerEdit, {AEdit, BEdit, CEdit, DEdit});
}

void TQuestionTabs::EditButtonClick() {
    if (ComboBox5->currentIndex() < 0 || ComboBox3->currentIndex() < 0) return;
    const QuestionValues values{admin::memoText(QuestionEdit),
                                AEdit->text(),
                                BEdit->text(),
                                CEdit->text(),
                                DEdit->text(),
                                chosenText(answerEdit),
                                ComboBox5->currentText()};
    if (anyEmpty(values)) return;
    OpenChosenQuestion();
    Query->Edit();
    setQuestionFields(*Query, values);
    Query->Post();
    fmx::ShowMessage(tr("Malumot o'zgartirildi!"));
    Query->ListTopics(ComboBox5);
}

void TQuestionTabs::TabItem6Click() {
    ListQuestions(QStringLiteral("SELECT * FROM Mytable"));
}

void TQuestionTabs::QuestionDeleteClick() {
    ListQuestions(QStringLiteral("SELECT * FROM mytable"));
}

void TQuestionTabs::DeleteClick() {
    if (QuestionDelete->currentIndex() < 0) return;
    Query->GoToListedRow(QuestionDelete, QStringLiteral("question"));
    Query->Delete();
    ListQuestions(QStringLiteral("SELECT * FROM Mytable"));
}
