// Admin: the administrator's window. Six tabs over one query add, rename and delete topics
// (`Tema`) and add, change and delete questions (`Mytable`); closing the window hides the test
// window's dim overlay. It keeps its tab, texts, lists and query between openings.
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "app/form.h"
#include "data/connection.h"
#include "data/query.h"

// A tab page whose header click is a signal, as FMX's TTabItem.OnClick: emitted on every press
// on its header, also when the tab is already selected; clicks inside the page do not emit it.
class TTabItem : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void Click();
};

// A tab control whose headers, each of one design size at least, share out the whole strip.
// Choosing a tab by keyboard (arrow keys on the headers, Ctrl+Tab and Ctrl+Shift+Tab) presses the
// newly chosen header, and Space on the headers presses the chosen one, so that the keyboard does
// what a click on a header does.
class TTabControl : public QTabWidget {
public:
    TTabControl(QSize tabSize, QWidget* parent);
    // A page with its header; both are named `text` for screen readers.
    TTabItem* AddItem(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PressHeader(int index);
};

// A pick-only drop-down list of the window's style, which draws its own arrow: a style sheet
// draws one only from an image file.
class TComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A drop-down list whose Click is emitted whenever its list is about to open (by the mouse or the
// keyboard), before it opens, so a handler can refill it first.
class TClickComboBox : public TComboBox {
    Q_OBJECT
public:
    using TComboBox::TComboBox;
    void showPopup() override;
signals:
    void Click();
};

class TBankTab;
class TReportTab;

class TAdmin : public fmx::TForm {
    // tr() in this class's own context; a form has no Q_OBJECT, so it would get QWidget's.
    Q_DECLARE_TR_FUNCTIONS(TAdmin)

public:
    TAdmin();
    ~TAdmin() override;

    TTabControl* TabControl1;
    TTabItem* TabItem1;
    TTabItem* TabItem2;
    TTabItem* TabItem3;
    TTabItem* TabItem4;
    TTabItem* TabItem5;
    TTabItem* TabItem6;
    // Beside the designed tabs: a topic's exam options.
    TTabItem* SettingsTab;
    std::unique_ptr<class TOptionsTab> Settings;
    // "Hisobot", beside the designed tabs; none in a build without the report.
    TReportTab* ReportTab = nullptr;

    // Tab 1: add a topic.
    QWidget* Layout1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    // Tab 2: rename a topic.
    QWidget* Layout3;
    QComboBox* ComboBox1;
    QWidget* Layout2;
    QLineEdit* Edit2;
    QPushButton* Button2;
    // Tab 3: delete a topic.
    QWidget* Layout4;
    QComboBox* ComboBox2;
    QPushButton* Button3;
    // Tab 4: add a question.
    QWidget* Layout5;
    QComboBox* TemaBox;
    QPlainTextEdit* question;
    QWidget* Layout6;
    QLineEdit* A;
    QLineEdit* B;
    QLineEdit* C;
    QLineEdit* D;
    TClickComboBox* Answer;
    QPushButton* Add;
    // Tab 5: change a question.
    QWidget* Layout7;
    QComboBox* ComboBox5;
    QComboBox* ComboBox3;  // the chosen topic's questions; each entry's data is the row's id
    QPlainTextEdit* QuestionEdit;
    QWidget* Layout8;
    QLineEdit* AEdit;
    QLineEdit* BEdit;
    QLineEdit* CEdit;
    QLineEdit* DEdit;
    TClickComboBox* answerEdit;
    QPushButton* EditButton;
    // Tab 6: delete a question.
    QWidget* Layout9;
    TClickComboBox* QuestionDelete;
    QPushButton* Delete;
    // Beside the six designed tabs: the question bank.
    // "Savollar banki"; none in a build without the question bank.
    TTabItem* BankItem = nullptr;
    TBankTab* BankTab = nullptr;

    // The window's one query, over the test window's connection; closed until first used.
    const std::unique_ptr<TADOQuery> Query = std::make_unique<TADOQuery>();

    // On a school's server: the connection the administrator signed in with, which the query
    // runs over instead until the window closes, and which closes with it.
    void UseConnection(std::unique_ptr<TADOConnection> connection);
    // The connection the window works over now: the administrator's own, or the test window's.
    TADOConnection* ActiveConnection() const;

    void Button1Click();
    void TabItem2Click();
    void Button2Click();
    void TabItem3Click();
    void Button3Click();
    void TabItem4Click();
    void AnswerClick();
    void AddClick();
    void TabItem5Click();
    void ComboBox5Change();
    void ComboBox3Change();
    void AChange();
    void EditButtonClick();
    void QuestionDeleteClick();
    void DeleteClick();
    void AEditChange();
    void TabItem6Click();
    // The bank's preview and the report's topic list want more than the designed height:
    // choosing either tab makes a lower window taller, as far as its screen allows; choosing
    // another gives back the height it had, unless the window was resized meanwhile.
    void TabControl1Change();

protected:
    void FormClose() override;

private:
    // Runs `work` in one transaction of the window's connection: all of it or nothing.
    void InTransaction(const std::function<void()>& work);
    // Closes Query and gives it `statement`, over the administrator's connection or else the
    // test window's.
    void SetStatement(const QString& statement);
    void ListTopics(QComboBox* list);
    void ListQuestions(const QString& statement);
    // Makes current the row of Query that the chosen entry of `list` was listed from, checking
    // that Query still holds that listing.
    void GoToListedRow(QComboBox* list, const QString& field);
    // Opens Query on the questions with the text of ComboBox3's chosen entry and makes current
    // the one that entry was listed from (by id); throws when it is gone.
    void OpenChosenQuestion();
    static void RebuildAnswers(QComboBox* list, std::initializer_list<const QLineEdit*> options);
    // FMX's TEdit.OnChange: `handler` runs when an edit of `box` is committed (Enter, or the
    // focus leaves) with a text other than the last one reported, and when the program sets a
    // different text.
    void OnChange(QLineEdit* box, void (TAdmin::*handler)());

    // Makes the client area `height` high, or as high as the screen's available area allows,
    // keeping a shown window's middle where it was and its frame inside that area.
    void SetClientHeight(int height);

    // The list the open Query's rows were last listed into, in order; none after any other use.
    const QComboBox* listed_ = nullptr;
    // The administrator's own server connection while the window is open; null on the file.
    std::unique_ptr<TADOConnection> connection_;
    // While grown for a roomy tab: the height before, and the height it grew to.
    std::optional<int> heightBefore_;
    int grownHeight_ = 0;
};

extern TAdmin* Admin;
