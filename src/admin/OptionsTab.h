// The "Sozlamalar" tab of the administration window: a topic's exam options (sinov_options),
// which the test window applies when a student chooses that topic. A topic without a row has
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
    QPushButton* Save;
    const std::unique_ptr<TADOQuery> Query = std::make_unique<TADOQuery>();

    // The tab's header was pressed: the topic list read again.
    void TabClick();
    // A topic chosen: its options shown (all off without a row).
    void TemaBoxChange();
    // "Saqlash": checks the two numbers, then stores the row, adding the table to a file that
    // has none in the same write.
    void SaveClick();

private:
    std::function<TADOConnection*()> connection_;
};

// Renaming and deleting a topic carry its options along (exam/options.h).
using exam::DeleteTopicOptions;
using exam::RenameTopicOptions;
