// TMain: the test window. Lists the topics; builds one question card per question of the chosen
// topic; "Tekshir" shows the score and appends it to `records`; "Admin" dims the window and opens
// the administrator's sign-in. It also owns the program's one database connection, which every
// other window's query runs over.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QString>
#include <memory>
#include <vector>

#include "app/fmx_layout.h"
#include "app/form.h"
#include "data/connection.h"
#include "data/query.h"
#include "test/Rectangle.h"

class QComboBox;
class QToolButton;
class TTestF;

class TMain : public fmx::TForm {
    // tr() in this class's own context; a form has no Q_OBJECT, so it would get QWidget's.
    Q_DECLARE_TR_FUNCTIONS(TMain)

public:
    // Opens database.mdb in the working directory, and `Query` and `AddRecordQuery` over it,
    // then fills the topic list. Throws what the database throws.
    TMain();
    ~TMain() override;

private:
    // Declared first: Connection and the queries below point into them.
    std::unique_ptr<TADOConnection> connection_ = std::make_unique<TADOConnection>();
    std::unique_ptr<TADOQuery> query_ = std::make_unique<TADOQuery>();
    std::unique_ptr<TADOQuery> addRecordQuery_ = std::make_unique<TADOQuery>();

public:
    TRectangle* Rectangle1;
    QLabel* Title;
    QComboBox* TemaBox;
    TADOConnection* const Connection = connection_.get();
    TADOQuery* const Query = query_.get();
    // The scroll box now on screen; replaced at every topic choice.
    fmx::TVertScrollBox* VertScrollBox1;
    QToolButton* Admin;
    QLabel* result;
    QToolButton* check;
    TRectangle* Rectangle2;
    // The dim overlay: over the whole window, above everything, shown while the administrator's
    // dialogs are open.
    TRectangle* Shape;
    // Open over all of `records` from start to end; every result is appended through it.
    TADOQuery* const AddRecordQuery = addRecordQuery_.get();

    // users.id of the student who signed in last; set by the sign-in window.
    qint32 UserId = 0;
    // The number of rows the chosen topic's questions query reported when it was opened.
    qint32 QuestionCount = 0;
    // The cards of the chosen topic, in row order. Grows with the topic, so a topic of any size
    // is laid out in full; it can hold fewer cards than QuestionCount when loading stopped at a
    // row that could not be read.
    std::vector<TTestF*> Cards;

    void LoadTopics();
    void TemaBoxChange();
    void LoadQuestions();
    void checkClick();
    void AdminClick();
};

extern TMain* Main;
