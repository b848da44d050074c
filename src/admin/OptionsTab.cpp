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

namespace {

const QString kSelect = QStringLiteral("SELECT * FROM sinov_options WHERE tema = :tema");

// A whole number of 0 or more, as typed (spaces around it allowed); nullopt otherwise.
std::optional<qint32> count(const QLineEdit* edit) {
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok, 10);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

// Makes current the row of `query` whose tema is exactly `tema`: the WHERE ignores letter
// case, topics are told apart exactly.
bool toExactRow(TADOQuery& query, const QString& tema) {
    for (query.First(); !query.Eof(); query.Next())
        if (query.FieldValues[QStringLiteral("tema")].AsString() == tema) return true;
    return false;
}

}  // namespace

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

bool TOptionsTab::OpenOptions(const QString& tema) {
    return OpenTopicOptions(*Query, connection_(), tema);
}

void TOptionsTab::TemaBoxChange() {
    if (TemaBox->currentIndex() < 0) return;
    const bool found = OpenOptions(TemaBox->currentText());
    auto flag = [&](const char* name) {
        return found && Query->FieldValues[QString::fromLatin1(name)].AsVariant().toBool();
    };
    auto number = [&](const char* name) {
        if (!found) return QStringLiteral("0");
        TFieldValue f = Query->FieldValues[QString::fromLatin1(name)];
        return f.IsNull() ? QStringLiteral("0") : QString::number(f.AsInteger());
    };
    ShuffleQuestions->setChecked(flag("shuffle_questions"));
    ShuffleOptions->setChecked(flag("shuffle_options"));
    QuestionCount->setText(number("question_count"));
    Minutes->setText(number("minutes"));
    Review->setChecked(flag("review"));
}

void TOptionsTab::SaveClick() {
    if (TemaBox->currentIndex() < 0) return;
    const QString tema = TemaBox->currentText();
    const auto questions = count(QuestionCount);
    const auto minutes = count(Minutes);
    if (!questions || !minutes) {
        fmx::ShowMessage(tr("Savollar soni va vaqt 0 yoki undan katta butun son bo'lishi kerak"));
        return;
    }
    TADOConnection* c = connection_();
    InTransaction(*c, [&] {
        QString why;
        if (!c->AddOwnTable(QStringLiteral("sinov_options"), why))
            throw std::runtime_error(why.toStdString());
        if (OpenOptions(tema))
            Query->Edit();
        else
            Query->Append();
        Query->FieldValues[QStringLiteral("tema")] = tema;
        Query->FieldValues[QStringLiteral("shuffle_questions")] = ShuffleQuestions->isChecked();
        Query->FieldValues[QStringLiteral("shuffle_options")] = ShuffleOptions->isChecked();
        Query->FieldValues[QStringLiteral("question_count")] = *questions;
        Query->FieldValues[QStringLiteral("minutes")] = *minutes;
        Query->FieldValues[QStringLiteral("review")] = Review->isChecked();
        Query->Post();
    });
    fmx::ShowMessage(tr("Sozlamalar saqlandi"));
}

bool OpenTopicOptions(TADOQuery& query, TADOConnection* connection, const QString& tema) {
    query.Close();
    if (query.Connection() != connection) query.setConnection(connection);
    if (!connection->HasTable(QStringLiteral("sinov_options"))) return false;
    query.SQL.setText(kSelect);
    query.Parameters.ParamByName(QStringLiteral("tema")).Value = tema;
    query.Open();
    return toExactRow(query, tema);
}

void RenameTopicOptions(TADOConnection* connection, const QString& from, const QString& to) {
    if (from == to) return;
    TADOQuery query;
    // Options already stored under the new name give way to the renamed topic's own.
    if (OpenTopicOptions(query, connection, to)) query.Delete();
    if (!OpenTopicOptions(query, connection, from)) return;
    query.Edit();
    query.FieldValues[QStringLiteral("tema")] = to;
    query.Post();
}

void DeleteTopicOptions(TADOConnection* connection, const QString& tema) {
    TADOQuery query;
    if (OpenTopicOptions(query, connection, tema)) query.Delete();
}
