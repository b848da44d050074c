/*
 * Takes a statement from its text to a held result, and edited rows back to the database. A change
 * of SQL closes the query and rebuilds Parameters; Open parses the text, looks up the parameter's
 * value and has the connection's provider fetch all rows. Reads then come from that result at
 * current_, or from pending_ while a row is being added or changed. Writes gather in pending_ and
 * pendingSet_ until Post hands them to the provider and copies what was stored back into the
 * result.
 */
#include "data/query.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "data/connection.h"
#include "data/error.h"
#include "data/provider.h"
#include "data/values.h"

using data::ConflictError;
using data::ConversionError;

// --- TStrings ----------------------------------------------------------------------------

void TStrings::Clear() {
    lines_.clear();
    owner_.statementChanged();
}

void TStrings::Add(const QString& line) {
    lines_.append(line);
    // Parameters are rebuilt after each line, so all lines must be in place before the first
    // parameter value is set.
    owner_.statementChanged();
}

void TStrings::setText(const QString& text) {
    QString unified = text;
    // Otherwise the split would leave a carriage return at the end of each line of a Windows text.
    // An empty text still gives one empty line, so Count() is then 1.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines_ = unified.split(u'\n');
    owner_.statementChanged();
}

// --- TParameters -------------------------------------------------------------------------

TParameter* TParameters::FindParam(const QString& name) {
    // The pointer returned leads into items_, which the next change of SQL empties, so it must not
    // be kept.
    for (auto& p : items_)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

TParameter& TParameters::ParamByName(const QString& name) {
    if (TParameter* p = FindParam(name)) return *p;
    QStringList names;
    for (const auto& p : items_) names << u':' + p.Name;
    throw data::Error(
        QStringLiteral("no parameter named :%1; the statement has %2")
            .arg(name, names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")))
            .toStdString());
}

// --- TFieldValue -------------------------------------------------------------------------

QString TFieldValue::AsString() const {
    return data::textOf(query_.read(name_), name_);
}

qint64 TFieldValue::AsLargeInt() const {
    return data::wholeOf(query_.read(name_), name_);
}

qint32 TFieldValue::AsInteger() const {
    qint64 n = AsLargeInt();
    // Checked before narrowing: 2147483647 passes and 2147483648 throws, where the cast alone
    // would yield a different number.
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw ConversionError(
            QStringLiteral("field %1: the number does not fit in a 32-bit whole number")
                .arg(name_)
                .toStdString());
    return static_cast<qint32>(n);
}

QVariant TFieldValue::AsVariant() const {
    return data::variantOf(query_.read(name_));
}

QString TFieldValue::DisplayText() const {
    QString text;
    AppendDisplayText(text);
    return text;
}

void TFieldValue::AppendDisplayText(QString& out) const {
    // column() throws on a closed query, which is what lets heldText() use result_ unchecked.
    const std::size_t c = query_.column("FieldValues", name_);
    if (auto text = query_.heldText(c)) {
        data::appendString(out, *text);
        return;
    }
    // Reached for the other column types, for a row being added or changed, and for an empty
    // result, where read() throws.
    const jet::Value value = query_.read(c, name_);
    if (auto whole = std::get_if<std::int64_t>(&value)) {
        // The longest 64-bit number, -9223372036854775808, takes 20 characters, so to_chars cannot
        // run out of room.
        char digits[24];  // QString::number's digits, without a string of their own
        const char* end = std::to_chars(std::begin(digits), std::end(digits), *whole).ptr;
        out.append(QLatin1StringView(digits, end - digits));
        return;
    }
    // AsVariant()'s text; a null adds nothing.
    const QVariant variant = data::variantOf(value);
    if (variant.isValid()) out += variant.toString();
}

bool TFieldValue::IsNull() const {
    return jet::isNull(query_.read(name_));
}

TFieldValue& TFieldValue::operator=(const QVariant& value) {
    query_.write(name_, value);
    return *this;
}

// --- TADOQuery ---------------------------------------------------------------------------

TADOQuery::TADOQuery() = default;

TADOQuery::~TADOQuery() {
    if (connection_) connection_->detach(this);
}

void TADOQuery::setConnection(TADOConnection* connection) {
    // Post and Delete hand result_ to the provider of whichever connection is set, so a result
    // must not outlive the switch.
    Close();
    if (connection_) connection_->detach(this);
    connection_ = connection;
    if (connection_) connection_->attach(this);
}

void TADOQuery::statementChanged() {
    Close();
    Parameters.items_.clear();
    for (const QString& name : data::parameterNames(SQL.Text()))
        Parameters.items_.push_back({name, QVariant()});
}

void TADOQuery::setActive(bool on) {
    if (on)
        Open();
    else
        Close();
}

void TADOQuery::fail(const char* operation, const QString& why) const {
    throw data::Error(
        QStringLiteral("%1: %2").arg(QString::fromLatin1(operation), why).toStdString());
}

QString TADOQuery::describe() const {
    return QStringLiteral("the result of \"%1\"").arg(openedText_);
}

const data::Result& TADOQuery::open(const char* operation) const {
    // The reference returned survives Cancel(), which leaves result_ alone, but not Close().
    if (!result_) fail(operation, QStringLiteral("the query is closed; Open it first"));
    return *result_;
}

std::size_t TADOQuery::column(const char* operation, const QString& name) const {
    int c = open(operation).findColumn(name);
    // findColumn() answers -1 for an unknown name, so this check has to come before the cast to an
    // unsigned type.
    if (c < 0) fail(operation, QStringLiteral("there is no field %1 in %2").arg(name, describe()));
    return static_cast<std::size_t>(c);
}

void TADOQuery::requireWritable(const char* operation) const {
    open(operation);
    // A result of one table carries row identities, by which the provider finds the row to write;
    // their absence is taken to mean a join.
    if (!result_->hasRowIds())
        fail(
            operation,
            QStringLiteral("rows cannot be added, changed or deleted in %1, which joins two tables")
                .arg(describe()));
}

void TADOQuery::requireCurrent(const char* operation) const {
    // Only an empty result lacks a current row. Once Next has run past the end, current_ still
    // stands on the last row, so Edit and Delete act on that one even while Eof is true.
    if (open(operation).rowCount() == 0)
        fail(operation, QStringLiteral("there is no current row: %1 is empty").arg(describe()));
}

void TADOQuery::Close() {
    Cancel();
    result_.reset();
    openedText_.clear();
    current_ = 0;
    eof_ = true;
}

void TADOQuery::Open() {
    if (result_) return;
    if (!connection_) fail("Open", QStringLiteral("the query has no Connection"));
    QString text = SQL.Text();
    if (text.trimmed().isEmpty())
        fail("Open", QStringLiteral("the query has no statement (SQL is empty)"));
    data::Statement statement = data::parseStatement(text);
    QVariant parameter;
    if (statement.where) {
        TParameter* p = Parameters.FindParam(statement.where->parameter);
        // A parameter that was named but never given a value holds an invalid QVariant; it is
        // refused before the connection is opened.
        if (!p || !p->Value.isValid())
            fail("Open", QStringLiteral("parameter :%1 of \"%2\" has no value")
                             .arg(statement.where->parameter, text));
        parameter = p->Value;
    }
    connection_->Open();  // as ADO does for a query whose connection is closed
    // Kept in a local until the fetch has succeeded: if the provider throws, result_ is still null
    // and the query stays closed.
    std::unique_ptr<data::Result> result = connection_->provider().open(statement, parameter);
    openedText_ = text;
    result_ = std::move(result);
    current_ = 0;
    eof_ = result_->rowCount() == 0;
    state_ = State::Browse;
}

void TADOQuery::First() {
    const auto& r = open("First");
    Cancel();
    current_ = 0;
    eof_ = r.rowCount() == 0;
}

void TADOQuery::Next() {
    const auto& r = open("Next");
    Cancel();
    // With 3 rows current_ goes 0, 1, 2; one more call leaves it at 2 and sets eof_. Adding 1 on
    // the left, instead of subtracting it from an unsigned row count, keeps an empty result from
    // wrapping around.
    if (current_ + 1 < r.rowCount())
        ++current_;
    else
        eof_ = true;
}

bool TADOQuery::Eof() const {
    open("Eof");
    return eof_;
}

int TADOQuery::RecordCount() const {
    return static_cast<int>(open("RecordCount").rowCount());
}

int TADOQuery::FieldSize(const QString& name) const {
    return open("FieldSize").columns()[column("FieldSize", name)].length;
}

jet::Value TADOQuery::read(const QString& name) const {
    return read(column("FieldValues", name), name);
}

jet::Value TADOQuery::read(std::size_t c, const QString& name) const {
    // Also skips the check for an empty result below, so the first row of an empty table can be
    // read while it is being added.
    if (state_ != State::Browse) return pending_[c];
    if (result_->rowCount() == 0)
        throw ConversionError(QStringLiteral("field %1: %2 is empty, so there is no value to read")
                                  .arg(name, describe())
                                  .toStdString());
    return result_->value(current_, c);
}

std::optional<std::u16string_view> TADOQuery::heldText(std::size_t c) const {
    const jet::ColumnType type = result_->columns()[c].type;
    if (state_ != State::Browse || result_->rowCount() == 0 ||
        (type != jet::ColumnType::Text && type != jet::ColumnType::Memo))
        return std::nullopt;
    // The view points into the result's own buffer, so it is good only until a Post, Delete or
    // Close changes that.
    return result_->text(current_, c);
}

void TADOQuery::write(const QString& name, const QVariant& value) {
    std::size_t c = column("FieldValues", name);
    if (state_ == State::Browse)
        fail("FieldValues",
             QStringLiteral("cannot set field %1: call Append or Edit first").arg(name));
    const data::ResultColumn& col = result_->columns()[c];
    if (col.autoNumber)
        fail("FieldValues",
             QStringLiteral("cannot set field %1: it is an AutoNumber, which the database assigns")
                 .arg(col.name));
    // Converted at once, so a refused value is reported at the assignment and not by Post; the
    // column then keeps its earlier pending value and mark.
    pending_[c] = data::valueFor(value, col.type, col.name);
    pendingSet_[c] = true;
}

void TADOQuery::Append() {
    requireWritable("Append");
    Cancel();
    // One entry per result column in both vectors, so that write() and read() can index them by
    // column number.
    pending_.assign(result_->columns().size(), jet::Value());
    pendingSet_.assign(pending_.size(), false);
    state_ = State::Insert;
}

void TADOQuery::Edit() {
    requireWritable("Edit");
    requireCurrent("Edit");
    Cancel();
    // A copy of the held row, so columns not written read as before. The marks start out false,
    // and only those write() sets reach the provider as changes.
    pending_ = result_->row(current_);
    pendingSet_.assign(pending_.size(), false);
    state_ = State::Edit;
}

void TADOQuery::Cancel() {
    // Neither result_ nor current_ is touched: after a dropped Append the former row is current
    // again. This also runs without harm on a closed query.
    state_ = State::Browse;
    pending_.clear();
    pendingSet_.clear();
}

void TADOQuery::Post() {
    open("Post");
    if (state_ == State::Browse)
        fail("Post", QStringLiteral("no row is being added or changed; call Append or Edit first"));
    // A failed Post drops the row: it never reaches the file later by surprise.
    State state = state_;
    // Moved out before Cancel() clears the members. If the provider throws below, the query is
    // already back in Browse and its result is unchanged.
    std::vector<jet::Value> pending = std::move(pending_);
    std::vector<bool> set = std::move(pendingSet_);
    Cancel();

    data::Provider& provider = connection_->provider();
    if (state == State::Insert) {
        data::StoredRow stored = provider.insert(*result_, pending, set);
        // The row goes to the end and becomes current, whatever order or condition the statement
        // has.
        result_->appendRow(stored.values, stored.id);
        current_ = result_->rowCount() - 1;
        eof_ = false;
        return;
    }
    // An Edit without a write therefore never raises a conflict, while an Append without one still
    // goes to the provider.
    if (std::find(set.begin(), set.end(), true) == set.end()) return;  // nothing changed
    data::StoredRow stored = provider.update(*result_, current_, pending, set);
    // The next Edit or Delete of this row is checked against what the result holds, so both the
    // values and the identity must be the ones just stored.
    result_->setRow(current_, stored.values);
    result_->setRowId(current_, stored.id);
}

void TADOQuery::Delete() {
    requireWritable("Delete");
    requireCurrent("Delete");
    Cancel();
    // The provider goes first: if it throws, the result keeps the row and the cursor does not
    // move.
    connection_->provider().remove(*result_, current_);
    result_->removeRow(current_);
    std::size_t rows = result_->rowCount();
    // Deleting index 4 of 5 rows leaves 4, so current_ becomes 3; deleting index 1 leaves current_
    // at 1, which is now the following row.
    if (current_ >= rows) current_ = rows == 0 ? 0 : rows - 1;
    eof_ = rows == 0;
}

bool TADOQuery::Locate(const QString& keyField, const QVariant& keyValue, TLocateOptions options) {
    const auto& r = open("Locate");
    if (options.contains(loPartialKey))
        fail("Locate", QStringLiteral("loPartialKey is not supported"));
    std::size_t c = column("Locate", keyField);
    // From here on a pending row is gone, even if the search finds nothing; an unknown field name
    // throws earlier and leaves it pending.
    Cancel();
    const data::ResultColumn& col = r.columns()[c];
    jet::Value key = data::valueFor(keyValue, col.type, col.name);
    // Brings the key to the precision of a Single: 0.1 as a double and 0.1 as a float are
    // different numbers.
    if (col.type == jet::ColumnType::Single)
        if (auto d = std::get_if<double>(&key)) key = static_cast<float>(*d);
    bool exact = !options.contains(loCaseInsensitive);
    // Starts at the first row, not after the current one, so repeating the call finds the same row
    // again.
    for (std::size_t i = 0; i < r.rowCount(); ++i)
        if (data::valueMatches(r.value(i, c), key, exact)) {
            current_ = i;
            eof_ = false;
            return true;
        }
    return false;
}
