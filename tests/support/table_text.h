// Every row of a table as the file holds it, read by the engine alone, each value as text:
// "NULL" for none, whole numbers in decimal, text as stored, "?" for any other type.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/database.h"

namespace testing_support {

inline std::vector<QStringList> tableText(const std::filesystem::path& file,
                                          const std::u16string& table) {
    auto db = jet::Database::open(file, jet::OpenMode::ReadOnly);
    auto def = db->table(table);
    std::vector<QStringList> out;
    jet::RowCursor cursor(*db, def);
    while (cursor.next()) {
        QStringList row;
        for (const auto& c : def->columns) {
            const jet::Value v = cursor.value(c);
            if (jet::isNull(v))
                row << QStringLiteral("NULL");
            else if (auto s = std::get_if<std::u16string>(&v))
                row << QString::fromStdU16String(*s);
            else if (auto n = std::get_if<std::int64_t>(&v))
                row << QString::number(*n);
            else if (auto b = std::get_if<bool>(&v))
                row << (*b ? QStringLiteral("true") : QStringLiteral("false"));
            else if (auto d = std::get_if<jet::DateTime>(&v))
                row << QString::fromStdString(jet::formatDateTime(*d));
            else
                row << QStringLiteral("?");
        }
        out.push_back(row);
    }
    return out;
}

}  // namespace testing_support
