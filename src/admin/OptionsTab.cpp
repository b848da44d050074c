/*
 * Lets the administrator pick a topic and edit how its test is run: question count, time limit,
 * shuffling, showing the right answers, and percentage limits for the grades. Pressing the tab's
 * header fills the topic box from the database, and the chosen topic's stored settings are then
 * loaded into the fields. Saving parses and checks the fields first, then writes options and scale
 * inside one transaction. The topic box gets its entries only from that header press, which also
 * puts the shared Query on the current connection, so loading and saving do nothing until a topic
 * is chosen.
 */
#include "admin/OptionsTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <optional>
#include <stdexcept>

#include "admin/AdminUnit.h"
#include "app/dialogs.h"
#include "app/handler.h"
#include "tables/tables.h"

// The page is the parent of this object and of its controls, so they are destroyed with it.
// Nothing is read from the database here; that waits for the page's Click.
TOptionsTab::TOptionsTab(TTabItem* page, std::function<TADOConnection*()> connection)
    : QObject(page), connection_(std::move(connection)) {
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(20, 12, 20, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);

    auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, page);
        l->setBuddy(buddy);
        return l;
    };
    TemaBox = new TComboBox(page);
    TemaBox->setAccessibleName(tr("Mavzu"));
    TemaBox->setMinimumHeight(32);
    QuestionCount = new QLineEdit(page);
    QuestionCount->setAccessibleName(tr("Savollar soni (0 — hammasi)"));
    Minutes = new QLineEdit(page);
    Minutes->setAccessibleName(tr("Vaqt, daqiqa (0 — cheklanmagan)"));
    // By their labels, 0 means all questions and no time limit, so both fields start without a
    // restriction.
    for (QLineEdit* e : {QuestionCount, Minutes}) {
        e->setMinimumHeight(30);
        e->setText(QStringLiteral("0"));
    }
    ShuffleQuestions = new QCheckBox(tr("Savollarni aralashtirish"), page);
    ShuffleOptions = new QCheckBox(tr("Javoblarni aralashtirish"), page);
    Review = new QCheckBox(tr("Tekshirgandan keyin to'g'ri javoblarni ko'rsatish"), page);
    Grading = new QCheckBox(tr("Baholash"), page);
    Five = new QLineEdit(page);
    Five->setAccessibleName(tr("5 baho uchun, %"));
    Four = new QLineEdit(page);
    Four->setAccessibleName(tr("4 baho uchun, %"));
    Three = new QLineEdit(page);
    Three->setAccessibleName(tr("3 baho uchun, %"));
    for (QLineEdit* e : {Five, Four, Three}) e->setMinimumHeight(30);
    Save = new QPushButton(tr("Saqlash"), page);
    Save->setMinimumSize(118, 32);
    // The list's type is spelled out because check boxes and a push button have different pointer
    // types, from which no common element type could be deduced.
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{ShuffleQuestions, ShuffleOptions, Review, Grading,
                                                 Save})
        b->setAccessibleName(b->text());

    grid->addWidget(label(tr("Mavzu"), TemaBox), 0, 0);
    grid->addWidget(TemaBox, 0, 1, 1, 2);
    grid->addWidget(label(tr("Savollar soni (0 — hammasi)"), QuestionCount), 1, 0);
    grid->addWidget(QuestionCount, 1, 1);
    grid->addWidget(ShuffleQuestions, 1, 2);
    grid->addWidget(label(tr("Vaqt, daqiqa (0 — cheklanmagan)"), Minutes), 2, 0);
    grid->addWidget(Minutes, 2, 1);
    grid->addWidget(ShuffleOptions, 2, 2);
    grid->addWidget(Review, 3, 0, 1, 3);
    // The scale beside its switch: below the lowest for a 3, a 2.
    auto* scale = new QHBoxLayout;
    scale->setSpacing(8);
    for (auto [text, edit] : {std::pair{tr("5 —"), Five}, {tr("4 —"), Four}, {tr("3 —"), Three}}) {
        scale->addWidget(label(text, edit));
        edit->setMaximumWidth(56);
        scale->addWidget(edit);
        scale->addWidget(new QLabel(tr("%"), page));
    }
    scale->addStretch(1);
    grid->addWidget(Grading, 4, 0);
    grid->addLayout(scale, 4, 1, 1, 2);
    grid->addWidget(Save, 5, 2, Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    // Tab goes as the eye does: row by row.
    QWidget::setTabOrder(TemaBox, QuestionCount);
    QWidget::setTabOrder(QuestionCount, ShuffleQuestions);
    QWidget::setTabOrder(ShuffleQuestions, Minutes);
    QWidget::setTabOrder(Minutes, ShuffleOptions);
    QWidget::setTabOrder(ShuffleOptions, Review);
    QWidget::setTabOrder(Review, Grading);
    QWidget::setTabOrder(Grading, Five);
    QWidget::setTabOrder(Five, Four);
    QWidget::setTabOrder(Four, Three);
    QWidget::setTabOrder(Three, Save);
    // Row 6 is empty and takes the spare height, keeping rows 0 to 5 together at the top.
    grid->setRowStretch(6, 1);
    // Shows a default scale before any topic is chosen. The toggled handler is not connected yet,
    // so ShowScale has to set the limits' enabled state itself.
    ShowScale({});

    fmx::connect(TemaBox, &QComboBox::currentIndexChanged, this, &TOptionsTab::TemaBoxChange);
    fmx::connect(Save, &QPushButton::clicked, this, &TOptionsTab::SaveClick);
    // Follows the switch while it is being edited. Disabled limits keep their text, and SaveClick
    // still reads it.
    fmx::connect(Grading, &QCheckBox::toggled, this, [this] {
        for (QLineEdit* e : {Five, Four, Three}) e->setEnabled(Grading->isChecked());
    });
    fmx::connect(page, &TTabItem::Click, this, &TOptionsTab::TabClick);
}

TOptionsTab::~TOptionsTab() = default;

void TOptionsTab::TabClick() {
    // The choice is remembered by name, since a topic's index can shift when the list is read
    // again.
    const QString chosen = TemaBox->currentText();
    {
        // Adding the first item to an empty box selects it, which would run TemaBoxChange and hand
        // it Query in the middle of the loop below.
        const QSignalBlocker quiet(TemaBox);
        TemaBox->clear();
        Query->Close();
        // Asked for on each press, as the window's connection may have been replaced since the
        // last one.
        Query->setConnection(connection_());
        Query->SQL.setText(QStringLiteral("SELECT * FROM tema"));
        Query->Open();
        for (Query->First(); !Query->Eof(); Query->Next())
            TemaBox->addItem(Query->FieldValues[QStringLiteral("tema")].AsString());
        // Topics differing only in case stay distinct. If the remembered one is gone, findText
        // gives -1 and no topic is chosen.
        TemaBox->setCurrentIndex(
            TemaBox->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    // Called by hand because the signals were blocked. It reloads the stored values, so pressing
    // the header again drops unsaved edits to the chosen topic.
    TemaBoxChange();
}

void TOptionsTab::TemaBoxChange() {
    // With no topic chosen the fields keep what they last showed.
    if (TemaBox->currentIndex() < 0) return;
    const exam::Options o = exam::readOptions(*Query, connection_(), TemaBox->currentText());
    ShuffleQuestions->setChecked(o.shuffleQuestions);
    ShuffleOptions->setChecked(o.shuffleOptions);
    QuestionCount->setText(QString::number(o.questionCount));
    Minutes->setText(QString::number(o.minutes));
    Review->setChecked(o.review);
    ShowScale(exam::readGrading(*connection_(), TemaBox->currentText()));
}

void TOptionsTab::ShowScale(const exam::Grading& g) {
    Grading->setChecked(g.on);
    Five->setText(QString::number(g.scale.five));
    Four->setText(QString::number(g.scale.four));
    Three->setText(QString::number(g.scale.three));
    // Needed besides the toggled handler, since setChecked emits nothing when the state does not
    // change.
    for (QLineEdit* e : {Five, Four, Three}) e->setEnabled(g.on);
}

void TOptionsTab::SaveClick() {
    if (TemaBox->currentIndex() < 0) return;
    const auto questions = exam::parseCount(QuestionCount->text());
    const auto minutes = exam::parseCount(Minutes->text());
    if (!questions || !minutes) {
        fmx::ShowMessage(tr("Savollar soni va vaqt 0 yoki undan katta butun son bo'lishi kerak"));
        return;
    }
    const auto five = exam::parseCount(Five->text()), four = exam::parseCount(Four->text()),
               three = exam::parseCount(Three->text());
    // An unreadable limit becomes -1, below the 0 to 100 range, so one check covers both bad text
    // and bad numbers: an unreadable first field with 70 and 50 gives {-1, 70, 50}. The check
    // applies even when grading is off.
    const exam::Grading grading{Grading->isChecked(),
                                {five.value_or(-1), four.value_or(-1), three.value_or(-1)}};
    if (!exam::valid(grading.scale)) {
        fmx::ShowMessage(tr("Baholash chegaralari 0 dan 100 gacha butun son bo'lsin, 5 uchun "
                            "4 uchundan, 4 uchun 3 uchundan kam bo'lmasin"));
        return;
    }
    // Fetched once, so that the table check, the transaction and the saves all use the same
    // connection.
    TADOConnection& connection = *connection_();
    const QString tema = TemaBox->currentText();
    // A topic without a scale keeps the file as it was: no grading table for nothing.
    const bool scaleToo =
        grading.on || connection.HasTable(QString::fromLatin1(tables::grading::table));
    InTransaction(connection, [&] {
        exam::saveOptions(*Query, &connection, tema,
                          {.shuffleQuestions = ShuffleQuestions->isChecked(),
                           .shuffleOptions = ShuffleOptions->isChecked(),
                           .questionCount = *questions,
                           .minutes = *minutes,
                           .review = Review->isChecked()});
        // With the table present, a scale that is switched off is saved too; otherwise clearing
        // the box could not undo an earlier "on".
        if (scaleToo) exam::saveGrading(connection, tema, grading);
    });
    fmx::ShowMessage(tr("Sozlamalar saqlandi"));
}
