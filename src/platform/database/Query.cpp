#include "platform/database/Query.h"

#include "platform/database/EngineInternal.h"
#include "platform/database/SqlErrors.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>
#include <sqlite3.h>

// The unfinished statement of a long result, positioned after the rows read.
struct TQuery::Cursor {
    QSqlDatabase db;
    QString statement;
    QSqlQuery query;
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

TQuery::TQuery(const QString& name, Store store, const QString& designStatement, QObject* parent)
    : TDataSet(name, store, parent) {
    if (!designStatement.isEmpty())
        SQL.Add(designStatement);
}

TQuery::~TQuery() = default;

void TQuery::runStatement(bool select) {
    Close();
    const QString statement = SQL.Text();
    const QSqlDatabase db = engine::connection(store());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    {
        reading_ = true;
        const auto done = qScopeGuard([this] { reading_ = false; });
        InterruptWatch watch(*this, db);
        const bool ran = q.exec(statement);
        if (watch.interrupted())
            throw QueryInterrupted();
        if (!ran)
            throw engineError(db, q.lastError(), statement);
    }
    if (!select)
        return;
    if (!q.isSelect())
        throw EngineError(QStringLiteral("%1: запрос не возвращает строк").arg(Name()), statement);
    const QSqlRecord record = q.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    cursor_ = std::make_unique<Cursor>(Cursor{db, statement, std::move(q)});
    statement_ = statement;
    setFieldNames(names);
    setActive(true);
    try {
        readRows(kPageRows);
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
        const QSqlDatabase db = engine::connection(store());
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(statement))
            throw engineError(db, q.lastError(), statement);
        cursor_ = std::make_unique<Cursor>(Cursor{db, statement, std::move(q)});
    }
    const int columns = FieldCount();
    int read = 0;
    // One row more than asked tells whether the result ends here, so a short result is finished now.
    while (count < 0 || read <= count) {
        if (!cursor_->query.next()) {
            const QSqlError error = cursor_->query.lastError();
            if (error.isValid())
                throw engineError(cursor_->db, error, cursor_->statement);
            allFetched_ = true;
            finishStatement();
            return read;
        }
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = cursor_->query.value(i);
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
    Close();
    SQL.Clear();
    SQL.Add(statement);
    Open();
}

void TQuery::ExecStatement(const QString& statement) {
    Close();
    SQL.Clear();
    SQL.Add(statement);
    ExecSQL();
}

void TQuery::ExecSQL() {
    runStatement(false);
}

void TQuery::Close() {
    const bool wasActive = Active();
    finishStatement();
    rows_.clear();
    statement_.clear();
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
