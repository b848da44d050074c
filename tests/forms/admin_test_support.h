// Helpers of the administration window's tests: the file's tables, typing as a user, a second
// connection (and, from admin_settings_support.h, the settings and sinov-admin).
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/connection.h"
#include "data/password.h"
#include "data/query.h"
#include "support/admin_settings_support.h"
#include "support/fixtures.h"

// Readable failures; internal linkage so that no other test file's printer can clash.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace admin_testing {

// Runs `step` when the event loop next runs: inside the modal showing the caller starts next.
inline void Soon(std::function<void()> step) {
    QTimer::singleShot(0, qApp, std::move(step));
}

// The four tables as the file holds them, in file order.
struct Tables {
    std::vector<QStringList> tema, mytable, users, records;
    bool operator==(const Tables&) const = default;
    // Every table but Tema.
    auto Others() const { return std::tie(mytable, users, records); }
};

inline QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// One row per value.
inline std::vector<QStringList> AsRows(const QStringList& values) {
    std::vector<QStringList> rows;
    for (const QString& v : values) rows.push_back({v});
    return rows;
}

inline QStringList ColumnOf(const std::vector<QStringList>& rows, int column) {
    QStringList values;
    for (const QStringList& r : rows) values << r[column];
    return values;
}

template <class T>
T Sorted(T values) {
    std::sort(values.begin(), values.end());
    return values;
}

// As the user types: the whole text replaced (emptied for ""), then Enter, which commits it.
inline void Type(QLineEdit* box, const QString& text) {
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// A second connection to the same file, as another program would have.
struct AnotherConnection {
    explicit AnotherConnection(const TADOConnection& like) {
        connection.setConnectionString(like.ConnectionString());
        connection.setServer(like.Server());
        connection.setLoginPrompt(false);
        connection.setConnected(true);
        query.setConnection(&connection);
    }
    TADOConnection connection;
    TADOQuery query;
};

// The table as mdb-export (mdbtools) reads the file, as CSV; nothing when it is not installed.
inline std::optional<QString> MdbExport(const std::filesystem::path& file, const QString& table) {
    QProcess p;
    p.start(QStringLiteral("mdb-export"), {QString::fromStdString(file.string()), table});
    if (!p.waitForStarted(-1)) return std::nullopt;
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace admin_testing
