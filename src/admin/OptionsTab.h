// The "Sozlamalar" tab of the administration window: a topic's exam options (sinov_options)
// and grade scale (sinov_grading), which the test window applies when a student chooses that
// topic. A topic without a row has
// none: every question in the database's order, no time limit.
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "data/connection.h"
#include "data/query.h"
#include "exam/grades.h"
#include "exam/options.h"

class QComboBox;
class TTabItem;

class TOptionsTab : public QObject {
    // Its texts are the administration window's, in that window's translation context.
    Q_DECLARE_TR_FUNCTIONS(TAdmin)

public:
    // Builds the tab's controls on `page`; `connection` gives the connection the window works
    // over at the moment.
    TOptionsTab(TTabItem* page, std::function<TADOConnection*()> connection);
    ~TOptionsTab() override;

    QComboBox* TemaBox;
    QCheckBox* ShuffleQuestions;
    QCheckBox* ShuffleOptions;
    QLineEdit* QuestionCount;
    QLineEdit* Minutes;
    QCheckBox* Review;
    // "Baholash": the topic's grade scale, the lowest percentage for a 5, a 4 and a 3.
    QCheckBox* Grading;
    QLineEdit* Five;
    QLineEdit* Four;
    QLineEdit* Three;
    QPushButton* Save;
    const std::unique_ptr<TADOQuery> Query = std::make_unique<TADOQuery>();

    // The tab's header was pressed: the topic list read again.
    void TabClick();
    // A topic chosen: its options shown (all off without a row).
    void TemaBoxChange();
    // "Saqlash": checks the numbers, then stores the options and the grade scale in one write,
    // adding their tables to a file that has none.
    void SaveClick();

private:
    void ShowScale(const exam::Grading& grading);
    std::function<TADOConnection*()> connection_;
};

// Renaming and deleting a topic carry its options along (exam/options.h).
using exam::DeleteTopicOptions;
using exam::RenameTopicOptions;
