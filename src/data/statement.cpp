/*
 * Turns the text of a SELECT into a Statement in two stages. Building a Parser splits the whole
 * text into tokens, and statement() then walks them once from left to right, deciding each step by
 * the token at `at_`. Both stages report trouble through error(), which throws StatementError, so
 * a caller gets either a complete Statement or an exception. parameterNames() needs only the first
 * stage and never checks the grammar.
 */
#include "data/statement.h"

#include "data/error.h"

namespace data {

namespace {

// Keywords have no kind of their own: they arrive as Name, and the parser tells them apart by the
// place where they stand. End closes the list.
enum class Tok { Name, Star, Comma, Dot, Equals, Semicolon, Param, End };

struct Token {
    Tok kind;
    QString text;
    qsizetype pos;  // 0-based offset in the statement
};

// Words that are SQL in Jet; as a name they would mean a statement we do not run.
const char* const kReserved[] = {
    "SELECT",     "FROM",      "WHERE", "INNER",  "JOIN",   "ON",       "AND",         "OR",
    "NOT",        "ORDER",     "BY",    "GROUP",  "HAVING", "DISTINCT", "DISTINCTROW", "TOP",
    "AS",         "LEFT",      "RIGHT", "OUTER",  "UNION",  "INSERT",   "UPDATE",      "DELETE",
    "INTO",       "VALUES",    "SET",   "LIKE",   "IN",     "IS",       "NULL",        "BETWEEN",
    "PARAMETERS", "TRANSFORM", "PIVOT", "CREATE", "DROP",   "ALTER",
};

// name() uses this to refuse keywords as table or column names, and fail() to word its message.
// Parameter names are not checked, so ":order" is accepted.
bool isReserved(const QString& word) {
    for (const char* r : kReserved)
        if (word.compare(QLatin1StringView(r), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNamePart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Keeps a reference to the text, not a copy, so the text must outlive the parser. `at_` moves
// forward and is never reset, so statement() can be called once per parser.
class Parser {
public:
    explicit Parser(const QString& text) : text_(text) { tokenize(); }

    const std::vector<Token>& tokens() const { return tokens_; }

    Statement statement() {
        Statement st;
        st.text = text_;
        keyword("SELECT");
        // For `*` the column list stays empty, which is how a Statement records SELECT *. The
        // other branch adds at least one column, so the two cannot be confused.
        if (peek().kind == Tok::Star) {
            ++at_;
        } else {
            st.columns.push_back(columnRef("a column name or *"));
            while (peek().kind == Tok::Comma) {
                ++at_;
                st.columns.push_back(columnRef("a column name after \",\""));
            }
        }
        keyword("FROM");
        st.table = name("a table name after FROM");
        // The clauses are tested in one fixed order, INNER JOIN before WHERE, and each at most
        // once. A second join or a join after WHERE is left over and fails at the check for End.
        if (isKeyword(peek(), "INNER")) {
            ++at_;
            keyword("JOIN");
            JoinClause join;
            join.table = name("a table name after INNER JOIN");
            keyword("ON");
            join.left = columnRef("a column after ON");
            expect(Tok::Equals, "\"=\" between the two columns of ON");
            join.right = columnRef("a column after \"=\"");
            st.join = join;
        }
        if (isKeyword(peek(), "WHERE")) {
            ++at_;
            WhereClause where;
            where.column = columnRef("a column after WHERE");
            expect(Tok::Equals, "\"=\" after the column of WHERE");
            const Token& p = peek();
            if (p.kind != Tok::Param) fail(p, "a parameter such as :name after \"=\"");
            where.parameter = p.text;
            ++at_;
            st.where = where;
        }
        if (peek().kind == Tok::Semicolon) ++at_;
        // Whatever the clauses above did not take is refused here. "SELECT a FROM t ORDER BY a"
        // stops with ORDER at character 17, and the message adds that ORDER is not supported.
        if (peek().kind != Tok::End) fail(peek(), "the end of the statement");
        return st;
    }

    [[noreturn]] void error(const QString& what) const {
        throw StatementError(
            QStringLiteral("statement not understood: \"%1\": %2").arg(text_, what).toStdString());
    }

private:
    // Runs from the constructor, so a character outside the statement language throws before a
    // Parser exists. Each branch either moves `i` forward or throws, which is what ends the loop.
    void tokenize() {
        qsizetype i = 0;
        const qsizetype n = text_.size();
        while (i < n) {
            QChar c = text_[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            qsizetype start = i;
            // Captures `i` by reference and moves it past the one character it stores.
            auto single = [&](Tok kind) {
                tokens_.push_back({kind, QString(c), start});
                ++i;
            };
            if (isNameStart(c)) {
                while (i < n && isNamePart(text_[i])) ++i;
                // Digits may follow the first character but not begin a name: "t1" is one Name,
                // while "1t" is refused below as a written value.
                tokens_.push_back({Tok::Name, text_.mid(start, i - start), start});
            } else if (c == u':') {
                ++i;
                if (i >= n || !isNameStart(text_[i]))
                    error(
                        QStringLiteral("\":\" at character %1 is not followed by a parameter name")
                            .arg(start + 1));
                while (i < n && isNamePart(text_[i])) ++i;
                // The text leaves out the colon but the position keeps it. For ":id" at offset 0,
                // `i` ends at 3 and mid(1, 2) gives "id".
                tokens_.push_back({Tok::Param, text_.mid(start + 1, i - start - 1), start});
            } else if (c == u'*') {
                single(Tok::Star);
            } else if (c == u',') {
                single(Tok::Comma);
            } else if (c == u'.') {
                single(Tok::Dot);
            } else if (c == u'=') {
                single(Tok::Equals);
            } else if (c == u';') {
                single(Tok::Semicolon);
            } else if (c == u'\'' || c == u'"' || c == u'#' || c.isDigit()) {
                error(QStringLiteral("a value written into the statement at character %1; "
                                     "values are passed as parameters (:name)")
                          .arg(start + 1));
            } else {
                error(QStringLiteral("\"%1\" at character %2 is not part of the statements this "
                                     "program runs")
                          .arg(c)
                          .arg(start + 1));
            }
        }
        // The End token lets peek() work without a bounds check: `at_` advances only past a token
        // that matched some other kind, so it never leaves the list.
        tokens_.push_back({Tok::End, QString(), n});
    }

    const Token& peek() const { return tokens_[at_]; }

    static bool isKeyword(const Token& t, const char* word) {
        return t.kind == Tok::Name &&
               t.text.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0;
    }

    // Builds the message from what was expected and what stands there, with the position counted
    // from 1. A reserved word gets an extra clause, because it usually means real SQL that is
    // outside this grammar rather than a misspelling.
    [[noreturn]] void fail(const Token& t, const QString& expected) const {
        QString found = t.kind == Tok::End     ? QStringLiteral("the end of the text")
                        : t.kind == Tok::Param ? QStringLiteral("\":%1\"").arg(t.text)
                                               : QStringLiteral("\"%1\"").arg(t.text);
        QString where =
            t.kind == Tok::End ? QString() : QStringLiteral(" at character %1").arg(t.pos + 1);
        if (t.kind == Tok::Name && isReserved(t.text))
            error(QStringLiteral("expected %1, found %2%3; %4 is not supported")
                      .arg(expected, found, where, t.text.toUpper()));
        error(QStringLiteral("expected %1, found %2%3").arg(expected, found, where));
    }

    void keyword(const char* word) {
        if (!isKeyword(peek(), word)) fail(peek(), QString::fromLatin1(word));
        ++at_;
    }

    void expect(Tok kind, const char* what) {
        if (peek().kind != kind) fail(peek(), QString::fromUtf8(what));
        ++at_;
    }

    // The returned text is copied from the token. Reserved words are refused, so in "SELECT FROM
    // t" the word FROM is not taken for a column.
    QString name(const char* what) {
        const Token& t = peek();
        if (t.kind != Tok::Name || isReserved(t.text)) fail(t, QString::fromUtf8(what));
        ++at_;
        return t.text;
    }

    // Whether the first name is a table is known only once a dot follows. For "Orders.Id" the
    // column is first "Orders", then that moves to the table and the column becomes "Id". Spaces
    // around the dot make no difference, as they yield no tokens.
    ColumnRef columnRef(const char* what) {
        ColumnRef ref;
        ref.column = name(what);
        if (peek().kind == Tok::Dot) {
            ++at_;
            ref.table = ref.column;
            ref.column = name("a column name after \".\"");
        }
        return ref;
    }

    const QString& text_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
};

}  // namespace

Statement parseStatement(const QString& text) {
    return Parser(text).statement();
}

// Since the grammar is not checked, names are found even in text that parseStatement() would
// refuse. Names that differ only in case count as one, and the first spelling is kept. A failure
// comes from the constructor, before anything is added, so the list is then empty, never partial.
QStringList parameterNames(const QString& text) {
    QStringList out;
    try {
        Parser parser(text);
        for (const Token& t : parser.tokens())
            if (t.kind == Tok::Param && !out.contains(t.text, Qt::CaseInsensitive)) out << t.text;
    } catch (const StatementError&) {
        // Open reports what is wrong with the text.
    }
    return out;
}

}  // namespace data
