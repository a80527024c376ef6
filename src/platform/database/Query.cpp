#include "platform/database/Query.h"

#include "platform/database/EngineInternal.h"
#include "platform/database/PreparedStatement.h"
#include "platform/database/SqlErrors.h"
#include "platform/database/SqlValue.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <libpq-fe.h>
#include <optional>
#include <poll.h>
#include <sqlite3.h>
#include <utility>

// The unfinished statement of a long result, positioned after the rows read; finished (and kept for its
// next run) when the cursor goes.
struct TQuery::Cursor {
    engine::PreparedStatement prepared;
};

// While a read runs, SQLite calls back every few thousand steps of its program; the query's interrupt
// check is asked from there at most every few milliseconds, and its "true" makes SQLite stop the
// statement with SQLITE_INTERRUPT.
class TQuery::InterruptWatch {
public:
    InterruptWatch(TQuery& query, const QSqlDatabase& db) : query_(query) {
        if (!query.interruptCheck_ || !engine::isSqlite(query.store()))
            return;
        const QVariant handle = db.driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return;
        handle_ = *static_cast<sqlite3* const*>(handle.constData());
        if (!handle_)
            return;
        clock_.start();
        sqlite3_progress_handler(handle_, kStepsBetweenCalls, &InterruptWatch::onProgress, this);
    }
    ~InterruptWatch() {
        if (handle_)
            sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool interrupted() const { return interrupted_; }

private:
    static constexpr int kStepsBetweenCalls = 2000;
    static constexpr int kCheckEveryMs = 5;

    static int onProgress(void* self) { return static_cast<InterruptWatch*>(self)->progress(); }

    int progress() {
        if (interrupted_)
            return 1;
        // The check may itself read the database (same connection): those reads are not checked again.
        if (inCheck_ || clock_.elapsed() < kCheckEveryMs)
            return 0;
        inCheck_ = true;
        try {
            interrupted_ = query_.interruptCheck_();
        } catch (...) {
            interrupted_ = true; // nothing may unwind through SQLite
        }
        inCheck_ = false;
        clock_.restart();
        return interrupted_ ? 1 : 0;
    }

    TQuery& query_;
    sqlite3* handle_ = nullptr;
    QElapsedTimer clock_;
    bool interrupted_ = false;
    bool inCheck_ = false;
};

namespace {

// The statement as the clerk's error message shows it: each "?" outside quotes replaced by the literal
// of its value.
QString withValues(const QString& statement, const QVariantList& values) {
    if (values.isEmpty())
        return statement;
    QString shown;
    qsizetype next = 0;
    bool quoted = false;
    for (QChar c : statement) {
        if (c == u'\'')
            quoted = !quoted;
        if (c != u'?' || quoted || next >= values.size()) {
            shown += c;
            continue;
        }
        const QVariant& value = values[next++];
        if (value.isNull())
            shown += QStringLiteral("NULL");
        else if (value.typeId() == QMetaType::QString)
            shown += u'\'' + sql::sqlText(value.toString()) + u'\'';
        else
            shown += value.toString();
    }
    return shown;
}

} // namespace

TQuery::TQuery(const QString& name, Store store, const QString& designStatement, QObject* parent)
    : TDataSet(name, store, parent) {
    if (!designStatement.isEmpty())
        SQL.Add(designStatement);
}

TQuery::~TQuery() {
    try {
        closeServerCursor(true);
    } catch (...) {
        // The connection went first: its cursors went with it.
    }
}

namespace {

// A name for each server cursor of the run.
QString newCursorName() {
    static quint64 next = 0;
    return QStringLiteral("mtimport_rows_%1").arg(++next);
}

QString withoutTrailingSemicolons(QString statement) {
    statement = statement.trimmed();
    while (statement.endsWith(u';'))
        statement = statement.chopped(1).trimmed();
    return statement;
}

} // namespace

namespace {

PGconn* serverHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    // Qt's driver gives its connection under libpq's struct name.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// The clerk's check asked every few milliseconds while the server works on a statement; a "true" cancels
// it. False when the statement failed (error and SQLSTATE set); raises QueryInterrupted when cancelled.
bool runCancellable(PGconn* conn, const QString& statement, const std::function<bool()>& check,
                    QString& error, QString& state, bool& ranWhole) {
    ranWhole = false;
    if (!PQsendQuery(conn, statement.toUtf8().constData())) {
        error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return false;
    }
    bool cancelled = false;
    while (PQconsumeInput(conn) && PQisBusy(conn)) {
        pollfd socket{PQsocket(conn), POLLIN, 0};
        ::poll(&socket, 1, 5);
        if (cancelled)
            continue;
        bool stop = false;
        try {
            stop = check();
        } catch (...) {
            stop = true;
        }
        if (stop) {
            if (PGcancel* cancel = PQgetCancel(conn)) {
                char why[256];
                PQcancel(cancel, why, sizeof why);
                PQfreeCancel(cancel);
            }
            cancelled = true;
        }
    }
    bool ok = true;
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) == PGRES_FATAL_ERROR && ok) {
            ok = false;
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        }
        PQclear(result);
    }
    if (ok && error.isEmpty() && PQstatus(conn) != CONNECTION_OK) {
        ok = false;
        error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    }
    ranWhole = ok;
    if (cancelled)
        throw QueryInterrupted();
    return ok;
}

} // namespace

// A long result on a server is read through a cursor that outlives the transaction (WITH HOLD): the
// server keeps the result as it was when opened, and every page is the next rows of that one result,
// whatever plan the server chose, and no lock is held meanwhile. Every page is read whole at once, so
// another statement on the connection between two pages loses nothing.
void TQuery::openServerCursor(const QString& statement) {
    const QSqlDatabase db = engine::connection(store());
    const QString name = newCursorName();
    QSqlQuery q(db);
    // The statement on a line of its own, so that a closing comment can't swallow what follows.
    const QString declare = QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR\n%2\n")
                                .arg(name, withoutTrailingSemicolons(statement));
    // The result is made when the cursor is declared: that is the long part of a search, and the one the
    // clerk's next key may cancel (SQLite's progress handler does the same there).
    PGconn* conn = interruptCheck_ ? serverHandle(db) : nullptr;
    if (conn && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        QString error, state;
        bool declared = false;
        try {
            reading_ = true;
            const auto done = qScopeGuard([this] { reading_ = false; });
            if (!runCancellable(conn, declare, interruptCheck_, error, state, declared))
                throw EngineError(error, statement,
                                  state == QLatin1String("55P03") || state == QLatin1String("40P01")
                                      ? ErrorKind::DatabaseBusy
                                  : state == QLatin1String("42P01") || state == QLatin1String("42703")
                                      ? ErrorKind::TableMissing
                                      : ErrorKind::General);
        } catch (const QueryInterrupted&) {
            // Declared before the cancel arrived: it goes too.
            if (declared) {
                serverCursor_ = name;
                closeServerCursor(false);
            }
            throw;
        }
    } else if (!q.exec(declare)) {
        throw engineError(db, q.lastError(), statement);
    }
    serverCursor_ = name;
    if (!q.exec(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(kPageRows + 1).arg(name))) {
        const QSqlError error = q.lastError();
        closeServerCursor(false);
        throw engineError(db, error, statement);
    }
    const QSqlRecord record = q.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    statement_ = statement;
    values_.clear();
    setFieldNames(names);
    setActive(true);
    try {
        takeServerRows(q, kPageRows + 1);
    } catch (...) {
        Close();
        throw;
    }
    First();
    emit rowsReset();
}

int TQuery::takeServerRows(QSqlQuery& q, int asked) {
    const int columns = FieldCount();
    int read = 0;
    while (q.next()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = q.value(i);
        rows_.push_back(std::move(row));
        ++read;
    }
    if (q.lastError().isValid())
        throw engineError(engine::connection(store()), q.lastError(), statement_);
    if (asked < 0 || read < asked) {
        allFetched_ = true;
        closeServerCursor(false);
    }
    return read;
}

int TQuery::fetchServerRows(int count) {
    const QSqlDatabase db = engine::connection(store());
    QSqlQuery q(db);
    const int asked = count < 0 ? -1 : count + 1;
    const QString fetch = asked < 0
                              ? QStringLiteral("FETCH FORWARD ALL FROM %1").arg(serverCursor_)
                              : QStringLiteral("FETCH FORWARD %1 FROM %2").arg(asked).arg(serverCursor_);
    if (!q.exec(fetch))
        throw engineError(db, q.lastError(), statement_);
    return takeServerRows(q, asked);
}

void TQuery::closeServerCursor(bool mayBeGone) {
    if (serverCursor_.isEmpty())
        return;
    const QString name = std::exchange(serverCursor_, QString());
    if (!Engine::isOpen())
        return;
    const QSqlDatabase db = engine::connection(store());
    QSqlQuery q(db);
    // A cursor declared inside a transaction that was rolled back is gone; closing it then would fail
    // (and spoil a transaction under way).
    if (mayBeGone) {
        if (!q.exec(QStringLiteral("SELECT 1 FROM pg_cursors WHERE name = '%1'").arg(name)) || !q.next())
            return;
        q.finish();
    }
    q.exec(QStringLiteral("CLOSE %1").arg(name));
}

void TQuery::runStatement(bool select) {
    Close();
    const QString statement = SQL.Text();
    const QVariantList values = bound_.statement == statement ? bound_.values : QVariantList();
    const bool server = !engine::isSqlite(store());
    // A look-up with values bound (a key's few rows) is read whole at once; other results page.
    if (server && select && values.isEmpty()) {
        openServerCursor(statement);
        return;
    }
    // Look-ups repeat their texts (the same goods, the same unit): a text is prepared once.
    engine::PreparedStatement prepared(store(), statement, withValues(statement, values));
    const QSqlDatabase& db = prepared.database();
    QSqlQuery& q = prepared.query();
    {
        reading_ = true;
        const auto done = qScopeGuard([this] { reading_ = false; });
        InterruptWatch watch(*this, db);
        const bool ran = prepared.exec(values);
        if (watch.interrupted())
            throw QueryInterrupted();
        if (!ran)
            throw engineError(db, q.lastError(), withValues(statement, values));
    }
    if (!select)
        return;
    if (!q.isSelect())
        throw EngineError(QStringLiteral("%1: запрос не возвращает строк").arg(Name()),
                          withValues(statement, values));
    const QSqlRecord record = q.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    cursor_ = std::make_unique<Cursor>(Cursor{std::move(prepared)});
    statement_ = statement;
    values_ = values;
    setFieldNames(names);
    setActive(true);
    try {
        // On a server a result is read whole before any other statement can run on the connection.
        readRows(server ? -1 : kPageRows);
    } catch (...) {
        Close();
        throw;
    }
    First();
    emit rowsReset();
}

int TQuery::readRows(int count) {
    if (allFetched_)
        return 0;
    reading_ = true;
    const auto done = qScopeGuard([this] { reading_ = false; });
    std::optional<InterruptWatch> watch;
    watch.emplace(*this, engine::connection(store()));
    try {
        return readRowsWatched(count);
    } catch (...) {
        if (!watch->interrupted())
            throw;
    }
    watch.reset();
    Close();
    throw QueryInterrupted();
}

int TQuery::readRowsWatched(int count) {
    if (!serverCursor_.isEmpty())
        return fetchServerRows(count);
    if (!cursor_) {
        // The statement was finished after an earlier action: run it again for the rows after those
        // read, wrapped so that its own order decides which rows those are (on lines of its own, so that
        // a closing comment can't swallow the wrapper).
        QString statement = statement_.trimmed();
        while (statement.endsWith(u';'))
            statement = statement.chopped(1).trimmed();
        const bool sqlite = engine::isSqlite(store());
        statement = QStringLiteral("SELECT * FROM (\n%1\n) AS mtimport_rest LIMIT %2 OFFSET %3")
                        .arg(statement, sqlite ? QStringLiteral("-1") : QStringLiteral("ALL"))
                        .arg(rows_.size());
        engine::PreparedStatement prepared(store(), statement, withValues(statement, values_));
        if (!prepared.exec(values_))
            throw engineError(prepared.database(), prepared.query().lastError(),
                              withValues(statement, values_));
        cursor_ = std::make_unique<Cursor>(Cursor{std::move(prepared)});
    }
    const int columns = FieldCount();
    int read = 0;
    // One row more than asked tells whether the result ends here, so a short result is finished now.
    QSqlQuery& query = cursor_->prepared.query();
    while (count < 0 || read <= count) {
        if (!query.next()) {
            const QSqlError error = query.lastError();
            if (error.isValid())
                throw engineError(cursor_->prepared.database(), error,
                                  withValues(cursor_->prepared.statement(), values_));
            allFetched_ = true;
            finishStatement();
            return read;
        }
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = query.value(i);
        rows_.push_back(std::move(row));
        ++read;
    }
    // More rows may follow: the statement stays for the rest of this action only.
    if (!finishQueued_) {
        finishQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                finishQueued_ = false;
                finishStatement();
            },
            Qt::QueuedConnection);
    }
    return read;
}

void TQuery::finishStatement() {
    cursor_.reset();
}

void TQuery::Open() {
    runStatement(true);
}

void TQuery::OpenStatement(const QString& statement) {
    OpenStatement(statement, {});
}

void TQuery::OpenStatement(const QString& statement, const QVariantList& values) {
    Close();
    SQL.Clear();
    SQL.Add(statement);
    bound_ = {statement, values};
    Open();
}

void TQuery::ExecStatement(const QString& statement) {
    Close();
    SQL.Clear();
    SQL.Add(statement);
    bound_ = {};
    ExecSQL();
}

void TQuery::ExecSQL() {
    runStatement(false);
}

void TQuery::Close() {
    const bool wasActive = Active();
    finishStatement();
    closeServerCursor(true);
    rows_.clear();
    statement_.clear();
    values_.clear();
    row_ = -1;
    allFetched_ = false;
    if (!wasActive)
        return;
    setActive(false);
    setFieldNames({});
    setPosition(false, true, true);
    emit rowsReset();
}

void TQuery::First() {
    if (!Active())
        return;
    if (!rows_.empty()) {
        row_ = 0;
        setPosition(true, false, true);
    } else {
        row_ = -1;
        setPosition(false, true, true);
    }
}

void TQuery::Next() {
    if (!Active() || Eof())
        return;
    if (row_ + 1 < int(rows_.size()) || readRows(kPageRows) > 0) {
        ++row_;
        setPosition(true, false, false);
    } else {
        // Past the end the current row stays the last one, as the framework does.
        setPosition(true, true, false);
    }
}

void TQuery::Last() {
    if (!Active() || IsEmpty())
        return;
    readRows(-1);
    row_ = int(rows_.size()) - 1;
    setPosition(true, true, false);
}

QVariant TQuery::currentValue(int field) const {
    if (!Active() || IsEmpty() || row_ < 0)
        return {};
    return rows_[row_].value(field);
}

int TQuery::knownRowCount() {
    return Active() ? int(rows_.size()) : 0;
}

void TQuery::fetchMoreRows() {
    if (canFetchMoreRows())
        readRows(kPageRows);
}

QVariant TQuery::valueAt(int row, int field) {
    if (!Active() || row < 0 || row >= int(rows_.size()))
        return {};
    return rows_[row].value(field);
}

void TQuery::moveToRow(int row) {
    if (!Active() || row < 0 || row >= int(rows_.size()))
        return;
    row_ = row;
    setPosition(true, false, row == 0);
}
