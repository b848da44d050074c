// Records: the results window, every stored result with the student's name, read-only.
#pragma once

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QString>
#include <vector>

#include "app/form.h"
#include "data/query.h"

class QTableView;

// One string column of the grid, as the designer names it.
struct TStringColumn {
    int Index;
    QString Header;
    int Width;
};

// The grid's cells. It holds the texts; the view asks for the rows it paints, so a large
// result is shown as fast as it is read. Rows past the results are blank, down to MinRows.
class TRecordGridModel : public QAbstractTableModel {
public:
    static constexpr int MinRows = 100;  // the row count the grid is created with

    TRecordGridModel(std::vector<const TStringColumn*> columns, QObject* parent);

    // Replaces every cell: `cells` holds the results row by row, columnCount() texts a row.
    void setCells(std::vector<QString> cells);
    int resultRows() const { return resultRows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<const TStringColumn*> columns_;
    std::vector<QString> cells_;
    int resultRows_ = 0;
};

class TRecords : public fmx::TForm {
    // tr() in this class's own context; a form has no Q_OBJECT, so it would get QWidget's.
    Q_DECLARE_TR_FUNCTIONS(TRecords)

public:
    TRecords();

    // Fills the grid from all results joined with their students. Runs at creation and
    // before every showing.
    void FormCreate() override;

    const TStringColumn Ismi{0, tr("Ismi"), 129};
    const TStringColumn Familiyasi{1, tr("Familiyasi"), 117};
    const TStringColumn Mavzu{2, tr("Mavzu"), 137};
    const TStringColumn Soni{3, tr("To'g'ri javoblar Soni"), 48};
    TRecordGridModel* RecordGridModel;
    QTableView* RecordGrid;
    TADOQuery Query;
};

extern TRecords* Records;
