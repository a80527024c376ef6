#pragma once

#include "platform/database/DataSet.h"

#include <QElapsedTimer>

class QSqlQuery;
#include <functional>
#include <memory>
#include <vector>

// The statement of a query as lines of text, as the framework's string list holds it.
class TStrings {
public:
    void Clear() { lines_.clear(); }
    void Add(const QString& line) { lines_.append(line); }
    QString Text() const { return lines_.join(u'\n'); }
    int Count() const { return int(lines_.size()); }

private:
    QStringList lines_;
};

// A query dataset: SQL holds the statement; Open runs a SELECT, ExecSQL anything else. A short result
// is read to its end at Open. A long one is read as far as asked (a page for a grid, on as Next goes),
// and its statement is finished as soon as the program returns to its event loop, so no lock is held
// while the clerk looks at the rows; reading on later runs the statement again for the rows after
// those already read.
class TQuery : public TDataSet {
    Q_OBJECT
public:
    TQuery(const QString& name, Store store, const QString& designStatement = {}, QObject* parent = nullptr);
    ~TQuery() override;

    TStrings SQL;

    void Open() override;
    void ExecSQL();
    // The four steps every user of a query takes: close, clear the statement, add this one, then open
    // (a SELECT) or execute it.
    void OpenStatement(const QString& statement);
    void ExecStatement(const QString& statement);
    // The same with values bound to the statement's "?" placeholders, in order, instead of written into
    // its text: a look-up repeated for other values is then one prepared statement. It answers the rows
    // of the statement with each value written in as its literal (a text quoted, an integer bare).
    void OpenStatement(const QString& statement, const QVariantList& values);
    void Close() override;
    void First() override;
    void Next() override;
    void Last() override;

    int knownRowCount() override;
    // Not while a read is under way (a grid laying out during an interrupt check must not read nested).
    bool canFetchMoreRows() const override { return Active() && !allFetched_ && !reading_; }
    void fetchMoreRows() override;
    QVariant valueAt(int row, int field) override;
    int currentRowIndex() override { return IsEmpty() ? -1 : row_; }
    void moveToRow(int row) override;
    QVariant currentValue(int field) const override;

    // A long read (Open, reading on) asks this every few milliseconds while the engine works; when it
    // answers true the read stops, the query is closed and QueryInterrupted is raised. Lets a search that
    // a newer one replaces give way at once. On SQLite through its progress handler; on a server while
    // the server makes the result of a statement read page by page (the statement is cancelled there).
    // None by default.
    void setInterruptCheck(std::function<bool()> check) { interruptCheck_ = std::move(check); }

    // Rows read at Open and per page for a grid (one more, to know whether the result ends there).
    static constexpr int kPageRows = 256;
    // True while a statement of the query is unfinished (within one action of the clerk only).
    bool statementOpen() const { return cursor_ != nullptr; }

private:
    struct Cursor;
    class InterruptWatch;

    void runStatement(bool select);
    // Reads count more rows (all with count < 0) and one more if there is one; returns how many were read.
    int readRows(int count);
    int readRowsWatched(int count);
    void finishStatement();
    void openServerCursor(const QString& statement);
    // Rows of a server cursor's page (asked: how many were fetched, -1 for all); the cursor is closed
    // once a page comes back short.
    int takeServerRows(QSqlQuery& q, int asked);
    int fetchServerRows(int count);
    void closeServerCursor(bool mayBeGone);

    // The values bound to a statement given with them, as long as SQL holds that statement.
    struct Bound {
        QString statement;
        QVariantList values;
    } bound_;
    QString statement_;   // as opened, for reading on after the statement was finished
    QVariantList values_; // bound to it
    std::vector<QVector<QVariant>> rows_;
    std::unique_ptr<Cursor> cursor_;
    QString serverCursor_; // the server cursor the result is read through, while rows remain
    bool finishQueued_ = false;
    int row_ = -1;
    bool allFetched_ = false;
    std::function<bool()> interruptCheck_;
    bool reading_ = false;
};

// A read given up because the query's interrupt check asked for it.
class QueryInterrupted : public std::runtime_error {
public:
    QueryInterrupted() : std::runtime_error("query interrupted") {}
};
