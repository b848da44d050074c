// Records: the results window, every stored result with the student's name, read-only.
#pragma once

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QString>
#include <cstdint>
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

// The grid's texts, row by row and columnCount() a row, packed into one buffer: a large result
// held as one QString per cell would be a heap block each, made and freed at start-up.
class TRecordCells {
public:
    void reserve(std::size_t cells, std::size_t chars);
    // Adds a cell: the field as the grid shows it (TFieldValue::DisplayText).
    void append(const TFieldValue& field);
    std::size_t size() const { return ends_.size(); }
    QString operator[](std::size_t cell) const;

private:
    QString text_;
    std::vector<std::uint32_t> ends_;  // end of each cell in text_; a Jet file holds < 2^32 chars
};

// The grid's cells. It holds the texts; the view asks for the rows it paints, so a large
// result is shown as fast as it is read. Rows past the results are blank, down to MinRows.
class TRecordGridModel : public QAbstractTableModel {
public:
    static constexpr int MinRows = 100;  // the row count the grid is created with

    TRecordGridModel(std::vector<const TStringColumn*> columns, QObject* parent);

    // Replaces every cell: `cells` holds the results row by row, columnCount() texts a row.
    void setCells(TRecordCells cells);
    int resultRows() const { return resultRows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<const TStringColumn*> columns_;
    TRecordCells cells_;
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
