// TADOQuery: the query component every form drives directly, as ADO's is used there: set
// SQL, set Parameters, Open, walk the rows with First / Next / Eof, read and write
// FieldValues, Append / Edit + Post, Locate, Delete, RecordCount, Close.
//
// The cursor is static, as ADO's client-side cursor is whatever CursorType says: Open reads
// the whole result and holds it, unchanged by anyone's later writes, until Close. Post and
// Delete write at once, each as one write of the connection's provider, and act on the row by
// its identity; a row another program changed or removed since Open is not overwritten
// (optimistic locking).
//
// Where ADO would quietly post a pending row on navigation, this query drops it instead: an
// unposted Append or Edit is discarded by First, Next, Locate, Append, Edit, Delete and
// Close, and by a Post that fails, so nothing reaches the file that was not posted.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "data/result.h"
#include "data/statement.h"

class TADOConnection;
class TADOQuery;

enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };

enum TLocateOption { loCaseInsensitive, loPartialKey };

class TLocateOptions {
public:
    TLocateOptions() = default;
    TLocateOptions(std::initializer_list<TLocateOption> options) {
        for (auto o : options) bits_ |= 1u << o;
    }
    bool contains(TLocateOption o) const { return bits_ & (1u << o); }

private:
    unsigned bits_ = 0;
};

// The statement text, line by line. Any change closes the query and replaces its
// parameters with those the new text names, without values.
class TStrings {
public:
    void Clear();
    void Add(const QString& line);
    QString Text() const { return lines_.join(u'\n'); }
    void setText(const QString& text);
    int Count() const { return static_cast<int>(lines_.size()); }
    QString operator[](int index) const { return lines_.at(index); }

private:
    friend class TADOQuery;
    explicit TStrings(TADOQuery& owner) : owner_(owner) {}
    TADOQuery& owner_;
    QStringList lines_;
};

struct TParameter {
    QString Name;    // as the statement writes it, without ":"
    QVariant Value;  // invalid until given; passed to the engine as is, never into the text
};

class TParameters {
public:
    // Names are matched without regard to case. Throws data::Error when there is none.
    TParameter& ParamByName(const QString& name);
    TParameter* FindParam(const QString& name);
    int Count() const { return static_cast<int>(items_.size()); }
    TParameter& operator[](int index) { return items_.at(static_cast<std::size_t>(index)); }

private:
    friend class TADOQuery;
    TParameters() = default;
    std::vector<TParameter> items_;
};

// One field of the current row, reached by name (letter case ignored).
class TFieldValue {
public:
    // Reading. Throws data::ConversionError naming the column for a null, for a value that is
    // not of the kind asked, and for any read from an empty result (see values.h).
    QString AsString() const;
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    QVariant AsVariant() const;  // a null is an invalid QVariant here, not an error
    // The field as a grid cell shows it: AsVariant()'s text, so text as held and a whole number
    // as its decimal digits, and an empty text for a null.
    QString DisplayText() const;
    // The same appended to `out`: held text is copied once, straight from the result, so a
    // grid filled into one buffer makes no string per cell.
    void AppendDisplayText(QString& out) const;
    bool IsNull() const;
    operator QString() const { return AsString(); }
    operator qint32() const { return AsInteger(); }

    // Writing, while a row is being added or changed: a text, a whole number, or an invalid
    // QVariant for no value.
    TFieldValue& operator=(const QVariant& value);
    TFieldValue& operator=(const TFieldValue& other) { return *this = other.AsVariant(); }
    TFieldValue(const TFieldValue&) = default;

private:
    friend class TFieldValues;
    TFieldValue(TADOQuery& query, QString name) : query_(query), name_(std::move(name)) {}
    TADOQuery& query_;
    QString name_;
};

class TFieldValues {
public:
    TFieldValue operator[](const QString& name) { return TFieldValue(owner_, name); }

private:
    friend class TADOQuery;
    explicit TFieldValues(TADOQuery& owner) : owner_(owner) {}
    TADOQuery& owner_;
};

class TADOQuery {
public:
    TADOQuery();
    ~TADOQuery();
    TADOQuery(const TADOQuery&) = delete;
    TADOQuery& operator=(const TADOQuery&) = delete;

    TStrings SQL{*this};
    TParameters Parameters;
    TFieldValues FieldValues{*this};

    TADOConnection* Connection() const { return connection_; }
    void setConnection(TADOConnection* connection);  // closes the query first
    // Kept for the forms' settings; every cursor here is static (see above).
    TCursorType CursorType() const { return cursorType_; }
    void setCursorType(TCursorType type) { cursorType_ = type; }
    // There is no Filter expression, so a filtered query hides no row.
    bool Filtered() const { return filtered_; }
    void setFiltered(bool on) { filtered_ = on; }
    bool Active() const { return result_ != nullptr; }
    void setActive(bool on);

    // Nothing happens when the query is closed (Close) or already open (Open). Open opens
    // the connection if needed; the current row is the first, or Eof is set at once.
    void Close();
    void Open();

    // These need an open query and raise data::Error otherwise.
    void First();
    void Next();
    bool Eof() const;
    int RecordCount() const;
    // The characters the named text field holds, as ADO's TField.Size; 0 for a memo or any
    // other kind of field.
    int FieldSize(const QString& name) const;

    // Starts a new row, every column without a value; Post adds it to the file and to the end
    // of the result, with the values the file holds (the AutoNumber the engine gave it).
    void Append();
    // Starts changing the current row.
    void Edit();
    void Post();
    // Drops the row being added or changed.
    void Cancel();
    // Makes current the first row whose column `keyField` equals `keyValue`, as text with
    // loCaseInsensitive (the Jet rule, text_rule.h) or exactly without it; false and no move
    // when there is none. loPartialKey is refused.
    bool Locate(const QString& keyField, const QVariant& keyValue, TLocateOptions options);
    // Deletes the current row from the file and from the result; the next row becomes
    // current, or the new last row when it was the last.
    void Delete();

private:
    friend class TStrings;
    friend class TFieldValue;
    friend class TADOConnection;
    enum class State { Browse, Insert, Edit };

    void statementChanged();
    const data::Result& open(const char* operation) const;
    std::size_t column(const char* operation, const QString& name) const;
    jet::Value read(const QString& name) const;
    jet::Value read(std::size_t column, const QString& name) const;
    // The held text of a Text or Memo field of the current row (empty for a null), when the
    // row is a held one and not one being added or changed.
    std::optional<std::u16string_view> heldText(std::size_t column) const;
    void write(const QString& name, const QVariant& value);
    void requireWritable(const char* operation) const;
    void requireCurrent(const char* operation) const;
    [[noreturn]] void fail(const char* operation, const QString& why) const;
    QString describe() const;

    TADOConnection* connection_ = nullptr;
    TCursorType cursorType_ = ctKeyset;
    bool filtered_ = false;
    std::unique_ptr<data::Result> result_;
    QString openedText_;
    std::size_t current_ = 0;
    bool eof_ = true;
    State state_ = State::Browse;
    std::vector<jet::Value> pending_;
    std::vector<bool> pendingSet_;
};
