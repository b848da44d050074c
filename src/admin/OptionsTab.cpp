#include "admin/OptionsTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <optional>
#include <stdexcept>

#include "admin/AdminUnit.h"
#include "app/dialogs.h"
#include "app/handler.h"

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
    for (QLineEdit* e : {QuestionCount, Minutes}) {
        e->setMinimumHeight(30);
        e->setText(QStringLiteral("0"));
    }
    ShuffleQuestions = new QCheckBox(tr("Savollarni aralashtirish"), page);
    ShuffleOptions = new QCheckBox(tr("Javoblarni aralashtirish"), page);
    Review = new QCheckBox(tr("Tekshirgandan keyin to'g'ri javoblarni ko'rsatish"), page);
    Save = new QPushButton(tr("Saqlash"), page);
    Save->setMinimumSize(118, 32);
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{ShuffleQuestions, ShuffleOptions, Review, Save})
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
    grid->addWidget(Save, 4, 2, Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    // Tab goes as the eye does: row by row.
    QWidget::setTabOrder(TemaBox, QuestionCount);
    QWidget::setTabOrder(QuestionCount, ShuffleQuestions);
    QWidget::setTabOrder(ShuffleQuestions, Minutes);
    QWidget::setTabOrder(Minutes, ShuffleOptions);
    QWidget::setTabOrder(ShuffleOptions, Review);
    QWidget::setTabOrder(Review, Save);
    grid->setRowStretch(5, 1);

    fmx::connect(TemaBox, &QComboBox::currentIndexChanged, this, &TOptionsTab::TemaBoxChange);
    fmx::connect(Save, &QPushButton::clicked, this, &TOptionsTab::SaveClick);
    fmx::connect(page, &TTabItem::Click, this, &TOptionsTab::TabClick);
}

TOptionsTab::~TOptionsTab() = default;

void TOptionsTab::TabClick() {
    const QString chosen = TemaBox->currentText();
    {
        const QSignalBlocker quiet(TemaBox);
        TemaBox->clear();
        Query->Close();
        Query->setConnection(connection_());
        Query->SQL.setText(QStringLiteral("SELECT * FROM tema"));
        Query->Open();
        for (Query->First(); !Query->Eof(); Query->Next())
            TemaBox->addItem(Query->FieldValues[QStringLiteral("tema")].AsString());
        TemaBox->setCurrentIndex(
            TemaBox->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    TemaBoxChange();
}

void TOptionsTab::TemaBoxChange() {
    if (TemaBox->currentIndex() < 0) return;
    const exam::Options o = exam::readOptions(*Query, connection_(), TemaBox->currentText());
    ShuffleQuestions->setChecked(o.shuffleQuestions);
    ShuffleOptions->setChecked(o.shuffleOptions);
    QuestionCount->setText(QString::number(o.questionCount));
    Minutes->setText(QString::number(o.minutes));
    Review->setChecked(o.review);
}

void TOptionsTab::SaveClick() {
    if (TemaBox->currentIndex() < 0) return;
    const auto questions = exam::parseCount(QuestionCount->text());
    const auto minutes = exam::parseCount(Minutes->text());
    if (!questions || !minutes) {
        fmx::ShowMessage(tr("Savollar soni va vaqt 0 yoki undan katta butun son bo'lishi kerak"));
        return;
    }
    exam::saveOptions(*Query, connection_(), TemaBox->currentText(),
                      {.shuffleQuestions = ShuffleQuestions->isChecked(),
                       .shuffleOptions = ShuffleOptions->isChecked(),
                       .questionCount = *questions,
                       .minutes = *minutes,
                       .review = Review->isChecked()});
    fmx::ShowMessage(tr("Sozlamalar saqlandi"));
}
