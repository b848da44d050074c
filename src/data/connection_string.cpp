/*
 * Turns connection-string text into an ordered list of name and value pairs and back again.
 * Parsing walks the text once with a single index, one property per pass, and throws data::Error
 * at the first piece it cannot read. Writing adds quotes only where parsing needs them. Lookup and
 * replacement search the same list linearly, ignoring letter case.
 */
#include "data/connection_string.h"

#include "data/error.h"

namespace data {

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    int count = 0;
    // Always throws, so the code after each call can rely on the check having passed.
    auto fail = [&](const QString& why) {
        throw Error(QStringLiteral("connection string not understood: %1").arg(why).toStdString());
    };
    while (i < n) {
        qsizetype eq = text.indexOf(u'=', i);
        qsizetype semi = text.indexOf(u';', i);
        ++count;
        // The "=" must come before the next ";": in "Jet;Mode=Read" they stand at 8 and 3, so
        // "Jet" is refused instead of "Jet;Mode" becoming a name.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            bool blank = text.mid(i, semi < 0 ? -1 : semi - i).trimmed().isEmpty();
            if (blank && semi >= 0) {  // an empty piece, as after a trailing ";"
                i = semi + 1;
                continue;
            }
            // The piece itself is not quoted: it may be a mistyped password.
            fail(QStringLiteral("property %1 has no \"=\"").arg(count));
        }
        QString name = text.mid(i, eq - i).trimmed();
        if (name.isEmpty()) fail(QStringLiteral("a property without a name"));
        i = eq + 1;
        QString value;
        if (i < n && text[i] == u'"') {
            ++i;
            for (;;) {
                if (i >= n) fail(QStringLiteral("the value of %1 has no closing quote").arg(name));
                if (text[i] == u'"') {
                    // A doubled quote is one literal quote, so "a""b" in quotes gives a"b; a
                    // single one ends the value.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        value += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < n && text[i].isSpace()) ++i;
            if (i < n && text[i] != u';')
                fail(QStringLiteral("text after the quoted value of %1").arg(name));
        } else {
            qsizetype end = text.indexOf(u';', i);
            if (end < 0) end = n;
            value = text.mid(i, end - i);
            i = end;
        }
        // Tests for presence, not content: an earlier empty value also counts as given.
        if (out.value(name)) fail(QStringLiteral("%1 is given twice").arg(name));
        out.props_.emplace_back(name, value);
        if (i < n) ++i;  // the ";"
    }
    return out;
}

QString ConnectionString::toString() const {
    QString out;
    for (const auto& [name, value] : props_) {
        if (!out.isEmpty()) out += u';';
        out += name;
        out += u'=';
        // A quote further inside, as in a"b, needs no quoting because parsing treats only a
        // leading one specially.
        if (value.isEmpty() || value.contains(u';') || value.startsWith(u'"') ||
            value != value.trimmed()) {
            QString quoted = value;
            quoted.replace(u'"', QStringLiteral("\"\""));
            out += u'"' + quoted + u'"';
        } else {
            out += value;
        }
    }
    return out;
}

std::optional<QString> ConnectionString::value(const QString& name) const {
    for (const auto& [n, v] : props_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

// An existing property keeps its position and its stored spelling of the name.
void ConnectionString::set(const QString& name, const QString& value) {
    for (auto& [n, v] : props_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    props_.emplace_back(name, value);
}

}  // namespace data
