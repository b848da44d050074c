#include "admin/AdminUnit.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "admin/OptionsTab.h"
#include "admin/BankTab.h"
#include "admin/ReportTab.h"
#include "app/dialogs.h"
#include "app/fmx_layout.h"
#include "app/handler.h"
#include "student/MainUnit.h"

TAdmin* Admin = nullptr;

namespace {

constexpr int kTabWidth = 107;  // a tab header's design width
// The client height for the bank and report tabs: a dozen of the preview's rows above the
// list of problems; with the frame it fits a 768-high screen.
constexpr int kRoomyHeight = 700;
const QColor kBoxBase(0x2a, 0x2e, 0x36);  // the ground of the style's edit boxes and lists

// The window's own style: dark, with roomy touch-sized controls. Sizes stay with the layout:
// a minimum size here would override the designed ones.
const QString kStyle = QStringLiteral(R"(
QStackedWidget, TTabItem { background-color: #1e2127; }
QWidget { color: #e6e8ec; }
QTabWidget::pane { border: none; }
QTabBar { background-color: #15171b; }
QTabBar::tab {
    background-color: #15171b; color: #9aa1ad;
    border: none; border-bottom: 3px solid #2a2e36; padding: 0;
}
QTabBar::tab:hover { color: #ffffff; background-color: #20242b; }
QTabBar::tab:selected { color: #ffffff; background-color: #1e2127; border-bottom-color: #3b82f6; }
QLineEdit, QPlainTextEdit, QComboBox {
    background-color: #2a2e36; color: #f2f3f5;
    border: 1px solid #434956; border-radius: 4px; padding: 0 6px;
    selection-background-color: #3b82f6; selection-color: #ffffff;
}
QPlainTextEdit { padding: 4px 6px; }
QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QComboBox:on { border-color: #3b82f6; }
QComboBox { padding-right: 26px; }
QComboBox::drop-down { border: none; width: 26px; subcontrol-origin: padding; subcontrol-position: center right; }
QComboBox::down-arrow { image: none; width: 0; height: 0; border: none; }
QComboBox QAbstractItemView {
    background-color: #2a2e36; color: #f2f3f5; border: 1px solid #434956;
    selection-background-color: #3b82f6; outline: none;
}
QComboBox QAbstractItemView::item { padding: 6px 8px; }
QPushButton {
    background-color: #3b82f6; color: #ffffff;
    border: none; border-radius: 4px; padding: 0 12px;
}
QPushButton:hover { background-color: #5592f7; }
QPushButton:pressed { background-color: #2563d8; }
QPushButton:focus { border: 1px solid #bcd3fb; }
QScrollBar:vertical { background: #1e2127; width: 12px; margin: 0; }
QScrollBar::handle:vertical { background: #4a505c; border-radius: 5px; margin: 2px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolButton { background-color: #2a2e36; border: none; }
)");

// QTabWidget gives its bar the bar's size hint; asking for the whole strip lets the expanding
// bar share it out among the headers.
class StretchTabBar : public QTabBar {
public:
    StretchTabBar(QSize tabSize, QWidget* parent) : QTabBar(parent), tabSize_(tabSize) {
        setExpanding(true);
        setDrawBase(false);
        setElideMode(Qt::ElideNone);
    }
    QSize sizeHint() const override {
        QSize s = QTabBar::sizeHint();
        if (parentWidget()) s.setWidth(std::max(s.width(), parentWidget()->width()));
        return s;
    }

protected:
    QSize tabSizeHint(int) const override { return tabSize_; }
    QSize minimumTabSizeHint(int) const override { return tabSize_; }

    // An arrow key choosing another tab presses its header; Space presses the chosen one.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            emit tabBarClicked(currentIndex());
            return;
        }
        const int before = currentIndex();
        QTabBar::keyPressEvent(event);
        if (currentIndex() != before) emit tabBarClicked(currentIndex());
    }

private:
    QSize tabSize_;
};

// A 17-high band at the top of a page holding drop-down lists 32 high at 10 from its top, which
// reach below it. Qt clips a child to its parent, so the band is drawn 42 high, and a negative
// bottom margin keeps its share of the page at 17.
QWidget* listBand(QWidget* page) {
    auto* band = new QWidget(page);
    fmx::place(band, fmx::Align::Top, {.bottom = 17 - 42}, {-1, 42});
    return band;
}

// A band 32 high, full width, centred vertically in the page.
QWidget* centredBand(QWidget* page) {
    auto* band = new QWidget(page);
    fmx::place(band, fmx::Align::VertCenter, {}, {-1, 32});
    return band;
}

QLineEdit* optionBox(const QString& prompt, qreal width, QWidget* band) {
    auto* box = new QLineEdit(band);
    box->setPlaceholderText(prompt);
    box->setAccessibleName(prompt);
    fmx::place(box, fmx::Align::Left, {.left = 20, .top = 9, .bottom = 9}, {width, -1});
    return box;
}

// A memo's text as stored: its lines joined by CR LF, no line break added at the end. Raw text,
// so that no-break spaces stay as typed.
QString memoText(const QPlainTextEdit* memo) {
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

void setMemoText(QPlainTextEdit* memo, QString text) {
    memo->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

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

// Clears `list` and adds `field` of each row of `query` from the current one on (with the row's
// id as the entry's data when `withIds`). No entry is chosen afterwards, even when a row cannot
// be read, and filling reports no change of choice.
void fillList(QComboBox* list, TADOQuery& query, const QString& field, bool withIds) {
    const QSignalBlocker quiet(list);
    struct NoChoice {
        QComboBox* list;
        ~NoChoice() { list->setCurrentIndex(-1); }  // Qt chooses the first entry added
    } noChoice{list};
    list->clear();
    while (!query.Eof()) {
        if (withIds) {
            const qint32 id = query.FieldValues[QStringLiteral("id")].AsInteger();
            list->addItem(query.FieldValues[field].AsString(), id);
        } else {
            list->addItem(query.FieldValues[field].AsString());
        }
        query.Next();
    }
}

}  // namespace

TTabControl::TTabControl(QSize tabSize, QWidget* parent) : QTabWidget(parent) {
    setTabBar(new StretchTabBar(tabSize, this));
    // Every press on a header, also on the selected one, is that tab's click.
    connect(tabBar(), &QTabBar::tabBarClicked, this, &TTabControl::PressHeader);
}

TTabItem* TTabControl::AddItem(const QString& text) {
    auto* item = new TTabItem;
    item->setAccessibleName(text);
    tabBar()->setAccessibleTabName(addTab(item, text), text);
    return item;
}

void TTabControl::keyPressEvent(QKeyEvent* event) {
    const int before = currentIndex();
    QTabWidget::keyPressEvent(event);  // Ctrl+Tab and the like
    if (currentIndex() != before) PressHeader(currentIndex());
}

void TTabControl::PressHeader(int index) {
    if (auto* item = qobject_cast<TTabItem*>(widget(index))) emit item->Click();
}

void TComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hasFocus() ? QColor(0x3b, 0x82, 0xf6) : QColor(0xaa, 0xb1, 0xbd));
    const QPointF c(width() - 14.0, height() / 2.0);
    const QPointF arrow[] = {c + QPointF(-5, -3), c + QPointF(5, -3), c + QPointF(0, 3)};
    p.drawPolygon(arrow, 3);
}

void TClickComboBox::showPopup() {
    emit Click();
    QComboBox::showPopup();
}

TAdmin::TAdmin()
    : TForm({.Caption = tr("Admin"),
             .ClientWidth = 642,
             .ClientHeight = 285,
             .Position = fmx::poScreenCenter,
             .BorderStyle = fmx::bsSizeable}) {
    setStyleSheet(kStyle);

    TabControl1 = new TTabControl({kTabWidth, 49}, this);
    TabControl1->tabBar()->setFont(fmx::Font(QStringLiteral("Calibri"), 15));
    fmx::place(TabControl1, fmx::Align::Client);
    TabItem1 = TabControl1->AddItem(tr("Mavzu qo'shish"));
    TabItem2 = TabControl1->AddItem(tr("O'zgartirish"));
    TabItem3 = TabControl1->AddItem(tr("Mavzu o'chirish"));
    TabItem4 = TabControl1->AddItem(tr("Savol qo'shish"));
    TabItem5 = TabControl1->AddItem(tr("O'zgartirish"));
    TabItem6 = TabControl1->AddItem(tr("Savol o'chirish"));
    SettingsTab = TabControl1->AddItem(tr("Sozlamalar"));
    Settings = std::make_unique<TOptionsTab>(SettingsTab, [this] { return ActiveConnection(); });
    ReportTab =
        new TReportTab(TabControl1->AddItem(tr("Hisobot")), [this] { return ActiveConnection(); });
    TabControl1->setCurrentIndex(0);

    // Tab 1.
    Layout1 = centredBand(TabItem1);
    Edit1 = new QLineEdit(Layout1);
    Edit1->setAccessibleName(tr("Mavzu nomi"));
    fmx::place(Edit1, fmx::Align::Client, {.left = 20, .top = 1, .bottom = 1});
    Button1 = new QPushButton(tr("Mavzu qo'shish"), Layout1);
    fmx::place(Button1, fmx::Align::Right, {.left = 20, .right = 20}, {118, 32});

    // Tab 2.
    Layout3 = listBand(TabItem2);
    ComboBox1 = new TComboBox(Layout3);
    ComboBox1->setAccessibleName(tr("Mavzu"));
    fmx::place(ComboBox1, fmx::Align::Right, {.top = 10, .right = 20}, {233, 32});
    Layout2 = centredBand(TabItem2);
    Edit2 = new QLineEdit(Layout2);
    Edit2->setAccessibleName(tr("Yangi nom"));
    fmx::place(Edit2, fmx::Align::Client, {.left = 20, .top = 1, .bottom = 1});
    Button2 = new QPushButton(tr("Mavzu o'zgartirish"), Layout2);
    fmx::place(Button2, fmx::Align::Right, {.left = 20, .right = 20}, {150, 32});

    // Tab 3.
    Layout4 = centredBand(TabItem3);
    ComboBox2 = new TComboBox(Layout4);
    ComboBox2->setAccessibleName(tr("Mavzu"));
    fmx::place(ComboBox2, fmx::Align::Client, {.left = 20});
    Button3 = new QPushButton(tr("Mavzu o'chirish"), Layout4);
    fmx::place(Button3, fmx::Align::Right, {.left = 20, .right = 20}, {126, 32});

    // Tab 4.
    Layout5 = listBand(TabItem4);
    TemaBox = new TComboBox(Layout5);
    TemaBox->setAccessibleName(tr("Mavzu"));
    fmx::place(TemaBox, fmx::Align::Right, {.top = 10, .right = 20}, {233, 32});
    question = new QPlainTextEdit(TabItem4);
    question->setAccessibleName(tr("Savol matni"));
    fmx::place(question, fmx::Align::Top, {.left = 20, .top = 35, .right = 20}, {-1, 117});
    Layout6 = new QWidget(TabItem4);
    fmx::place(Layout6, fmx::Align::Top, {.top = 20}, {-1, 50});
    A = optionBox(tr("A"), 90, Layout6);
    B = optionBox(tr("B"), 90, Layout6);
    C = optionBox(tr("C"), 90, Layout6);
    D = optionBox(tr("D"), 90, Layout6);
    Answer = new TClickComboBox(Layout6);
    Answer->setAccessibleName(tr("To'g'ri javob"));
    Answer->addItem(tr("Answer"));
    Answer->setCurrentIndex(-1);
    fmx::place(Answer, fmx::Align::Left, {.top = 9, .bottom = 9}, {90, -1});
    Add = new QPushButton(tr("Qo'shish"), Layout6);
    fmx::place(Add, fmx::Align::Left, {.left = 10, .top = 10, .bottom = 10}, {78, -1});

    // Tab 5.
    Layout7 = listBand(TabItem5);
    ComboBox5 = new TComboBox(Layout7);
    ComboBox5->setAccessibleName(tr("Mavzu"));
    fmx::place(ComboBox5, fmx::Align::Right, {.top = 10, .right = 20}, {233, 32});
    ComboBox3 = new TComboBox(Layout7);
    ComboBox3->setAccessibleName(tr("Savol"));
    fmx::place(ComboBox3, fmx::Align::Client, {.left = 20, .top = 10, .right = 20});
    QuestionEdit = new QPlainTextEdit(TabItem5);
    QuestionEdit->setAccessibleName(tr("Savol matni"));
    fmx::place(QuestionEdit, fmx::Align::Top, {.left = 20, .top = 35, .right = 20}, {-1, 117});
    Layout8 = new QWidget(TabItem5);
    fmx::place(Layout8, fmx::Align::Top, {.top = 20}, {-1, 50});
    AEdit = optionBox(tr("A"), 80, Layout8);
    BEdit = optionBox(tr("B"), 80, Layout8);
    CEdit = optionBox(tr("C"), 80, Layout8);
    DEdit = optionBox(tr("D"), 80, Layout8);
    answerEdit = new TClickComboBox(Layout8);
    answerEdit->setAccessibleName(tr("To'g'ri javob"));
    answerEdit->addItem(tr("Answer"));
    answerEdit->setCurrentIndex(-1);
    fmx::place(answerEdit, fmx::Align::Left, {.top = 9, .bottom = 9}, {69, -1});
    EditButton = new QPushButton(tr("O'zgartirish"), Layout8);
    fmx::place(EditButton, fmx::Align::Left, {.left = 10, .top = 10, .bottom = 10}, {126, -1});

    // Tab 6.
    Layout9 = centredBand(TabItem6);
    QuestionDelete = new TClickComboBox(Layout9);
    QuestionDelete->setAccessibleName(tr("Savol"));
    fmx::place(QuestionDelete, fmx::Align::Client, {.left = 20});
    Delete = new QPushButton(tr("Savol o'chirish"), Layout9);
    fmx::place(Delete, fmx::Align::Right, {.left = 20, .right = 20}, {126, 32});

    for (QPushButton* b : {Button1, Button2, Button3, Add, EditButton, Delete})
        b->setAccessibleName(b->text());
    // Tab leaves a question's text, as it leaves every other box: a question holds no tabs.
    question->setTabChangesFocus(true);
    QuestionEdit->setTabChangesFocus(true);
    // The question list sits left of the topic list: Tab takes them in that order.
    QWidget::setTabOrder(ComboBox3, ComboBox5);

    fmx::connect(Button1, &QPushButton::clicked, this, &TAdmin::Button1Click);
    fmx::connect(TabItem2, &TTabItem::Click, this, &TAdmin::TabItem2Click);
    fmx::connect(Button2, &QPushButton::clicked, this, &TAdmin::Button2Click);
    fmx::connect(TabItem3, &TTabItem::Click, this, &TAdmin::TabItem3Click);
    fmx::connect(Button3, &QPushButton::clicked, this, &TAdmin::Button3Click);
    fmx::connect(TabItem4, &TTabItem::Click, this, &TAdmin::TabItem4Click);
    fmx::connect(Answer, &TClickComboBox::Click, this, &TAdmin::AnswerClick);
    fmx::connect(Add, &QPushButton::clicked, this, &TAdmin::AddClick);
    fmx::connect(TabItem5, &TTabItem::Click, this, &TAdmin::TabItem5Click);
    fmx::connect(ComboBox5, &QComboBox::currentIndexChanged, this, &TAdmin::ComboBox5Change);
    fmx::connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TAdmin::ComboBox3Change);
    for (QLineEdit* box : {A, B, C, D}) OnChange(box, &TAdmin::AChange);
    fmx::connect(EditButton, &QPushButton::clicked, this, &TAdmin::EditButtonClick);
    fmx::connect(QuestionDelete, &TClickComboBox::Click, this, &TAdmin::QuestionDeleteClick);
    fmx::connect(Delete, &QPushButton::clicked, this, &TAdmin::DeleteClick);
    for (QLineEdit* box : {AEdit, BEdit, CEdit, DEdit}) OnChange(box, &TAdmin::AEditChange);
    fmx::connect(answerEdit, &TClickComboBox::Click, this, &TAdmin::AEditChange);
    fmx::connect(TabItem6, &TTabItem::Click, this, &TAdmin::TabItem6Click);

    BankItem = TabControl1->AddItem(tr("Savollar banki"));
    BankTab = new TBankTab([this] { return ActiveConnection(); }, BankItem);
    fmx::place(BankTab, fmx::Align::Client);
    fmx::connect(BankItem, &TTabItem::Click, BankTab, &TBankTab::TabClick);
    fmx::connect(TabControl1, &QTabWidget::currentChanged, this, &TAdmin::TabControl1Change);
    // Past the designed six the strip scrolls; its arrows take no focus, as the keyboard
    // chooses tabs itself.
    for (auto* arrow : TabControl1->tabBar()->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);

    Query->setCursorType(ctStatic);
    Query->setFiltered(true);  // with no filter expression: no row is hidden
    Query->SQL.setText(QStringLiteral("SELECT Tema From Tema"));  // never run: see SetStatement

    // The style sheet leaves check boxes to the palette, whose white base would hold the
    // window's light check marks: they get the boxes' dark base. Set on each, as a styled
    // widget starts from the application's palette, not its parent's.
    for (auto* box : findChildren<QCheckBox*>()) {
        QPalette dark = box->palette();
        dark.setColor(QPalette::Base, kBoxBase);
        box->setPalette(dark);
    }

    // The tabs beside the designed six have headers of the same size: the window is as wide
    // as all of them, so none is hidden behind a scroll arrow.
    const int strip = TabControl1->count() * kTabWidth;
    if (strip > width()) resize(strip, height());
}

TAdmin::~TAdmin() = default;

void TAdmin::OnChange(QLineEdit* box, void (TAdmin::*handler)()) {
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

TADOConnection* TAdmin::ActiveConnection() const {
    return connection_ ? connection_.get() : Main->Connection;
}

void TAdmin::SetStatement(const QString& statement) {
    listed_ = nullptr;
    TADOConnection* connection = ActiveConnection();
    if (Query->Connection() != connection) Query->setConnection(connection);
    Query->Close();
    Query->SQL.setText(statement);
}

void TAdmin::ListTopics(QComboBox* list) {
    SetStatement(QStringLiteral("SELECT * FROM tema"));
    Query->Open();
    listed_ = list;
    fillList(list, *Query, QStringLiteral("tema"), false);
}

void TAdmin::ListQuestions(const QString& statement) {
    SetStatement(statement);
    Query->Open();
    listed_ = QuestionDelete;
    fillList(QuestionDelete, *Query, QStringLiteral("question"), false);
}

void TAdmin::GoToListedRow(QComboBox* list, const QString& field) {
    // By place in the listing, not by value: two entries that differ only in letter case, or
    // not at all, are each their own row.
    const int chosen = list->currentIndex();
    if (listed_ == list) {
        Query->First();
        for (int i = 0; i < chosen && !Query->Eof(); ++i) Query->Next();
        if (!Query->Eof() && Query->FieldValues[field].AsString() == list->itemText(chosen)) return;
    }
    throw std::runtime_error(
        tr("The list no longer matches what was read from the database: click the tab's header "
           "to list it again, then choose again")
            .toStdString());
}

void TAdmin::OpenChosenQuestion() {
    const int chosen = ComboBox3->currentIndex();
    const qint32 id = ComboBox3->itemData(chosen).toInt();
    SetStatement(QStringLiteral("SELECT * FROM Mytable WHERE question = :question"));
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

void TAdmin::RebuildAnswers(QComboBox* list, std::initializer_list<const QLineEdit*> options) {
    const QSignalBlocker quiet(list);
    list->clear();
    for (const QLineEdit* box : options) list->addItem(box->text());
    list->setCurrentIndex(-1);
}

void TAdmin::Button1Click() {
    const QString name = Edit1->text();
    SetStatement(QStringLiteral("SELECT * FROM tema"));
    Query->Open();
    Query->Append();
    Query->FieldValues[QStringLiteral("tema")] = name;
    Query->Post();
    fmx::ShowMessage(tr("Mavzu Qo'shildi"));
    Edit1->clear();
}

void TAdmin::TabItem2Click() {
    ListTopics(ComboBox1);
}

void TAdmin::Button2Click() {
    if (ComboBox1->currentIndex() < 0) return;
    const QString newName = Edit2->text();
    GoToListedRow(ComboBox1, QStringLiteral("tema"));
    const QString oldName = Query->FieldValues[QStringLiteral("tema")].AsString();
    // The topic's options go with it, in the same write.
    InTransaction([&] {
        Query->Edit();
        Query->FieldValues[QStringLiteral("tema")] = newName;
        Query->Post();
        RenameTopicOptions(ActiveConnection(), oldName, newName);
    });
    fmx::ShowMessage(tr("Mavzu nomi o'zgartirildi"));
    ListTopics(ComboBox1);
}

void TAdmin::TabItem3Click() {
    ListTopics(ComboBox2);
}

void TAdmin::Button3Click() {
    if (ComboBox2->currentIndex() < 0) return;
    GoToListedRow(ComboBox2, QStringLiteral("tema"));
    const QString name = Query->FieldValues[QStringLiteral("tema")].AsString();
    InTransaction([&] {
        Query->Delete();
        DeleteTopicOptions(ActiveConnection(), name);
    });
    fmx::ShowMessage(tr("Mavzu o'chirildi"));
    ListTopics(ComboBox2);
}

void TAdmin::TabItem4Click() {
    ListTopics(TemaBox);
}

void TAdmin::AnswerClick() {
    RebuildAnswers(Answer, {A, B, C, D});
}

void TAdmin::AChange() {
    RebuildAnswers(Answer, {A, B, C, D});
}

void TAdmin::AddClick() {
    if (TemaBox->currentIndex() < 0) return;
    const QuestionValues values{
        memoText(question),    A->text(), B->text(), C->text(), D->text(), chosenText(Answer),
        TemaBox->currentText()};
    if (anyEmpty(values)) return;
    SetStatement(QStringLiteral("SELECT * FROM Mytable"));
    Query->Open();
    Query->Append();
    setQuestionFields(*Query, values);
    Query->Post();
    fmx::ShowMessage(tr("Malumot qo'shildi"));
    question->clear();
    for (QLineEdit* box : {A, B, C, D}) box->setText(QString());
    Answer->clear();
}

void TAdmin::TabItem5Click() {
    ListTopics(ComboBox5);
}

void TAdmin::ComboBox5Change() {
    if (ComboBox5->currentIndex() < 0) return;
    SetStatement(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    Query->Parameters.ParamByName(QStringLiteral("tema")).Value = ComboBox5->currentText();
    Query->Open();
    listed_ = ComboBox3;
    fillList(ComboBox3, *Query, QStringLiteral("question"), true);
}

void TAdmin::ComboBox3Change() {
    if (ComboBox3->currentIndex() < 0) return;
    OpenChosenQuestion();
    setMemoText(QuestionEdit, Query->FieldValues[QStringLiteral("question")].AsString());
    AEdit->setText(Query->FieldValues[QStringLiteral("a")].AsString());
    BEdit->setText(Query->FieldValues[QStringLiteral("b")].AsString());
    CEdit->setText(Query->FieldValues[QStringLiteral("c")].AsString());
    DEdit->setText(Query->FieldValues[QStringLiteral("d")].AsString());
    AEditChange();
}

void TAdmin::AEditChange() {
    RebuildAnswers(answerEdit, {AEdit, BEdit, CEdit, DEdit});
}

void TAdmin::EditButtonClick() {
    if (ComboBox5->currentIndex() < 0 || ComboBox3->currentIndex() < 0) return;
    const QuestionValues values{memoText(QuestionEdit),  AEdit->text(), BEdit->text(),
                                CEdit->text(),           DEdit->text(), chosenText(answerEdit),
                                ComboBox5->currentText()};
    if (anyEmpty(values)) return;
    OpenChosenQuestion();
    Query->Edit();
    setQuestionFields(*Query, values);
    Query->Post();
    fmx::ShowMessage(tr("Malumot o'zgartirildi!"));
    ListTopics(ComboBox5);
}

void TAdmin::TabItem6Click() {
    ListQuestions(QStringLiteral("SELECT * FROM Mytable"));
}

void TAdmin::QuestionDeleteClick() {
    ListQuestions(QStringLiteral("SELECT * FROM mytable"));
}

void TAdmin::DeleteClick() {
    if (QuestionDelete->currentIndex() < 0) return;
    GoToListedRow(QuestionDelete, QStringLiteral("question"));
    Query->Delete();
    ListQuestions(QStringLiteral("SELECT * FROM Mytable"));
}

void TAdmin::TabControl1Change() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QWidget* page = TabControl1->currentWidget();
    const bool roomy =
        page && (page == BankItem || (ReportTab && page == ReportTab->parentWidget()));
    if (roomy && !heightBefore_ && height() < kRoomyHeight) {
        heightBefore_ = height();
        SetClientHeight(kRoomyHeight);
        grownHeight_ = height();
    } else if (!roomy && heightBefore_) {
        if (height() == grownHeight_) SetClientHeight(*heightBefore_);
        heightBefore_.reset();
    }
}

void TAdmin::SetClientHeight(int height) {
    const QRect outer = frameGeometry(), client = geometry();
    const QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                         outer.right() - client.right(), outer.bottom() - client.bottom());
    const QRect area = screen()->availableGeometry();
    height = std::min(height, area.height() - frame.top() - frame.bottom());
    if (!isVisible()) {
        resize(width(), height);  // placed when it is shown
        return;
    }
    QRect next(outer.left(), 0, outer.width(), height + frame.top() + frame.bottom());
    next.moveCenter({next.center().x(), outer.center().y()});
    next.moveTop(std::clamp(next.top(), area.top(), area.bottom() + 1 - next.height()));
    setGeometry(next.marginsRemoved(frame));
}

void TAdmin::InTransaction(const std::function<void()>& work) {
    ::InTransaction(*ActiveConnection(), work);
}

void TAdmin::UseConnection(std::unique_ptr<TADOConnection> connection) {
    Query->setConnection(nullptr);
    listed_ = nullptr;
    connection_ = std::move(connection);
}

void TAdmin::FormClose() {
    Main->Shape->hide();
    if (connection_) UseConnection(nullptr);
}
