#include "admin/TopicTabs.h"

#include <QList>

#include "admin/OptionsTab.h"
#include "app/dialogs.h"
#include "app/fmx_layout.h"
#include "app/handler.h"
#include "data/query.h"
#include "exam/grades.h"
#include "exam/pictures.h"
#include "tables/tables.h"

namespace {

// Removes the pictures of the questions of topic `tema`, just deleted, unless another topic of
// that name is left to show them. Questions are found as the test window finds a topic's: by
// the database's own comparison.
void DeleteTopicPictures(TADOConnection* connection, const QString& tema) {
    if (!connection->HasTable(QString::fromLatin1(tables::pictures::table))) return;
    TADOQuery query;
    query.setConnection(connection);
    query.SQL.setText(QStringLiteral("SELECT * FROM tema WHERE tema = :tema"));
    query.Parameters.ParamByName(QStringLiteral("tema")).Value = tema;
    query.Open();
    if (query.RecordCount() > 0) return;
    query.Close();
    query.SQL.setText(QStringLiteral("SELECT * FROM Mytable WHERE tema = :tema"));
    query.Parameters.ParamByName(QStringLiteral("tema")).Value = tema;
    query.Open();
    QList<qint32> questions;
    for (query.First(); !query.Eof(); query.Next())
        questions << query.FieldValues[QStringLiteral("id")].AsInteger();
    for (qint32 id : questions) exam::deleteQuestionPictures(connection, id);
}

}  // namespace

TTopicTabs::TTopicTabs(TTabItem* add, TTabItem* rename, TTabItem* remove, TAdminQuery& query,
                       std::function<TADOConnection*()> connection)
    : Query(&query), connection_(std::move(connection)) {
    // Tab 1.
    Layout1 = admin::centredBand(add);
    Edit1 = new QLineEdit(Layout1);
    Edit1->setAccessibleName(tr("Mavzu nomi"));
    fmx::place(Edit1, fmx::Align::Client, {.left = 20, .top = 1, .bottom = 1});
    Button1 = new QPushButton(tr("Mavzu qo'shish"), Layout1);
    fmx::place(Button1, fmx::Align::Right, {.left = 20, .right = 20}, {118, 32});

    // Tab 2.
    Layout3 = admin::listBand(rename);
    ComboBox1 = new TComboBox(Layout3);
    ComboBox1->setAccessibleName(tr("Mavzu"));
    fmx::place(ComboBox1, fmx::Align::Right, {.top = 10, .right = 20}, {233, 32});
    Layout2 = admin::centredBand(rename);
    Edit2 = new QLineEdit(Layout2);
    Edit2->setAccessibleName(tr("Yangi nom"));
    fmx::place(Edit2, fmx::Align::Client, {.left = 20, .top = 1, .bottom = 1});
    Button2 = new QPushButton(tr("Mavzu o'zgartirish"), Layout2);
    fmx::place(Button2, fmx::Align::Right, {.left = 20, .right = 20}, {150, 32});

    // Tab 3.
    Layout4 = admin::centredBand(remove);
    ComboBox2 = new TComboBox(Layout4);
    ComboBox2->setAccessibleName(tr("Mavzu"));
    fmx::place(ComboBox2, fmx::Align::Client, {.left = 20});
    Button3 = new QPushButton(tr("Mavzu o'chirish"), Layout4);
    fmx::place(Button3, fmx::Align::Right, {.left = 20, .right = 20}, {126, 32});

    for (QPushButton* b : {Button1, Button2, Button3}) b->setAccessibleName(b->text());

    fmx::connect(Button1, &QPushButton::clicked, this, &TTopicTabs::Button1Click);
    fmx::connect(rename, &TTabItem::Click, this, &TTopicTabs::TabItem2Click);
    fmx::connect(Button2, &QPushButton::clicked, this, &TTopicTabs::Button2Click);
    fmx::connect(remove, &TTabItem::Click, this, &TTopicTabs::TabItem3Click);
    fmx::connect(Button3, &QPushButton::clicked, this, &TTopicTabs::Button3Click);
}

TTopicTabs::~TTopicTabs() = default;

void TTopicTabs::Button1Click() {
    const QString name = Edit1->text();
    Query->SetStatement(QStringLiteral("SELECT * FROM tema"));
    Query->Open();
    Query->Append();
    Query->FieldValues[QStringLiteral("tema")] = name;
    Query->Post();
    fmx::ShowMessage(tr("Mavzu Qo'shildi"));
    Edit1->clear();
}

void TTopicTabs::TabItem2Click() {
    Query->ListTopics(ComboBox1);
}

void TTopicTabs::Button2Click() {
    if (ComboBox1->currentIndex() < 0) return;
    const QString newName = Edit2->text();
    Query->GoToListedRow(ComboBox1, QStringLiteral("tema"));
    const QString oldName = Query->FieldValues[QStringLiteral("tema")].AsString();
    // The topic's options and grade scale go with it, in the same write.
    InTransaction([&] {
        Query->Edit();
        Query->FieldValues[QStringLiteral("tema")] = newName;
        Query->Post();
        RenameTopicOptions(connection_(), oldName, newName);
        exam::RenameTopicGrading(*connection_(), oldName, newName);
    });
    fmx::ShowMessage(tr("Mavzu nomi o'zgartirildi"));
    Query->ListTopics(ComboBox1);
}

void TTopicTabs::TabItem3Click() {
    Query->ListTopics(ComboBox2);
}

void TTopicTabs::Button3Click() {
    if (ComboBox2->currentIndex() < 0) return;
    Query->GoToListedRow(ComboBox2, QStringLiteral("tema"));
    const QString name = Query->FieldValues[QStringLiteral("tema")].AsString();
    // The topic's options, its grade scale and its questions' pictures go with it, in the same write. The
    // questions stay, as the topic's results do.
    bool deleted = false;
    try {
        InTransaction([&] {
            Query->Delete();
            deleted = true;
            DeleteTopicOptions(connection_(), name);
            exam::DeleteTopicGrading(*connection_(), name);
            DeleteTopicPictures(connection_(), name);
        });
    } catch (...) {
        // The row is back in the database but gone from the query's rows, so the list no
        // longer matches them by place: it is to be listed again before anything is deleted.
        if (deleted) Query->SetStatement(Query->SQL.Text());
        throw;
    }
    fmx::ShowMessage(tr("Mavzu o'chirildi"));
    Query->ListTopics(ComboBox2);
}

void TTopicTabs::InTransaction(const std::function<void()>& work) {
    ::InTransaction(*connection_(), work);
}
