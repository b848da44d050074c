// Admin: the administrator's window. Six tabs over one query add, rename and delete topics
// (`Tema`) and add, change and delete questions (`Mytable`); closing the window hides the test
// window's dim overlay. It keeps its tab, texts, lists and query between openings.
//
// The window holds the tab control and its pages; each tab's controls and handlers are its
// own class's (TTopicTabs, TQuestionTabs, TOptionsTab, TBankTab, TReportTab, TClassesTab).
#pragma once

#include <QCoreApplication>
#include <memory>
#include <optional>

#include "admin/AdminQuery.h"
#include "admin/QuestionTabs.h"
#include "admin/TopicTabs.h"
#include "admin/controls.h"
#include "app/form.h"
#include "data/connection.h"

class TBankTab;
class TClassesTab;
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

    // The window's one query, over the test window's connection; closed until first used.
    // Declared before the tabs that share it, so it outlives them.
    const std::unique_ptr<TAdminQuery> Query =
        std::make_unique<TAdminQuery>([this] { return ActiveConnection(); });
    // Tabs 1 to 3 (TabItem1 to TabItem3): add, rename and delete a topic.
    std::unique_ptr<TTopicTabs> Topics;
    // Tabs 4 to 6 (TabItem4 to TabItem6): add, change and delete a question.
    std::unique_ptr<TQuestionTabs> Questions;
    // Beside the six designed tabs: the question bank.
    // "Savollar banki"; none in a build without the question bank.
    TTabItem* BankItem = nullptr;
    TBankTab* BankTab = nullptr;
    // "Sinflar": the school's classes and their students.
    TTabItem* ClassesItem = nullptr;
    TClassesTab* ClassesTab = nullptr;

    // On a school's server: the connection the administrator signed in with, which the query
    // runs over instead until the window closes, and which closes with it.
    void UseConnection(std::unique_ptr<TADOConnection> connection);
    // The connection the window works over now: the administrator's own, or the test window's.
    TADOConnection* ActiveConnection() const;

    // The bank's preview, the report's topic list and the classes' lists want more than the
    // designed height: choosing one of those tabs makes a lower window taller, as far as its
    // screen allows; choosing another gives back the height it had, unless the window was
    // resized meanwhile.
    void TabControl1Change();

protected:
    void FormClose() override;

private:
    // Makes the client area `height` high, or as high as the screen's available area allows,
    // keeping a shown window's middle where it was and its frame inside that area.
    void SetClientHeight(int height);

    // The administrator's own server connection while the window is open; null on the file.
    std::unique_ptr<TADOConnection> connection_;
    // While grown for a roomy tab: the height before, and the height it grew to.
    std::optional<int> heightBefore_;
    int grownHeight_ = 0;
};

extern TAdmin* Admin;
