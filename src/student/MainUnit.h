// TMain: the test window. Lists the topics; builds one question card per question of the chosen
// topic; "Tekshir" shows the score and appends it to `records`; "Admin" dims the window and opens
// the administrator's sign-in. It also owns the program's one database connection, which every
// other window's query runs over.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/fmx_layout.h"
#include "app/form.h"
#include "data/connection.h"
#include "data/query.h"
#include "exam/attempt.h"
#include "exam/grades.h"
#include "student/Rectangle.h"

class QComboBox;
class QRandomGenerator;
class QTimer;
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
    std::unique_ptr<TADOQuery> optionsQuery_ = std::make_unique<TADOQuery>();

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

    // The remaining time of a timed topic ("Qolgan vaqt: 09:59"), in the top bar; hidden
    // without a limit.
    QLabel* Timer;
    // Ticks while a time limit runs.
    QTimer* Countdown;
    // The chosen topic's options are read through it (sinov_options).
    TADOQuery* const OptionsQuery = optionsQuery_.get();

    // Mytable.id of each card's question, in card order.
    std::vector<qint32> QuestionIds;
    // The attempt of the chosen topic: its options, times and whether it is over.
    exam::Attempt CurrentAttempt;
    // The chosen topic's grade scale; off for most topics, and then the score line is as ever.
    exam::Grading CurrentGrading;

    // Where chance and time come from: the system's secure generator and clocks; tests put a
    // seeded generator and clocks of their own here.
    QRandomGenerator* Random;
    std::function<qint64()> MonotonicMs;
    std::function<QDateTime()> WallClock;

    void LoadTopics();
    // The window as a new sign-in finds it: no topic chosen, no cards, no score, no timer; the
    // last student's attempt is gone with its cards.
    void ClearTest();
    void TemaBoxChange();
    // The student's choice from the list, also of the topic it shows: a finished attempt is
    // followed by a new one.
    void TemaBoxActivated();
    void LoadQuestions();
    void checkClick();
    void AdminClick();
    // The countdown's tick: shows the time left; at zero checks once, as timed out.
    void CountdownTimer();

private:
    // Builds the cards; `parts` gets, for each card, the stored option (0 to 3: A to D) each of
    // its options A to D shows, where the options were shuffled (else it stays empty).
    void BuildCards(const exam::Options& options, std::vector<std::array<int, 4>>& parts);
    // Reads the pictures of the cards' questions (one readPictures call) and shows them on
    // their cards, each option's with the option wherever it is shown; the cards with pictures
    // grow. Nothing where the database has no pictures.
    void ShowPictures(const std::vector<std::array<int, 4>>& parts);
    // The cards and their scroll box replaced by an empty one; the countdown stopped.
    void DropCards();
    void StartAttempt(const exam::Options& options);
    // Appends the records row, and the attempt with its answers where the database has their
    // tables, in one transaction.
    void StoreResult(qint32 correct, qint32 shown, std::optional<int> grade);
    void ShowTimeLeft(qint64 leftMs);
};

extern TMain* Main;
