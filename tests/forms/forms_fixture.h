// The six windows as the program creates them at start-up, over a fresh database.mdb in a
// scratch folder that is the working directory for the test, with every box recorded.
//
//     class SignIn : public forms_testing::FormsTest {
//     protected:
//         void Fill(jet::Database& db) override {          // rows the windows find at creation
//             Insert(db, u"users", {{null, text("ali"), text("1"), ...}});
//         }
//     };
//     TEST_F(SignIn, ...) {
//         Authorization->...;                               // the globals are set
//         EXPECT_EQ(Boxes().messages, QStringList{"XATOOOOOOOOOOO!!!"});
//         Boxes().messages.clear();                         // checked: not left over
//         EXPECT_EQ(Rows(u"records").size(), 1u);           // what reached the file
//     }
//
// A box a test leaves in Boxes() at its end fails it, so an error box no test expected is never
// missed: check the boxes you expect, then clear them. DemoFormsTest fills the file with
// `sinov-db create --demo`'s content (three topics of five questions).
//
// With SINOV_FORMS_ON_SERVER set, the windows work on a PostgreSQL server instead: the file as
// Fill() left it is copied to a fresh database on a private server, the installation's
// [database] server setting names it (a settings folder of the test's own), and Insert() and
// Rows() go to the server. The windows' tests that touch data run that way too.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/Forms.h"
#include "app/application.h"
#include "app/dialogs.h"
#include "app_schema.h"
#include "data/server_setting.h"
#include "jet/database.h"
#include "jet/write.h"
#include "support/fixtures.h"
#include "support/server_database.h"
#include "support/table_text.h"

namespace forms_testing {

inline fmx::TApplication& Application() {
    return *static_cast<fmx::TApplication*>(qApp);
}

inline jet::Value text(const QString& s) {
    return s.toStdU16String();
}
inline jet::Value whole(std::int64_t n) {
    return n;
}
inline const jet::Value null{};

// Adds rows (values in column order; `null` for the counters) in one write.
inline void Insert(jet::Database& db, const std::u16string& table,
                   const std::vector<std::vector<jet::Value>>& rows) {
    jet::Write w(db);
    for (const auto& r : rows) w.insert(table, r);
    w.commit();
}

// Presses Tab in `window`, as the user would, until `target` has the focus; false when Tab comes
// round again, or stops moving, without reaching it.
inline bool TabTo(QWidget* window, QWidget* target) {
    QList<QWidget*> passed;
    while (window->focusWidget() != target) {
        QWidget* now = window->focusWidget();
        if (passed.contains(now)) return false;
        passed << now;
        QTest::keyClick(now ? now : window, Qt::Key_Tab);
    }
    return true;
}

class FormsTest : public testing::Test {
protected:
    // Rows the file holds before the windows are created; the file is open for writing here.
    virtual void Fill(jet::Database& db) { (void)db; }
    // Whether SetUp creates the windows; a test that wants to change the file first says no,
    // then calls CreateForms().
    virtual bool CreateFormsInSetUp() const { return true; }
    // Makes the new file the windows open; by default the application's tables, as plain
    // `sinov-db create` makes them.
    virtual void MakeDatabase(const std::filesystem::path& file) {
        jet::Database::create(file, sinov::applicationTables());
    }
    // Whether the windows work on a server (see above).
    virtual bool OnServer() const { return qEnvironmentVariableIsSet("SINOV_FORMS_ON_SERVER"); }
    // Whether the fixture's cases are the file's own (start-up over a missing file, a narrower
    // file, settings of file mode): skipped when the windows work on a server. A single case of
    // the file's own says so itself: `if (OnServer()) GTEST_SKIP() << "a file's case";`.
    virtual bool FileOnly() const { return false; }
    // The server's connection string, as the setting names it (superuser); on a server only.
    std::string ServerConninfo() const { return server_->conninfo(); }

    void SetUp() override {
        previousDir_ = std::filesystem::current_path();
        if (FileOnly() && OnServer()) GTEST_SKIP() << "a file's case";
        MakeDatabase(DatabasePath());
        {
            auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadWriteShared);
            Fill(*db);
        }
        if (OnServer()) {
            REQUIRE_PG_CLUSTER();
            UseServer();
        }
        std::filesystem::current_path(dir_.path());
        dialogs_.emplace(boxes_);
        if (CreateFormsInSetUp()) CreateForms();
    }

    void TearDown() override {
        // A queued call still waiting (a step meant for a modal showing that never came) would
        // run after the test's locals are gone: drop it. Deliver the rest now, since
        // destroying widgets with events still queued costs a scan of the queue each.
        QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents();
        Application().DestroyForms();
        fmx::SetMainForm(nullptr);
        dialogs_.reset();
        std::filesystem::current_path(previousDir_);
        if (server_) {
            if (previousConfigHome_)
                qputenv("XDG_CONFIG_HOME", *previousConfigHome_);
            else
                qunsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(boxes_.messages, QStringList{}) << "message boxes no test checked";
        EXPECT_EQ(boxes_.errors, QStringList{}) << "error boxes no test checked";
    }

    // Registers the six windows and creates them, as the program's start-up does; an error of
    // a window's creation leaves here.
    void CreateForms() {
        RegisterForms(Application());
        Application().RealCreateForms();
    }

    // Destroys the windows and creates them afresh over the file as it is now, as a new run
    // of the program would.
    void RecreateForms() {
        Application().DestroyForms();
        fmx::SetMainForm(nullptr);
        CreateForms();
    }

    // The scratch folder (the working directory during the test) and the file in it.
    const std::filesystem::path& Dir() const { return dir_.path(); }
    std::filesystem::path DatabasePath() const { return dir_.path() / "database.mdb"; }

    // What the boxes would have shown, in order.
    fmx::DialogRecorder& Boxes() { return boxes_; }

    // Adds rows to the file through the engine (the windows see them at their next query).
    void Insert(const std::u16string& table,
                const std::vector<std::vector<jet::Value>>& rows) const {
        if (server_) return server_->insert(table, rows);
        auto db = jet::Database::open(DatabasePath(), jet::OpenMode::ReadWriteShared);
        forms_testing::Insert(*db, table, rows);
    }
    // The same inside Fill(), where the file is already open.
    static void Insert(jet::Database& db, const std::u16string& table,
                       const std::vector<std::vector<jet::Value>>& rows) {
        forms_testing::Insert(db, table, rows);
    }

    // Every row of the table as the file holds it, read by the engine alone; each value as
    // text ("NULL" for none, numbers in decimal).
    std::vector<QStringList> Rows(const std::u16string& table) const {
        if (server_) return server_->rows(table);
        return testing_support::tableText(DatabasePath(), table);
    }

private:
    void UseServer() {
        server_.emplace();
        server_->copyFrom(DatabasePath());
        const std::filesystem::path home = dir_.path() / "settings";
        std::filesystem::create_directories(home / "sinov");
        {
            QSettings settings(QString::fromStdString((home / "sinov" / "sinov.conf").string()),
                               QSettings::IniFormat);
            settings.setValue(data::kServerKey, QString::fromStdString(server_->conninfo()));
        }
        if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
            previousConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.string()));
    }

    std::optional<testing_support::ServerDatabase> server_;
    std::optional<QByteArray> previousConfigHome_;
    testing_support::TempDir dir_;
    std::filesystem::path previousDir_;
    fmx::DialogRecorder boxes_;
    std::optional<fmx::ScopedDialogs> dialogs_;
};

class DemoFormsTest : public FormsTest {
protected:
    void Fill(jet::Database& db) override { sinov::addDemoContent(db); }
};

}  // namespace forms_testing
