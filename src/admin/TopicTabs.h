// TTopicTabs: the administration window's first three designed tabs, which add, rename and
// delete a topic (`Tema`). Their controls are built on the pages the window gives; they work
// through the window's one query, shared with the question tabs. A rename or delete takes the
// topic's options along in the same write, and a delete its questions' pictures (a rename
// leaves them: they belong to the questions, by id).
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "admin/AdminQuery.h"
#include "admin/controls.h"
#include "data/connection.h"

class TTopicTabs : public QObject {
    // Its texts are the administration window's, in that window's translation context.
    Q_DECLARE_TR_FUNCTIONS(TAdmin)

public:
    // Builds the tabs' controls on `add`, `rename` and `remove`, in that order, and connects
    // them. `query` is the window's, and outlives the tabs; `connection` gives the connection
    // the window works over at the moment.
    TTopicTabs(TTabItem* add, TTabItem* rename, TTabItem* remove, TAdminQuery& query,
               std::function<TADOConnection*()> connection);
    ~TTopicTabs() override;

    // The window's one query, which the question tabs share.
    TAdminQuery* const Query;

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

    void Button1Click();
    void TabItem2Click();
    void Button2Click();
    void TabItem3Click();
    void Button3Click();

private:
    // Runs `work` in one transaction of the window's connection: all of it or nothing.
    void InTransaction(const std::function<void()>& work);

    std::function<TADOConnection*()> connection_;
};
