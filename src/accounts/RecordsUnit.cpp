/*
 * Reads the stored results, joined with their students, in one pass into a packed text buffer,
 * then hands it to the grid's model, which cuts out a cell's text only when the view asks. Cells
 * are known only by a running number, so the order of the appends in FormCreate, the column list
 * given to the model and each column's Index must agree.
 */
#include "accounts/RecordsUnit.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

#include "accounts/MainConnection.h"
#include "app/fmx_layout.h"

TRecords* Records = nullptr;

void TRecordCells::reserve(std::size_t cells, std::size_t chars) {
    ends_.reserve(cells);
    text_.reserve(static_cast<qsizetype>(chars));
}

void TRecordCells::append(const TFieldValue& field) {
    field.AppendDisplayText(text_);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

// A cell starts where the one before it ended: "Ali" and "Vali" give ends 3 and 7, so cell 1 is
// the 7 - 3 = 4 characters from 3. An empty cell repeats the previous end. `cell` must be below
// size().
QString TRecordCells::operator[](std::size_t cell) const {
    const std::uint32_t start = cell == 0 ? 0 : ends_[cell - 1];
    return text_.sliced(start, ends_[cell] - start);
}

TRecordGridModel::TRecordGridModel(std::vector<const TStringColumn*> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void TRecordGridModel::setCells(TRecordCells cells) {
    beginResetModel();
    cells_ = std::move(cells);
    // Counted from cells_, as `cells` has been moved from. Eight texts over four columns make 2
    // rows; the column list must not be empty, being the divisor.
    resultRows_ = static_cast<int>(cells_.size() / columns_.size());
    endResetModel();
}

int TRecordGridModel::rowCount(const QModelIndex& parent) const {
    // Three results still give 100 rows, 250 give 250. A cell has no children, hence 0 under a
    // valid parent.
    return parent.isValid() ? 0 : std::max(MinRows, resultRows_);
}

int TRecordGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TRecordGridModel::data(const QModelIndex& index, int role) const {
    // The blank filler rows have no texts in cells_, so they must be turned away before the lookup
    // below.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= resultRows_) return {};
    // With four columns, row 2, column 1 is cell 2 * 4 + 1 = 9.
    return cells_[static_cast<std::size_t>(index.row()) * columns_.size() +
                  static_cast<std::size_t>(index.column())];
}

QVariant TRecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The title also as a tip: "To'g'ri javoblar Soni" is wider than its 48-pixel column.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole) ||
        section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return columns_[static_cast<std::size_t>(section)]->Header;
}

Qt::ItemFlags TRecordGridModel::flags(const QModelIndex& index) const {
    // Read-only: selectable, never editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

TRecords::TRecords()
    : TForm({.Caption = tr("Natijalar"),
             .ClientWidth = 453,
             .ClientHeight = 411,
             .Position = fmx::poScreenCenter,
             .BorderStyle = fmx::bsSingle,
             .BorderIcons = fmx::biSystemMenu | fmx::biMinimize}) {
    RecordGridModel = new TRecordGridModel({&Ismi, &Familiyasi, &Mavzu, &Soni}, this);
    RecordGrid = new QTableView(this);
    RecordGrid->setAccessibleName(tr("Natijalar"));
    RecordGrid->setModel(RecordGridModel);
    RecordGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RecordGrid->setWordWrap(false);

    QHeaderView* rows = RecordGrid->verticalHeader();
    rows->hide();  // rows carry no numbers
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(21);

    QHeaderView* header = RecordGrid->horizontalHeader();
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft |
                                Qt::AlignVCenter);  // a clipped title reads from its start
    // Needs the model set above: until then the header has no sections to size.
    for (const TStringColumn* c : {&Ismi, &Familiyasi, &Mavzu, &Soni})
        RecordGrid->setColumnWidth(c->Index, c->Width);

    fmx::place(RecordGrid, fmx::Align::Client);
}

void TRecords::FormCreate() {
    accounts::BindToMainConnection(Query);
    // The last run leaves the query open, so it is closed before its statement is replaced.
    Query.Close();
    // The inner join leaves out a result whose user_id matches no student.
    Query.SQL.setText(
        QStringLiteral("SELECT * from records inner join users ON records.user_id = users.id "));
    Query.Open();

    // One read per cell; a null (never written by this program) shows as an empty cell, and
    // a whole number as its decimal digits.
    auto field = [this](const QString& name) { return Query.FieldValues[name]; };
    TRecordCells cells;
    const auto rows = static_cast<std::size_t>(Query.RecordCount());
    cells.reserve(rows * 4, rows * 4 * 8);  // names and topics run to about eight characters
    while (!Query.Eof()) {
        cells.append(field(QStringLiteral("firstname")));  // Ismi
        cells.append(field(QStringLiteral("lastname")));   // Familiyasi
        cells.append(field(QStringLiteral("tema")));       // Mavzu
        cells.append(field(QStringLiteral("degree")));     // Soni, decimal digits
        Query.Next();
    }
    // Handed over only after the last row, so a read that throws leaves the grid's former texts in
    // place.
    RecordGridModel->setCells(std::move(cells));
}
