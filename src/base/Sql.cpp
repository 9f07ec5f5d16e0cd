/*
 * Runs SQL statements on a Qt database connection and groups them into transactions that run again
 * when another writer clashes with them. Every one-off statement goes through run(): it reopens a
 * lost connection, turns named parameters into positional ones, prepares, binds and executes
 * forward-only, and reports any failure as a DbError that the connection watch also hears of.
 * exec, scalar and rows build on run() and normalize the values they read. SqlTransaction keeps
 * per-connection state that any thread may touch, each part under a mutex: whether a transaction
 * runs, the table reservation it holds and the work waiting for its commit. runWrite loops over
 * SqlTransaction, widening the reservation on ReservationNeeded and retrying clashes within
 * ClashBudget.
 */
#include "Sql.h"

#include "ConnectionWatch.h"
#include "DriverTransaction.h"
#include "Logging.h"
#include "RunningTransactions.h"
#include "WallTime.h"

#include <QElapsedTimer>
#include <QHash>
#include <atomic>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <utility>

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// Scans the text once and copies quoted text verbatim, so a colon inside '...' or "..." is no
// parameter. Example: "select :a, ':b', :a" becomes "select ?, ':b', ?" with paramOrder [a, a]. A
// colon followed by neither a letter nor an underscore, as in ":1", is copied as it is.
ParsedStatement parseNamedParameters(const QString &sql)
{
    ParsedStatement out;
    out.positionalSql.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out.positionalSql += c;
            // Only the character that opened the quote closes it. A doubled quote, as in 'it''s',
            // closes the quote and opens it again, which copies the same text.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out.positionalSql += c;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < sql.size()
            && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            out.paramOrder << sql.mid(i + 1, j - i - 1);
            out.positionalSql += QLatin1Char('?');
            // Steps back to the last character of the name, so the loop's ++i resumes just after
            // it.
            i = j - 1;
            continue;
        }
        out.positionalSql += c;
    }
    return out;
}

namespace {

QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText();
    // Prefers the server's own message and falls back to Qt's combined text when the driver gave
    // none.
    return db.isEmpty() ? e.text() : db;
}

// An exact key match is tried first, then a case-insensitive scan of all params, so ":NAME" finds
// "name". A name found neither way yields an invalid QVariant, which binds as null.
QVariant lookupParam(const QVariantMap &params, const QString &name)
{
    auto it = params.constFind(name);
    if (it != params.constEnd())
        return it.value();
    for (auto p = params.constBegin(); p != params.constEnd(); ++p)
        if (p.key().compare(name, Qt::CaseInsensitive) == 0)
            return p.value();
    return {};
}

} // namespace

DbError Sql::errorOf(const QSqlError &e, const QString &sql, const QString &place)
{
    return DbError(errorText(e), e.nativeErrorCode(), sql, place);
}

DbError Sql::failure(const QSqlDatabase &db, const QSqlError &e, const QString &sql, const QString &place)
{
    DbError error = errorOf(e, sql, place);
    ConnectionWatch::noteError(db, error);
    return error;
}

// Binds by position, one value per placeholder, so a name used twice is looked up and bound twice.
void Sql::bindNamed(QSqlQuery &q, const ParsedStatement &statement, const QVariantMap &params)
{
    for (int i = 0; i < statement.paramOrder.size(); ++i)
        q.bindValue(i, lookupParam(params, statement.paramOrder.at(i)));
}

bool Sql::fetch(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QString &place)
{
    if (q.next())
        return true;
    // The driver answers a refused fetch as "no more rows"; only its error tells them apart.
    throwIfFetchFailed(db, q, sql, place);
    return false;
}

// Only trailing spaces are cut, so "AB   " read from a fixed-width column becomes "AB"; leading
// spaces and other whitespace stay. A null value returns unchanged, so null stays distinct from
// empty text.
QVariant Sql::normalize(const QVariant &value)
{
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::QString: {
        QString s = value.toString();
        qsizetype end = s.size();
        while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
            --end;
        s.truncate(end);
        return s;
    }
    case QMetaType::QDateTime:
        return WallTime::wall(value.toDateTime());
    default:
        return value;
    }
}

namespace {
// Per thread: a listener set on one thread never hears statements run on another.
thread_local Sql::RunListener runListener;
}

// Returns the previous listener so that the caller can put it back afterwards.
Sql::RunListener Sql::listenToRuns(RunListener listener) { return std::exchange(runListener, std::move(listener)); }

QSqlQuery Sql::run(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, const QString &place)
{
    // The reconnect attempt comes before the open check, so a connection lost earlier gets one
    // chance to reopen.
    ConnectionWatch::reconnectIfLost(db);
    if (!db.isOpen())
        throw DbError(QStringLiteral("Нет соединения с базой данных"), {}, sql, place);
    const ParsedStatement parsed = parseNamedParameters(sql);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(parsed.positionalSql))
        throw failure(db, q.lastError(), sql, place);
    bindNamed(q, parsed, params);
    if (!q.exec())
        throw failure(db, q.lastError(), sql, place);
    // The listener hears only statements that executed without error.
    if (runListener)
        runListener(sql, params);
    // The query is returned still active; each caller here calls finish() on it once done.
    return q;
}

void Sql::throwIfFetchFailed(const QSqlDatabase &db, const QSqlQuery &q, const QString &sql, const QString &place)
{
    if (q.lastError().isValid())
        throw failure(db, q.lastError(), sql, place);
}

int Sql::exec(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, std::source_location where)
{
    QSqlQuery q = run(db, sql, params, placeOf(where));
    // The count is read before finish(), which releases the result.
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

void Sql::execDdl(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, std::source_location where)
{
    run(db, sql, params, placeOf(where)).finish();
}

QVariant Sql::scalar(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, std::source_location where)
{
    const QString place = placeOf(where);
    QSqlQuery q = run(db, sql, params, place);
    QVariant v;
    // Only the first row is read, and finish() drops any rows after it. An empty result leaves v
    // invalid, which is null.
    if (fetch(db, q, sql, place))
        v = normalize(q.value(0));
    q.finish();
    return v;
}

QList<QVariantMap> Sql::rows(const QSqlDatabase &db, const QString &sql, const QVariantMap &params,
                             std::source_location where)
{
    const QString place = placeOf(where);
    QSqlQuery q = run(db, sql, params, place);
    QList<QVariantMap> result;
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i).toUpper();
    // fetch throws on a refused row, so a partial list is never returned as if it were complete.
    while (fetch(db, q, sql, place)) {
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names.at(i), normalize(q.value(i)));
        result << row;
    }
    q.finish();
    return result;
}

namespace {
// Work waiting for the commit of each connection's running transaction, in the order
// asked, one per key.
class CommitWork
{
public:
    using Work = QList<QPair<QString, std::function<void()>>>;
    void add(const QString &connection, const QString &key, const std::function<void()> &work)
    {
        const QMutexLocker lock(&m_mutex);
        // A second request under the same key on the same connection is ignored, so the first work
        // keeps its place in the order.
        Work &list = m_work[connection];
        for (const auto &w : list)
            if (w.first == key)
                return;
        list.append({key, work});
    }
    Work take(const QString &connection)
    {
        const QMutexLocker lock(&m_mutex);
        // take removes the whole list, so each queued work runs at most once. An unknown
        // connection yields an empty list.
        return m_work.take(connection);
    }

private:
    QMutex m_mutex;
    QHash<QString, Work> m_work;
};

CommitWork &commitWork()
{
    static CommitWork work;
    return work;
}

void runAfterCommit(const std::function<void()> &work)
{
    // Only std::exception is caught and logged; anything else still propagates.
    try {
        work();
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("work after a commit failed"), e);
    }
}
} // namespace

namespace {
// Seconds. It is atomic because any thread may set or read it without a lock.
std::atomic<int> lockWaitSeconds{10};

// What the transaction running on each connection holds.
QMutex reservationsMutex;
QHash<QString, Sql::Reservation> &reservations()
{
    static QHash<QString, Sql::Reservation> r;
    return r;
}
} // namespace

std::chrono::seconds Sql::lockWaitLimit() { return std::chrono::seconds(lockWaitSeconds.load()); }

// Clamped to at least one second, so a limit of 0 s or a negative one becomes 1 s.
void Sql::setLockWaitLimit(std::chrono::seconds limit) { lockWaitSeconds = int(qMax<qint64>(1, limit.count())); }

// A request for nothing is always covered. Otherwise the same table (case ignored) must be held at
// an equal or stronger hold, using the enum order None < Read < Write. Example: Write on ORDERS
// covers Read on orders, but Read does not cover Write.
bool Sql::Reservation::covers(const Reservation &other) const
{
    if (other.hold == Hold::None)
        return true;
    return hold != Hold::None && table.compare(other.table, Qt::CaseInsensitive) == 0 && hold >= other.hold;
}

bool SqlTransaction::isRunning(const QSqlDatabase &db) { return RunningTransactions::contains(db.connectionName()); }

Sql::Reservation SqlTransaction::reservation(const QSqlDatabase &db)
{
    const QMutexLocker lock(&reservationsMutex);
    return reservations().value(db.connectionName());
}

void SqlTransaction::afterCommit(const QSqlDatabase &db, const QString &key, const std::function<void()> &work)
{
    // Outside a transaction the work runs at once through runAfterCommit, so what it throws is
    // logged the same way.
    if (isRunning(db))
        commitWork().add(db.connectionName(), key, work);
    else
        runAfterCommit(work);
}

SqlTransaction::SqlTransaction(const QSqlDatabase &db, const Sql::Reservation &reservation) : m_db(db)
{
    // Inside a running transaction it only checks the reservation. m_active stays false, so this
    // object's commit() and destructor do nothing and the outer transaction decides.
    if (isRunning(m_db)) {
        if (!SqlTransaction::reservation(m_db).covers(reservation))
            throw Sql::ReservationNeeded{reservation};
        m_joined = true;
        return;
    }
    ConnectionWatch::reconnectIfLost(m_db);
    const bool held = reservation.hold != Sql::Reservation::Hold::None;
    bool started = false;
    try {
        started = DriverTransaction::begin(
            m_db, DriverTransaction::options(int(Sql::lockWaitLimit().count()), held ? reservation.table : QString(),
                                             reservation.hold == Sql::Reservation::Hold::Write
                                                 ? DriverTransaction::Hold::Write
                                                 : DriverTransaction::Hold::Read));
    } catch (const DbError &e) {
        ConnectionWatch::noteError(m_db, e);
        // A lock time-out while waiting for the reserved table becomes the caller's whenHeld
        // exception, after the error has been noted.
        if (held && e.isLockTimeout() && reservation.whenHeld)
            std::rethrow_exception(reservation.whenHeld);
        throw;
    }
    // When DriverTransaction::begin answers false, Qt's plain transaction() starts one instead.
    if (!started && !m_db.transaction())
        throw Sql::failure(m_db, m_db.lastError(), {}, QStringLiteral("transaction start"));
    // The connection is marked as running only after a successful start, so a failed start leaves
    // isRunning false.
    RunningTransactions::insert(m_db.connectionName());
    {
        const QMutexLocker lock(&reservationsMutex);
        reservations().insert(m_db.connectionName(), reservation);
    }
    m_active = true;
}

SqlTransaction::~SqlTransaction()
{
    if (!m_active)
        return;
    // end() runs before the rollback, and the queued work is dropped because nothing of the
    // transaction counts.
    end();
    commitWork().take(m_db.connectionName());
    m_db.rollback();
}

void SqlTransaction::end()
{
    // Clears the running mark and the reservation before the commit or rollback. afterCommit
    // called from work that runs after the commit therefore sees no transaction and runs at once
    // instead of queueing.
    m_active = false;
    RunningTransactions::remove(m_db.connectionName());
    const QMutexLocker lock(&reservationsMutex);
    reservations().remove(m_db.connectionName());
}

void SqlTransaction::commit()
{
    if (!m_active)
        return;
    end();
    // The work is taken before the commit, so after a failed commit it is gone along with the
    // rolled-back writes.
    const CommitWork::Work after = commitWork().take(m_db.connectionName());
    if (!m_db.commit()) {
        const DbError error = Sql::failure(m_db, m_db.lastError(), {}, QStringLiteral("commit"));
        m_db.rollback();
        throw error;
    }
    // Runs in the order asked; each failure is logged, never thrown to the writer.
    for (const auto &w : after)
        runAfterCommit(w.second);
}

namespace {
// A clash whose other writer has committed: the row changed after this transaction
// began (an update conflict, also when this one waited for the other's lock) or a key
// was taken. The other is through and the row is free now, so waiting would only let
// later writers go first. A deadlock or a no-wait lock conflict leaves the other at work.
bool otherWriterDone(const DbError &e)
{
    if (e.nativeCode() == QLatin1String("-803"))
        return true;
    static const char *const texts[] = {"update conflicts with concurrent update", "violation of PRIMARY or UNIQUE KEY",
                                        "attempt to store duplicate value"};
    for (const char *t : texts)
        if (e.message().contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

// A short random pause before running again behind a writer still at work; it grows
// with each such clash, so two writers that keep meeting spread out (at most 0.4 s).
int pauseBehindWriter(int pauses)
{
    // The upper bound doubles with each pause: 40, 80, 160 and 320 ms, then 400 ms from the fifth
    // on. Example: the third pause is drawn from [5, 160).
    const int longest = qMin(40 << qMin(pauses - 1, 4), 400);
    return QRandomGenerator::global()->bounded(5, longest);
}
} // namespace

void Sql::runWrite(const QSqlDatabase &db, const std::function<void()> &operation, OnClash onClash,
                   const Reservation &reservation)
{
    // A joined operation neither opens a transaction nor retries; its clash reaches the outer
    // runWrite, which repeats the whole.
    if (SqlTransaction::isRunning(db)) {
        if (!SqlTransaction::reservation(db).covers(reservation))
            throw ReservationNeeded{reservation};
        operation();
        return;
    }
    // The reservation only widens from run to run, as operations ask for more.
    Reservation holding = reservation;
    QElapsedTimer spent;
    spent.start();
    int pauses = 0;
    int clashes = 0;
    QString lastClash;
    // Told once per operation, however often it ran again.
    const auto logClashes = [&](bool written) {
        if (clashes == 0)
            return;
        const QString text = QStringLiteral("write clashed %1 times in %2 ms, %3; the last: %4")
                                 .arg(clashes)
                                 .arg(spent.elapsed())
                                 .arg(written ? QStringLiteral("then written") : QStringLiteral("given up"), lastClash);
        if (written)
            qCInfo(lcDb).noquote() << text;
        else
            qCWarning(lcDb).noquote() << text;
    };
    for (;;) {
        // The budget bounds when a run may begin, not how long it waits in line for a
        // lock (which the lock wait limit bounds).
        const qint64 begun = spent.elapsed();
        try {
            // When operation() or commit() throws, tx's destructor rolls back before the catch
            // runs.
            SqlTransaction tx(db, holding);
            operation();
            tx.commit();
            logClashes(true);
            return;
        } catch (const ReservationNeeded &needed) {
            // Rolled back before anything of it counted: again, holding what it asks for.
            if (holding.covers(needed.reservation))
                throw std::logic_error("a write asks for a table its transaction holds");
            holding = needed.reservation;
        } catch (const DbError &e) {
            if (!e.isWriteClash() || onClash == OnClash::Fail)
                throw;
            // Rolled back. A clash with a write that has committed runs again at once: a
            // pause would only let later writers go first.
            ++clashes;
            lastClash = e.details();
            // pauses counts only clashes behind writers still at work, so immediate reruns do not
            // lengthen later pauses.
            const int pause = otherWriterDone(e) ? 0 : pauseBehindWriter(++pauses);
            // Example: a run begun at 7 990 ms that needs a 20 ms pause gives up, since 8 010
            // exceeds 8 000.
            if (begun + pause > ClashBudget.count()) {
                logClashes(false);
                throw;
            }
            if (pause > 0)
                QThread::msleep(pause);
        }
    }
}

int Sql::write(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, std::source_location where)
{
    int affected = 0;
    // On a rerun, affected is overwritten, so the count comes from the run that committed.
    runWrite(db, [&] { affected = exec(db, sql, params, where); });
    return affected;
}

// The text is prepared as given, without parseNamedParameters. Unlike run(), a Batch does not call
// the run listener.
Sql::Batch::Batch(const QSqlDatabase &db, const QString &sql, const QString &place)
    : m_db(db), m_sql(sql), m_place(place)
{
    ConnectionWatch::reconnectIfLost(m_db);
    if (!m_db.isOpen())
        throw DbError(QStringLiteral("Нет соединения с базой данных"), {}, sql, place);
    m_query = QSqlQuery(m_db);
    m_query.setForwardOnly(true);
    if (!m_query.prepare(m_sql))
        throw failure(m_db, m_query.lastError(), m_sql, m_place);
}

int Sql::Batch::run(const QVariantList &values)
{
    // Values bind by position from 0. finish() releases the result so that the same prepared
    // statement can run again.
    for (qsizetype i = 0; i < values.size(); ++i)
        m_query.bindValue(int(i), values.at(i));
    if (!m_query.exec())
        throw failure(m_db, m_query.lastError(), m_sql, m_place);
    const int affected = m_query.numRowsAffected();
    m_query.finish();
    return affected;
}
