// TQuestionTabs: the administration window's fourth to sixth designed tabs, which add, change
// and delete a question (`Mytable`) of a topic. Their controls are built on the pages the
// window gives; they work through the window's one query, shared with the topic tabs.
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <initializer_list>

#include "admin/AdminQuery.h"
#include "admin/controls.h"

class TQuestionTabs : public QObject {
    // Its texts are the administration window's, in that window's translation context.
    Q_DECLARE_TR_FUNCTIONS(TAdmin)

public:
    // Builds the tabs' controls on `add`, `change` and `remove`, in that order, and connects
    // them. `query` is the window's, and outlives the tabs.
    TQuestionTabs(TTabItem* add, TTabItem* change, TTabItem* remove, TAdminQuery& query);
    ~TQuestionTabs() override;

    // The window's one query, which the topic tabs share.
    TAdminQuery* const Query;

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

private:
    void ListQuestions(const QString& statement);
    // Opens Query on the questions with the text of ComboBox3's chosen entry and makes current
    // the one that entry was listed from (by id); throws when it is gone.
    void OpenChosenQuestion();
    static void RebuildAnswers(QComboBox* list, std::initializer_list<const QLineEdit*> options);
    // FMX's TEdit.OnChange: `handler` runs when an edit of `box` is committed (Enter, or the
    // focus leaves) with a text other than the last one reported, and when the program sets a
    // different text.
    void OnChange(QLineEdit* box, void (TQuestionTabs::*handler)());
};
