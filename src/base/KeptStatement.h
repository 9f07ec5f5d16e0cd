#pragma once
#include "Sql.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

// A select prepared once and run again and again on the program's connection, each run
// with its parameters bound afresh and in a read-only transaction of its own (or in the
// running SnapshotRead), so it sees what other workstations committed up to its start.
// The Qt driver keeps a prepared select inside the transaction of its first run, which
// would freeze what a re-run sees; this talks to the client library directly. A statement
// of a connection that was opened again since (ConnectionWatch) is prepared anew on it.
// Values come out as the Qt driver gives them (the same types, nulls typed).
class KeptStatement
{
public:
    KeptStatement(const QSqlDatabase &db, const QString &sql, const QString &place);
    ~KeptStatement();
    KeptStatement(const KeptStatement &) = delete;
    KeptStatement &operator=(const KeptStatement &) = delete;

    QString sql() const { return m_sql; }
    QString connectionName() const { return m_db.connectionName(); }
    // Where a failure is said to have happened: the read that runs the statement now.
    void setPlace(const QString &place) { m_place = place; }
    // Runs with the parameters bound, hands each row to `row` and releases the cursor and
    // its transaction. `columns` is called first with the field names (upper case).
    // Answers false, having run nothing, for a statement kept statements do not run (one
    // with a blob parameter: run it through Sql). Throws DbError (also for a row the
    // server refuses).
    bool run(const QVariantMap &params, const std::function<void(const QStringList &)> &columns,
             const std::function<void(const QVariantList &)> &row);
    // How many times the statement was prepared (a test sees the reuse).
    int preparations() const;

    struct Handles;

private:
    void prepare(quintptr dbHandle, quintptr transaction);
    void drop();
    DbError error(const QString &what) const;

    QSqlDatabase m_db;
    QString m_sql;
    QString m_place;
    ParsedStatement m_parsed;
    std::unique_ptr<Handles> m_h;
};

// Several reads of a step that must see one state of the database (a table's details, the
// running game's bets and the next game's start): every KeptStatement run on the
// connection meanwhile runs in this one read-only snapshot. Inside a write transaction of
// the program the reads join that instead, and this does nothing. Left without commit()
// it is rolled back (which for reads is the same).
class SnapshotRead
{
public:
    explicit SnapshotRead(const QSqlDatabase &db);
    ~SnapshotRead();
    SnapshotRead(const SnapshotRead &) = delete;
    SnapshotRead &operator=(const SnapshotRead &) = delete;
    void commit();
    // The client library's handle of the snapshot running on the connection (0: none).
    static quintptr running(const QSqlDatabase &db);

private:
    void end(bool commit);
    QSqlDatabase m_db;
    quintptr m_transaction = 0;
    bool m_joined = false;
};
