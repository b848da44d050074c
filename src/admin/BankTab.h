// TBankTab: the administration window's "Savollar banki" tab. A teacher adds a whole file of
// questions (an Excel sheet, CSV, Aiken, GIFT or Moodle XML) to a topic, an existing one or a
// new name: the file is read and checked first, its questions shown with every problem named
// by its line, and "Qo'shish" adds them all in one write, or nothing while a problem stands.
// "Faylga saqlash" writes a topic's questions to a file in any of those formats.
//
// It works through the administration window's connection, as the window's own tabs do, with
// a query of its own; the files themselves are src/bank's.
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "bank/bank.h"
#include "data/connection.h"
#include "data/query.h"

class TBankTab : public QWidget {
    // Its texts are the administration window's, looked up in that window's context.
    Q_DECLARE_TR_FUNCTIONS(TAdmin)

public:
    // `connection` gives the connection to work on at the moment of each operation.
    TBankTab(std::function<TADOConnection*()> connection, QWidget* parent);
    ~TBankTab() override;

    QPushButton* OpenButton;  // "Fayldan qo'shish"
    QLabel* FileLabel;
    QComboBox* FormatBox;     // "Aniqlansin" (found from the file), then the formats
    QComboBox* EncodingBox;   // "Aniqlansin", then the encodings
    QComboBox* TopicBox;      // an existing topic, or a new name typed in
    QPushButton* AddButton;   // "Qo'shish"
    QPushButton* SaveButton;  // "Faylga saqlash"
    QTableWidget* Preview;    // the file's questions, those with a problem marked
    QListWidget* Problems;    // every problem, by line, then the notices

    const std::unique_ptr<TADOQuery> Query = std::make_unique<TADOQuery>();

    // Where the file dialogs go; replaced by tests, which never show one. Each returns the
    // chosen path, or an empty text when the user cancels.
    std::function<QString()> ChooseOpenFile;
    std::function<QString(const QString& suggested)> ChooseSaveFile;

    // A click on the tab's header: the topics listed again, the typed text kept.
    void TabClick();
    void OpenButtonClick();
    // Reads and checks `path` against the chosen topic and shows the outcome.
    void LoadFile(const QString& path);
    void AddButtonClick();
    void SaveButtonClick();
    void SaveFile(const QString& path);

private:
    TADOConnection* Connection();
    void Recheck();
    void ShowPreview();
    // The chosen topic as the database spells it, or nothing when it is new.
    std::optional<QString> KnownTopic(const QString& typed);
    QStringList TopicQuestions(const QString& topic, bank::Limits* limits);
    std::optional<bank::Format> ChosenFormat() const;

    std::function<TADOConnection*()> connection_;
    QString path_;
    std::optional<bank::ReadResult> read_;
    bank::Checked checked_;
};
