// The administration window's "Hisobot" tab: the teacher's report of the chosen topics, classes
// and dates, opened in the computer's browser or saved as a page, a workbook or CSV. It reads the
// rows with a query of its own over the window's connection, so the designed tabs' query keeps
// its state.
#pragma once

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "data/connection.h"
#include "data/query.h"
#include "report/figures.h"

class TTabItem;

class TReportTab : public QWidget {
public:
    // Builds the tab's controls into `page`; `connection` gives the window's connection when
    // a report is made (it may change while the window lives).
    TReportTab(TTabItem* page, std::function<TADOConnection*()> connection);
    ~TReportTab() override;

    QListWidget* Topics;  // checked: in the report; none checked: all
    // Checked: the report of their students, a section each; none checked: everybody's, a
    // section for every class. Shown only where the database has classes.
    QListWidget* Classes;
    QCheckBox* FromCheck;
    QDateEdit* FromDate;
    QCheckBox* ToCheck;
    QDateEdit* ToDate;
    QPushButton* OpenButton;  // "Ochish"
    QPushButton* SaveButton;  // "Saqlash"

    // Seams the tests replace: the computer's browser, and the box asking where to save
    // (returns the chosen file, empty when cancelled).
    static std::function<bool(const QUrl&)> OpenUrl;
    static std::function<QString(QWidget* parent)> AskSavePath;

    // The header: lists the topics and classes, keeping the checks of those still there.
    void PageClick();
    void OpenClick();  // writes the page to a temporary file and opens it in the browser
    void SaveClick();  // writes the page, workbook or CSV, by the chosen file's suffix

    // The rows through the data layer and the figures of what is chosen.
    report::Figures Figures();
    report::Selection Selection() const;

private:
    report::Rows ReadRows();
    // The page's questions get their pictures, small (the workbook and CSV have no room).
    void AddPictures(report::Figures& figures);

    QLabel* classesLabel_;
    std::function<TADOConnection*()> connection_;
    const std::unique_ptr<TADOQuery> query_ = std::make_unique<TADOQuery>();
    std::optional<QTemporaryDir> opened_;  // the pages opened, removed when the program ends
    int openedCount_ = 0;
};
