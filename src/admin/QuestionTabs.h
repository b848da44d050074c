// TQuestionTabs: the administration window's fourth to sixth designed tabs, which add, change
// and delete a question (`Mytable`) of a topic. Their controls are built on the pages the
// window gives; they work through the window's one query, shared with the topic tabs.
//
// Beside the question's text and each option, the add and change tabs hold that part's picture
// (sinov_pictures): chosen from a file, pasted with Ctrl+V into the part's box, or removed. An
// option may be a picture alone: it is stored with the text "[rasm A]" (bank::
// optionPictureText), which the answer list offers in its place. A question is written with its
// pictures, and deleted with them, in one write (a transaction).
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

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
    QWidget* QuestionRow;  // the question's text and its picture
    QWidget* PictureRow;   // each option's picture under it
    // The pictures of the question (0) and of options A to D (1 to 4).
    std::array<TPictureSlot*, 5> Pictures;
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
    QWidget* QuestionEditRow;
    QWidget* PictureEditRow;
    std::array<TPictureSlot*, 5> EditPictures;  // as Pictures, of the loaded question
    // Tab 6: delete a question.
    QWidget* Layout9;
    TClickComboBox* QuestionDelete;
    QPushButton* Delete;

    // Where the file dialog for a picture goes; replaced by tests, which never show one.
    // Returns the chosen file, or an empty text when the user cancels.
    std::function<QString()> ChoosePictureFile;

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
    // A picture for `slot`'s part: from a file the user chooses, or from the clipboard.
    void ChoosePicture(TPictureSlot* slot);
    void PastePicture(TPictureSlot* slot);
    void RemovePicture(TPictureSlot* slot);

protected:
    // Ctrl+V in a part's box takes a picture on the clipboard as that part's.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListQuestions(const QString& statement);
    // Opens Query on the questions with the text of ComboBox3's chosen entry and makes current
    // the one that entry was listed from (by id); throws when it is gone.
    void OpenChosenQuestion();
    // The texts the four options are stored with: as typed, or an option that is a picture
    // alone its "[rasm A]".
    static QStringList OptionTexts(const std::array<QLineEdit*, 4>& boxes,
                                   const std::array<TPictureSlot*, 5>& pictures);
    static void RebuildAnswers(QComboBox* list, const QStringList& options);
    // Builds a tab's picture slots into `made`: the question's in `questionRow` right of its
    // text, each option's in `pictureRow` under its box (`optionWidth` wide); Ctrl+V in `boxes`
    // (the question's, then the options') pastes into them.
    void BuildPictures(QWidget* questionRow, QWidget* pictureRow, qreal optionWidth,
                       const std::array<QWidget*, 5>& boxes, std::array<TPictureSlot*, 5>& made);
    // Holds `bytes` as `slot`'s picture once pictures::accept takes them; else throws its
    // refusal, naming `source` (the file, or the clipboard).
    void SetPicture(TPictureSlot* slot, const QByteArray& bytes, const QString& source);
    void PictureChanged(TPictureSlot* slot);
    // Throws when an option that is a picture alone has its "[rasm A]" typed in another.
    static void RequireDistinctOptions(const std::array<QLineEdit*, 4>& boxes,
                                       const std::array<TPictureSlot*, 5>& pictures);
    // Shows the pictures of question `id` in the change tab.
    void LoadPictures(qint32 id);
    // Writes the pictures `held` as question `id`'s: saved where new or replaced, removed where
    // gone. Inside the transaction that writes the question.
    void SavePictures(qint32 id, const std::array<TPictureSlot*, 5>& held);
    // FMX's TEdit.OnChange: `handler` runs when an edit of `box` is committed (Enter, or the
    // focus leaves) with a text other than the last one reported, and when the program sets a
    // different text.
    void OnChange(QLineEdit* box, void (TQuestionTabs::*handler)());

    // The part's slot for each box that takes a pasted picture.
    QHash<const QObject*, TPictureSlot*> pasteTargets_;
    QString pictureFolder_;  // where the file dialog opens: the folder chosen from last
};
