/*
 * Runs the statements of the analysis lists on a background channel and passes their rows to the
 * GUI thread through a queue guarded by a mutex, which a timer empties. start copies each list's
 * SQL and parameters, closes the lists and hands readLists to the channel. readLists opens one
 * transaction, in which ListsRead runs the per-day ranges and the sums and puts Pieces into
 * Shared. drain, called on the timer, takes the Pieces and routes each to its list by index,
 * emitting sumsRead, finished or failed. cancel requests the stop and drops this object's hold on
 * the queue, so an older thread keeps putting into a Shared that is no longer drained.
 */
#include "StatListsReader.h"

#include "AwayRead.h"
#include "DbError.h"
#include "Dataset.h"
#include "Sql.h"
#include "WallTimeSession.h"
#include "StatFrameData.h"
#include "DayFields.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QScopeGuard>
#include <QTimer>
#include <vector>

namespace {
using DayFields::kDayBegin;
using DayFields::kDayEnd;
// Rows handed to the window at a time while a range is read.
constexpr int BatchRows = 2000;
// The hand-over queue is polled every 10 ms while a read runs.
constexpr int DrainMs = 10;

// Everything the thread needs is copied on the GUI thread, so the reading thread never touches the
// datasets.
struct Statements
{
    QString perDay;
    QString sums;
    QVariantMap params;
};

// Thrown when a stop is requested. readLists swallows it, so a cancelled read puts neither a Done
// nor a Failed piece.
struct Cancelled
{
};
} // namespace

// What the reading thread hands over: rows of a list, or the end of the read.
struct StatListsReader::Shared
{
    struct Piece
    {
        // list is the index into start()'s lists. last marks the end of a list's per-day rows, and
        // details is filled only for Failed.
        enum Kind { DayRows, Sums, Done, Failed } kind;
        int list = 0;
        QStringList fields;
        QList<QVariantList> rows;
        bool last = false;
        QString details;
    };
    QMutex mutex;
    QList<Piece> pieces;

    // Appends under the lock, because the reading thread and the GUI thread share the list.
    void put(Piece piece)
    {
        const QMutexLocker lock(&mutex);
        pieces << std::move(piece);
    }
    // Swaps the whole queue for an empty one under the lock, so drain fills the lists without
    // holding the mutex.
    QList<Piece> take()
    {
        const QMutexLocker lock(&mutex);
        return std::exchange(pieces, {});
    }
};

namespace {

// The reading thread's work: all statements on its own connection in one snapshot.
class ListsRead
{
public:
    ListsRead(QSqlDatabase &db, StatListsReader::Shared &out, Away::Stop &stop)
        : m_db(db), m_out(out), m_stop(stop)
    {
    }

    void run(const QList<Statements> &lists, const QDateTime &begin, const QDateTime &end)
    {
        // The ranges are worked out once, and every list is read over the same ranges.
        const auto ranges = StatListsReader::dayRanges(begin, end);
        std::vector<std::unique_ptr<QSqlQuery>> perDay;
        std::vector<std::unique_ptr<QSqlQuery>> sums;
        // Before any statement goes, on every way out: a cancel raised after the engine's
        // work ended, left pending, would fail the release of a statement (it would stay on
        // the connection for the session).
        const auto disarmFirst = qScopeGuard([this] { m_stop.disarm(); });
        // Each per-day statement is parsed and prepared once, then bound again for each range.
        QList<ParsedStatement> parsed;
        for (const Statements &s : lists) {
            parsed << parseNamedParameters(s.perDay);
            perDay.push_back(prepare(parsed.last().positionalSql, s.perDay));
        }
        // The list's own parameters are copied and their DayBegin and DayEnd replaced by the range
        // bounds. last is set only for the final range and first only for range 0.
        const auto readRange = [&](int list, int range) {
            QVariantMap params = lists[list].params;
            params.insert(kDayBegin, ranges[range].first);
            params.insert(kDayEnd, ranges[range].second);
            QSqlQuery &q = *perDay[list];
            Sql::bindNamed(q, parsed[list], params);
            if (!q.exec())
                throw Sql::errorOf(q.lastError(), lists[list].perDay, QStringLiteral("per day"));
            readRows(q, lists[list].perDay, StatListsReader::Shared::Piece::DayRows, list, range == ranges.size() - 1,
                     range == 0);
        };
        // Every list's first range comes before any sums, so all lists open quickly.
        for (int l = 0; l < lists.size(); ++l)
            readRange(l, 0);
        // The sums cover the whole period, each list's statement is prepared there, and it is read
        // as a single piece that is both first and last.
        for (int l = 0; l < lists.size(); ++l) {
            QVariantMap params = lists[l].params;
            params.insert(kDayBegin, begin);
            params.insert(kDayEnd, end);
            const ParsedStatement p = parseNamedParameters(lists[l].sums);
            sums.push_back(prepare(p.positionalSql, lists[l].sums));
            QSqlQuery *q = sums.back().get();
            Sql::bindNamed(*q, p, params);
            if (!q->exec())
                throw Sql::errorOf(q->lastError(), lists[l].sums, QStringLiteral("sums"));
            readRows(*q, lists[l].sums, StatListsReader::Shared::Piece::Sums, l, true, true);
        }
        // The later ranges go range by range, and within each range list by list.
        for (int r = 1; r < ranges.size(); ++r)
            for (int l = 0; l < lists.size(); ++l)
                readRange(l, r);
    }

private:
    std::unique_ptr<QSqlQuery> prepare(const QString &positional, const QString &sql)
    {
        auto q = std::make_unique<QSqlQuery>(m_db);
        // Forward-only mode, because every row is read once.
        q->setForwardOnly(true);
        if (!q->prepare(positional))
            throw Sql::errorOf(q->lastError(), sql, QStringLiteral("prepare"));
        return q;
    }

    // Reads the statement's rows and hands them over in batches; the sums as one piece.
    // The first piece of a list's per-day rows is handed over even when empty (it opens
    // the list with its fields), as is the last one.
    void readRows(QSqlQuery &q, const QString &sql, StatListsReader::Shared::Piece::Kind kind, int list, bool last,
                  bool first)
    {
        // Field names are uppercased so that lookups such as NAME and CODE match whatever case the
        // driver reports.
        const QSqlRecord record = q.record();
        QStringList fields;
        for (int i = 0; i < record.count(); ++i)
            fields << record.fieldName(i).toUpper();
        QList<QVariantList> rows;
        const bool whole = kind == StatListsReader::Shared::Piece::Sums;
        // Each hand-over empties the buffer. It sets last only on the closing hand of a list's
        // final range, and it clears first.
        const auto hand = [&](bool end) {
            m_out.put({kind, list, fields, std::exchange(rows, {}), end && last, {}});
            first = false;
        };
        while (true) {
            if (m_stop.requested())
                throw Cancelled{};
            if (!q.next())
                break;
            QVariantList row;
            row.reserve(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                row << Sql::normalize(q.value(i));
            rows << std::move(row);
            // Per-day rows go out every 2000 rows, while the sums stay whole. Example: 4500 rows
            // give pieces of 2000, 2000 and then 500.
            if (!whole && rows.size() >= BatchRows)
                hand(false);
        }
        // Also checked after the loop, because a statement cut off by the stop ends like one with
        // no more rows.
        if (m_stop.requested())
            throw Cancelled{}; // the server ended the statement for the stop
        if (q.lastError().isValid())
            throw Sql::errorOf(q.lastError(), sql, QStringLiteral("fetch"));
        q.finish();
        // A middle range with no leftover rows hands nothing. The first range always hands a piece
        // (it opens the list with its fields), and so does the last range, because it carries the
        // end mark.
        if (first || !rows.isEmpty() || last)
            hand(true);
    }

    QSqlDatabase &m_db;
    StatListsReader::Shared &m_out;
    Away::Stop &m_stop;
};

void readLists(QSqlDatabase &db, StatListsReader::Shared &out, Away::Stop &stop, const QList<Statements> &lists,
               const QDateTime &begin, const QDateTime &end)
{
    try {
        // The driver's transaction is a snapshot: every statement sees one moment. The read
        // has disarmed the stop and released its statements when it returns.
        if (!db.transaction())
            throw Sql::errorOf(db.lastError(), {}, QStringLiteral("transaction start"));
        // On any exception the transaction is rolled back and the exception rethrown. The outer
        // catch swallows only Cancelled, so any other exception leaves readLists.
        try {
            ListsRead(db, out, stop).run(lists, begin, end);
        } catch (...) {
            db.rollback();
            throw;
        }
        db.commit();
        // Done is put only after the commit, so finished never comes before the snapshot ends.
        out.put({StatListsReader::Shared::Piece::Done, 0, {}, {}, true, {}});
    } catch (const Cancelled &) {
    }
}

} // namespace

StatListsReader::StatListsReader(QObject *parent)
    : QObject(parent), m_drainTimer(new QTimer(this))
{
    m_drainTimer->setInterval(DrainMs);
    connect(m_drainTimer, &QTimer::timeout, this, &StatListsReader::drain);
}

// Destruction only requests the stop and does not wait for the thread.
StatListsReader::~StatListsReader() { cancel(); }

// Example: a begin of the 1st and an end of the 10th give [1,2), [2,4), [4,8) and [8,10). When
// begin is not before end, the do-while still gives one range [begin, end).
QList<QPair<QDateTime, QDateTime>> StatListsReader::dayRanges(const QDateTime &begin, const QDateTime &end)
{
    QList<QPair<QDateTime, QDateTime>> ranges;
    QDateTime from = begin;
    int days = 1;
    do {
        const QDateTime to = from.addDays(days) < end ? from.addDays(days) : end;
        ranges << qMakePair(from, to);
        from = to;
        days = qMin(days * 2, MaxRangeDays);
    } while (from < end);
    return ranges;
}

// Dropping m_shared makes drain ignore everything the old thread still puts. The thread keeps its
// own pointer to that queue.
void StatListsReader::cancel()
{
    if (m_stop)
        m_stop->request();
    m_stop.reset();
    m_shared.reset();
    m_reading = false;
    m_drainTimer->stop();
}

// The connection name and the period are taken from the last list given. Each list's parameters
// are copied as they are bound now.
void StatListsReader::start(const QList<StatFrameData *> &lists)
{
    cancel();
    m_lists.clear();
    QList<Statements> statements;
    QString source;
    QDateTime begin, end;
    for (StatFrameData *l : lists) {
        m_lists << l;
        l->clearRows();
        QVariantMap params;
        for (const QString &p : l->ZQ_Stat->paramNames())
            params.insert(p, l->ZQ_Stat->param(p));
        statements << Statements{l->ZQ_Stat->sql(), l->ZQ_StatSum->sql(), params};
        source = l->ZQ_Stat->database().connectionName();
        begin = l->periodBegin();
        end = l->periodEnd();
    }
    // With no lists, nothing starts and isReading stays false.
    if (lists.isEmpty())
        return;
    m_shared = std::make_shared<Shared>();
    // The lambdas capture their own copy, so the queue outlives a cancel for as long as the thread
    // runs.
    const std::shared_ptr<Shared> shared = m_shared;
    m_reading = true;
    m_stop = std::make_shared<Away::Stop>();
    // A failure while not stopped (also a connection that cannot open) is handed over as
    // the rows are.
    Away::Channel::of(source, QStringLiteral("days"))
        ->run(
            m_stop, WallTime::pinnedClock(lists.first()->ZQ_Stat->database()),
            [shared, statements, begin, end](QSqlDatabase &db, Away::Stop &stop) {
                readLists(db, *shared, stop, statements, begin, end);
            },
            [shared](const DbError &e) {
                shared->put({StatListsReader::Shared::Piece::Failed, 0, {}, {}, true, e.details()});
            });
    m_drainTimer->start();
}

void StatListsReader::drain()
{
    if (!m_shared)
        return;
    // A listener may call start or cancel, which replaces m_shared; the loop then stops at once.
    const std::shared_ptr<Shared> shared = m_shared; // a listener may start another read
    for (Shared::Piece &piece : shared->take()) {
        if (shared != m_shared)
            return;
        // An index beyond the lists, or a list already deleted, gives null. sumsRead is emitted
        // all the same.
        StatFrameData *list = piece.list < m_lists.size() ? m_lists[piece.list].data() : nullptr;
        switch (piece.kind) {
        case Shared::Piece::DayRows:
            if (list)
                list->addDayRows(piece.fields, piece.rows, piece.last);
            break;
        case Shared::Piece::Sums:
            if (list)
                list->setSums(piece.fields, piece.rows);
            emit sumsRead(piece.list);
            break;
        case Shared::Piece::Done:
            m_reading = false;
            m_drainTimer->stop();
            emit finished();
            break;
        // A failure closes every list still alive, even those that were already filled.
        case Shared::Piece::Failed:
            m_reading = false;
            m_drainTimer->stop();
            for (const QPointer<StatFrameData> &l : std::as_const(m_lists))
                if (l)
                    l->clearRows();
            emit failed(piece.details);
            break;
        }
    }
}
