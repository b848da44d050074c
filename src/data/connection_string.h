// An OLE DB connection string: name=value properties joined by ";", names matched without
// regard to case, a value that holds ";" or starts with a quote written in double quotes
// (a quote inside doubled), an empty value written as "". Kept in its stored order, so
// what is parsed is written back the same way.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace data {

class ConnectionString {
public:
    ConnectionString() = default;
    // Throws data::Error on text that is not name=value pairs (the message quotes the piece
    // in error, never a password value).
    static ConnectionString parse(const QString& text);

    QString toString() const;

    std::optional<QString> value(const QString& name) const;
    // Replaces the property's value in place, or adds it at the end.
    void set(const QString& name, const QString& value);
    const std::vector<std::pair<QString, QString>>& properties() const { return props_; }

private:
    std::vector<std::pair<QString, QString>> props_;
};

}  // namespace data
