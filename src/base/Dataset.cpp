/*
 * Holds one statement's rows in a RowStore. The statement's columns come first, then the
 * calculated ones; aliases share an existing column, and m_visible maps shown rows to stored ones
 * through an optional filter. Rows come in four ways. open reads them all at once, through a kept
 * statement when no transaction runs. openInChunks reads on a zero-interval timer. refreshInChunks
 * reads into m_incoming behind the rows shown and swaps them in at the end. openAway reads on
 * another connection and posts the pieces back as queued calls. Each cancelRead raises
 * m_readNumber, so a piece or signal of an older read, or one a listener has replaced by a new
 * read or a close, is dropped. A detail follows its master's currentRowChanged and reopens with
 * the master's values as parameters.
 */
#include "Dataset.h"

#include "AwayRead.h"
#include "KeptStatement.h"
#include "Logging.h"
#include "Sql.h"
#include "WallTimeSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlField>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QPointer>
#include <QTimer>
#include <optional>

// Reads the store the view was built on; during a refresh behind, that is m_incoming, not the rows
// shown.
QVariant DatasetRow::value(const QString &field) const { return m_dataset.storedValue(m_rows, m_raw, field); }

QString DatasetRow::text(const QString &field) const { return Dataset::renderText(value(field)); }

Dataset::Dataset(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
    m_chunkTimer = new QTimer(this);
    // With interval 0 the timer fires at each idle turn of the event loop, and each turn reads one
    // chunk.
    m_chunkTimer->setInterval(0);
    connect(m_chunkTimer, &QTimer::timeout, this, &Dataset::chunkTurn);
}

Dataset::Dataset(const QString &name, const QString &sql, QObject *parent) : Dataset(name, parent)
{
    m_sql = sql;
}

Dataset::~Dataset()
{
    // Stopped before this object goes, a read away hands it nothing afterwards.
    cancelRead();
}

// Names match regardless of case, and an existing entry keeps its first spelling: setParam("id",1)
// and then setParam("ID",2) leave one entry, "id" = 2.
void Dataset::setParam(const QString &name, const QVariant &value)
{
    for (auto it = m_params.begin(); it != m_params.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    }
    m_params.insert(name, value);
}

QVariant Dataset::param(const QString &name) const
{
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QStringList Dataset::paramNames() const
{
    QStringList names;
    // The statement's names in order of first use; a name used twice, in any case, is listed once.
    for (const QString &n : parseNamedParameters(m_sql).paramOrder)
        if (!names.contains(n, Qt::CaseInsensitive))
            names << n;
    return names;
}

void Dataset::clearRows()
{
    // Emits nothing; callers decide which signals the change deserves.
    m_open = false;
    m_rows.clear();
    m_visible.clear();
    m_fields.clear();
    m_fieldIndex.clear();
    m_storedFields = 0;
    m_current = -1;
}

void Dataset::takeFields(const QSqlRecord &rec)
{
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i).toUpper();
    takeFields(names);
}

// Layout: stored fields at 0..m_storedFields-1, then the calculated fields. Stored A,B, calc C and
// alias X→A give m_fields A,B,C,X, X at index 0, and three columns in the store.
void Dataset::takeFields(const QStringList &names)
{
    for (int i = 0; i < names.size(); ++i) {
        m_fields << names.at(i);
        m_fieldIndex.insert(names.at(i), i);
    }
    m_storedFields = static_cast<int>(m_fields.size());
    for (const auto &calc : m_calcFields) {
        const QString f = calc.first.toUpper();
        m_fieldIndex.insert(f, static_cast<int>(m_fields.size()));
        m_fields << f;
    }
    // An alias answers its field's column; it takes no room in the rows.
    for (const auto &alias : m_aliases) {
        const int col = m_fieldIndex.value(alias.second.toUpper(), -1);
        // An alias of a field the statement lacks is skipped.
        if (col < 0)
            continue;
        m_fieldIndex.insert(alias.first.toUpper(), col);
        m_fields << alias.first.toUpper();
    }
}

bool Dataset::hasFields(const QSqlRecord &rec) const
{
    // Only the statement's own columns are compared, by position and upper-case name.
    if (rec.count() != m_storedFields)
        return false;
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).toUpper() != m_fields.at(i))
            return false;
    return true;
}

// Answers whether the result ended within maxRows and maxMs; -1 means no limit.
bool Dataset::startRead(int maxRows, qint64 maxMs)
{
    cancelRead();
    const bool wasOpen = m_open;
    clearRows();
    try {
        // Only an unlimited read may go through the kept statement; a false answer falls back to
        // Sql::run.
        if (maxRows < 0 && readKept())
            return true;
        m_reader = std::make_unique<QSqlQuery>(Sql::run(m_db, m_sql, m_params, m_readPlace));
        takeFields(m_reader->record());
        // Room for stored and calculated columns; aliases need none.
        m_rows.reset(m_storedFields + static_cast<int>(m_calcFields.size()));
        m_open = true;
        return readRows(maxRows, maxMs);
    } catch (...) {
        cancelRead();
        clearRows();
        // clearRows dropped the rows silently, so closed is told here, but only when something was
        // shown before.
        if (wasOpen)
            emit closed();
        throw;
    }
}

bool Dataset::readKept()
{
    // Inside a transaction the read goes through Sql::run, and the caller falls back to it.
    if (SqlTransaction::isRunning(m_db))
        return false;
    // A statement whose text or connection name has changed is prepared anew.
    if (!m_kept || m_kept->sql() != m_sql || m_kept->connectionName() != m_db.connectionName())
        m_kept = std::make_unique<KeptStatement>(m_db, m_sql, name());
    m_kept->setPlace(m_readPlace.isEmpty() ? name() : m_readPlace);
    const auto run = [this] {
        return m_kept->run(
            m_params,
            [this](const QStringList &names) {
                takeFields(names);
                m_rows.reset(m_storedFields + static_cast<int>(m_calcFields.size()));
                m_open = true;
            },
            [this](const QVariantList &values) {
                // Only the statement's columns are set; calculateRows fills the rest once all rows
                // are in.
                const RowStore::Row row = m_rows.row(m_rows.appendRow());
                for (int i = 0; i < m_storedFields; ++i)
                    m_rows.setRead(row, i, values.at(i));
            });
    };
    const bool read = run();
    if (!read)
        return false;
    calculateRows(m_rows, 0);
    appendVisible(0);
    return true;
}

namespace {
QString readPlace(const QString &name, const std::source_location &where)
{
    const QString place = QStringLiteral("read at ") + placeOf(where);
    return name.isEmpty() ? place : name + QLatin1Char(' ') + place;
}
} // namespace

// A blocking read of everything. If startRead throws, neither opened nor currentRowChanged is
// emitted.
void Dataset::open(std::source_location where)
{
    m_readPlace = readPlace(name(), where);
    startRead(-1, -1);
    m_current = m_visible.empty() ? -1 : 0;
    emit opened();
    emit currentRowChanged(m_current);
}

void Dataset::openRows(const QStringList &fields, const QList<QVariantList> &rows)
{
    cancelRead();
    startRows(fields, rows);
    emit opened();
    emit currentRowChanged(m_current);
}

void Dataset::startRows(const QStringList &fields, const QList<QVariantList> &rows)
{
    // Needs no statement: field names are upper-cased through takeFields(record). Values past the
    // field count are ignored, and short rows leave their last columns unset.
    clearRows();
    QSqlRecord record;
    for (const QString &f : fields)
        record.append(QSqlField(f));
    takeFields(record);
    m_rows.reset(m_storedFields + static_cast<int>(m_calcFields.size()));
    m_open = true;
    for (const QVariantList &values : rows) {
        const RowStore::Row row = m_rows.row(m_rows.appendRow());
        for (int i = 0; i < m_storedFields && i < values.size(); ++i)
            m_rows.setRead(row, i, values.at(i));
    }
    calculateRows(m_rows, 0);
    appendVisible(0);
    m_current = m_visible.empty() ? -1 : 0;
}

void Dataset::appendRows(const QList<QVariantList> &rows, bool last)
{
    // Rows that arrive after a close are dropped.
    if (!m_open)
        return;
    addRows(rows, last);
}

void Dataset::addRows(const QList<QVariantList> &rows, bool last)
{
    // Stored and shown counts differ when the filter hides rows; rowsAppended speaks of shown
    // rows.
    const int firstRaw = m_rows.rowCount();
    const int firstShown = rowCount();
    for (const QVariantList &values : rows) {
        const RowStore::Row row = m_rows.row(m_rows.appendRow());
        for (int i = 0; i < m_storedFields && i < values.size(); ++i)
            m_rows.setRead(row, i, values.at(i));
    }
    calculateRows(m_rows, firstRaw);
    appendVisible(firstRaw);
    // Taken after the rows are placed: a rowsAppended listener that starts another read or closes
    // suppresses this read's remaining signals.
    const quint64 read = m_readNumber;
    const bool wasEmpty = m_current < 0;
    if (wasEmpty && !m_visible.empty())
        m_current = 0;
    if (rowCount() > firstShown)
        emit rowsAppended(firstShown, rowCount() - 1);
    if (read != m_readNumber)
        return;
    // A read that began empty gets its first current row here.
    if (wasEmpty && m_current == 0)
        emit currentRowChanged(0);
    if (last)
        emit readFinished();
}

namespace {
// The rows of a read away are handed over in pieces: the first one small, so that the
// first screen shows as soon as the engine has it, the later ones bigger.
constexpr int AwayFirstRows = Dataset::MinChunkRows;

// Runs the statement on the connection and hands its rows over; answers normally also when
// stopped. Throws DbError.
void readAway(QSqlDatabase &db, Away::Stop &stop, const QString &sql, const QVariantMap &params,
              const QString &place, const std::function<void(const QStringList &, QList<QVariantList>, bool)> &hand)
{
    // Named parameters become positional ones for prepare.
    const ParsedStatement parsed = parseNamedParameters(sql);
    QSqlQuery q(db);
    // Before the statement goes, on every way out (a failure or a stop included): a cancel
    // left pending would fail the commit that releases it, and its transaction would stay.
    const auto disarmFirst = qScopeGuard([&stop] { stop.disarm(); });
    // The driver need not keep rows already passed.
    q.setForwardOnly(true);
    if (!q.prepare(parsed.positionalSql))
        throw Sql::errorOf(q.lastError(), sql, place);
    Sql::bindNamed(q, parsed, params);
    if (!q.exec()) {
        // A failing exec after a stop request is the cancel itself, and nothing is handed over.
        if (stop.requested())
            return;
        throw Sql::errorOf(q.lastError(), sql, place);
    }
    const QSqlRecord record = q.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields << record.fieldName(i).toUpper();
    QList<QVariantList> rows;
    int pieceRows = AwayFirstRows;
    qint64 pieceMs = Dataset::ChunkMs;
    QElapsedTimer piece;
    piece.start();
    // The flag is checked before each row, so a stop ends the read at the next row.
    while (!stop.requested()) {
        if (!q.next()) {
            // A fetch that fails after a stop request is the cancel, not an error.
            if (stop.requested())
                break;
            if (q.lastError().isValid())
                throw Sql::errorOf(q.lastError(), sql, place);
            stop.disarm();
            // Released (its transaction committed) before the read says it has ended.
            q = QSqlQuery();
            hand(fields, std::exchange(rows, {}), true);
            return;
        }
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row << q.value(i);
        rows << std::move(row);
        // A piece goes when it is full, or when it holds at least MinChunkRows rows and its time
        // has run out. Piece sizes run MinChunkRows, four times that, sixteen times, and so on, up
        // to DefaultChunkRows.
        if (rows.size() >= pieceRows || (rows.size() >= Dataset::MinChunkRows && piece.elapsed() >= pieceMs)) {
            hand(fields, std::exchange(rows, {}), false);
            pieceRows = qMin(pieceRows * 4, Dataset::DefaultChunkRows);
            pieceMs = Dataset::MaxChunkMs;
            piece.restart();
        }
    }
}
} // namespace

void Dataset::openAway(std::source_location where)
{
    // Another connection would read outside the running transaction or snapshot, so chunks on this
    // connection are used instead.
    if (SqlTransaction::isRunning(m_db) || SnapshotRead::running(m_db)) {
        openInChunks(DefaultChunkRows, where);
        return;
    }
    // Stops the previous read and empties the rows; the first piece later opens them through
    // startRows.
    close();
    m_readPlace = readPlace(name(), where);
    // Taken after close raised the number, so it names this read alone.
    const quint64 read = m_readNumber;
    // Copies for the other thread, which must not touch this object's members.
    const QString sql = m_sql;
    const QVariantMap params = m_params;
    const QString place = m_readPlace;
    auto stop = std::make_shared<Away::Stop>();
    m_away = stop;
    // Posted only while the read is not stopped: once this dataset has stopped it (a newer
    // read, a close, its end) nothing of it reaches this object.
    const auto post = [this, stop](std::function<void()> call) {
        stop->deliver([this, &call] { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); });
    };
    // One channel per connection name and purpose: "search" reads on a connection run one after
    // another, each behind the one before.
    Away::Channel::of(m_db.connectionName(), QStringLiteral("search"))
        ->run(
            stop, WallTime::pinnedClock(m_db),
            [this, read, sql, params, place, post](QSqlDatabase &db, Away::Stop &s) {
                // Rows and failures alike go through post, so once this dataset has stopped the
                // read both are dropped.
                readAway(db, s, sql, params, place,
                         [this, read, &post](const QStringList &fields, QList<QVariantList> rows, bool last) {
                             // The piece is moved into a queued call, which runs on this object's
                             // thread.
                             post([this, read, fields, rows = std::move(rows), last] {
                                 takeAwayRows(read, fields, rows, last);
                             });
                         });
            },
            [this, read, post](const DbError &e) { post([this, read, e] { takeAwayFailure(read, e); }); });
}

void Dataset::takeAwayRows(quint64 read, const QStringList &fields, const QList<QVariantList> &rows, bool last)
{
    // Pieces of an older read, or of a read already ended, are dropped.
    if (read != m_readNumber || !m_away)
        return;
    if (last)
        m_away.reset(); // read to its end: no longer reading when it says so
    if (m_open) {
        addRows(rows, last);
        return;
    }
    // The first piece opens the rows; a one-piece result goes through opened, currentRowChanged
    // and readFinished in turn.
    startRows(fields, rows);
    // readFinished is emitted only if no listener closed the dataset or started another read.
    if (announceOpened() && last)
        emit readFinished();
}

void Dataset::takeAwayFailure(quint64 read, const DbError &error)
{
    // A failure of the current read is logged, and the dataset closes and emits readFailed.
    if (read != m_readNumber || !m_away)
        return;
    logFailure(lcDb(), QStringLiteral("reading %1 failed").arg(name()), error);
    failRead(error.message());
}

void Dataset::openInChunks(int rowsPerChunk, std::source_location where)
{
    // A commit of the running transaction would end the cursor between chunks; a read
    // of a snapshot belongs in it.
    if (SqlTransaction::isRunning(m_db) || SnapshotRead::running(m_db)) {
        // Within a transaction or snapshot every row is read now.
        open(where);
        return;
    }
    m_readPlace = readPlace(name(), where);
    // Sets m_chunkRows before startRead uses it as the first chunk's limit.
    startChunks(rowsPerChunk);
    const bool done = startRead(m_chunkRows, ChunkMs);
    m_current = m_visible.empty() ? -1 : 0;
    if (!announceOpened())
        return;
    // An unfinished read keeps its reader and goes on at each timer turn; a finished one has no
    // reader left.
    if (m_reader)
        m_chunkTimer->start();
    else if (done)
        emit readFinished();
}

void Dataset::refreshInChunks(int rowsPerChunk, std::source_location where)
{
    // Nothing is shown yet, so there is nothing to keep on screen.
    if (!m_open) {
        openInChunks(rowsPerChunk, where);
        return;
    }
    if (SqlTransaction::isRunning(m_db) || SnapshotRead::running(m_db)) {
        refresh(where);
        return;
    }
    // Stops an earlier read, while the shown rows stay.
    cancelRead();
    m_readPlace = readPlace(name(), where);
    startChunks(rowsPerChunk);
    bool done = false;
    try {
        auto reader = std::make_unique<QSqlQuery>(Sql::run(m_db, m_sql, m_params, m_readPlace));
        // The new rows must fit the shown columns, or the swap would mislay them.
        if (!hasFields(reader->record())) {
            // The statement changed since the rows shown were read: they cannot stay.
            reader.reset();
            openInChunks(rowsPerChunk, where);
            return;
        }
        m_reader = std::move(reader);
        // Incoming rows get the same columns as the rows shown.
        m_incoming.reset(m_rows.columnCount());
        // Makes readRows fill m_incoming and leave m_visible alone until finishBehind.
        m_behind = true;
        done = readRows(m_chunkRows, ChunkMs);
    } catch (...) {
        // A failure closes the shown rows too, and the error goes on to the caller.
        cancelRead();
        close();
        throw;
    }
    // A short result is swapped in at once; otherwise the timer carries the read on.
    if (done)
        finishBehind();
    else
        m_chunkTimer->start();
}

bool Dataset::readRows(int maxRows, qint64 maxMs)
{
    // A limit of -1 means none. The time limit counts only after MinChunkRows rows in this call.
    RowStore &rows = m_behind ? m_incoming : m_rows;
    QSqlQuery &q = *m_reader;
    const int first = rows.rowCount();
    const int stored = m_storedFields;
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    for (int n = 0; maxRows < 0 || n < maxRows; ++n) {
        if (!q.next()) {
            done = true;
            break;
        }
        const RowStore::Row row = rows.row(rows.appendRow());
        for (int i = 0; i < stored; ++i)
            rows.setRead(row, i, q.value(i));
        // A screen of rows comes whole whatever the time (a busy machine must not show a
        // list of two rows that grows under the user's eyes).
        if (maxMs >= 0 && n + 1 >= MinChunkRows && clock.elapsed() >= maxMs)
            break;
    }
    // Only the end of the rows, or a failed fetch, releases the reader; a chunk cut short keeps
    // it.
    if (done) {
        // A fetch that fails (a lost connection, an error of the statement at some row)
        // also ends the rows: it must not pass for the end of the result.
        const QSqlError error = q.lastError();
        m_reader.reset(); // releases the statement and commits its read transaction
        if (error.type() != QSqlError::NoError)
            throw Sql::failure(m_db, error, m_sql, m_readPlace);
    }
    // Only the rows added in this call are calculated and filtered.
    calculateRows(rows, first);
    if (!m_behind)
        appendVisible(first);
    return done;
}

void Dataset::cancelRead()
{
    // Every captured read number goes stale, so queued pieces, chunks and signals of the old read
    // are ignored.
    ++m_readNumber;
    if (m_chunkTimer)
        m_chunkTimer->stop();
    if (m_away) {
        // Asks the other thread to stop before the handle is dropped, so nothing more is
        // delivered.
        m_away->request();
        m_away.reset();
    }
    // Releases the statement of a chunked read.
    m_reader.reset();
    m_behind = false;
    m_incoming.clear();
}

void Dataset::startChunks(int rowsPerChunk)
{
    // Chunk rows double at each turn, up to rowsPerChunk*MaxChunkGrowth (100 gives 100, 200,
    // 400…), and time doubles up to MaxChunkMs.
    m_chunkRows = qMax(1, rowsPerChunk);
    m_maxChunkRows = m_chunkRows * MaxChunkGrowth;
    m_chunkMs = ChunkMs;
}

namespace {
// The number of live ChunkHold objects; holds can nest.
int chunkHolds = 0;
// The datasets whose turn came while held (their timers stopped meanwhile).
QList<QPointer<Dataset>> &heldReads()
{
    static QList<QPointer<Dataset>> held;
    return held;
}
} // namespace

Dataset::ChunkHold::ChunkHold() { ++chunkHolds; }

Dataset::ChunkHold::~ChunkHold()
{
    // Only the last hold to end restarts the held reads.
    if (--chunkHolds > 0)
        return;
    // The list is emptied before the restarts. Deleted datasets, and those no longer reading, are
    // skipped.
    for (const QPointer<Dataset> &ds : std::exchange(heldReads(), {}))
        if (ds && ds->m_reader)
            ds->m_chunkTimer->start();
}

void Dataset::chunkTurn()
{
    // While held, the timer stops and the dataset is listed once.
    if (chunkHolds > 0) {
        m_chunkTimer->stop();
        if (!heldReads().contains(this))
            heldReads() << this;
        return;
    }
    readChunk();
}

void Dataset::readChunk()
{
    // A read away has no local reader; its rows come through takeAwayRows.
    if (m_away)
        return;
    nextChunk(m_chunkRows, m_chunkMs);
    // The first rows came in a short chunk; the rest comes in longer ones, so a long read
    // spends less on its turns of the event loop.
    m_chunkRows = qMin(m_chunkRows * 2, m_maxChunkRows);
    m_chunkMs = qMin<qint64>(m_chunkMs * 2, MaxChunkMs);
}

void Dataset::readRest()
{
    // The rows of a read away come as events of this thread; what the user does waits.
    // A read that cannot connect fails within the connection's time limit.
    while (m_away)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    // With no limits, whatever a chunked read has left is read to its end.
    nextChunk(-1, -1);
}

void Dataset::nextChunk(int maxRows, qint64 maxMs)
{
    // Nothing is being read here, so the timer stops.
    if (!m_reader) {
        m_chunkTimer->stop();
        return;
    }
    // Called from the timer, so failures do not escape: they are logged, the dataset closes and
    // readFailed is emitted.
    const quint64 read = m_readNumber;
    const int before = rowCount();
    bool done = false;
    try {
        done = readRows(maxRows, maxMs);
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("reading %1 failed").arg(name()), e);
        failRead(e.message());
        return;
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("reading %1 failed").arg(name()), e);
        failRead(QString::fromLocal8Bit(e.what()));
        return;
    }
    if (done)
        m_chunkTimer->stop();
    // A read behind emits nothing per chunk; the rows shown change only in finishBehind.
    if (m_behind) {
        if (done)
            finishBehind();
        return;
    }
    if (rowCount() > before) {
        emit rowsAppended(before, rowCount() - 1);
        if (read != m_readNumber)
            return;
        // A read that began with no rows gets row 0 as current.
        if (before == 0 && m_current < 0) {
            m_current = 0;
            emit currentRowChanged(m_current);
            if (read != m_readNumber)
                return;
        }
    }
    if (done)
        emit readFinished();
}

void Dataset::failRead(const QString &message)
{
    cancelRead();
    close();
    emit readFailed(message);
}

void Dataset::finishBehind()
{
    // The row current now (the user may have moved meanwhile) is kept by its key.
    QVariantMap key;
    // If row 3 with ID=7 was current and 7 now sits at row 5, row 5 becomes current. If 7 is gone,
    // row 3 stays current, capped at the last row.
    const int oldRow = m_current;
    if (m_current >= 0 && m_current < rowCount())
        for (const QString &k : m_keyFields)
            key.insert(k, value(k));
    m_behind = false;
    // The old rows leave with m_incoming.
    m_rows.swap(m_incoming);
    m_incoming.clear();
    // The filter is applied to the new rows.
    rebuildVisible();
    m_current = m_visible.empty() ? -1 : 0;
    const int found = key.isEmpty() ? -1 : findRow(key, 0);
    if (found >= 0)
        m_current = found;
    else if (oldRow >= 0 && !m_visible.empty())
        m_current = qMin(oldRow, rowCount() - 1);
    if (announceOpened())
        emit readFinished();
}

bool Dataset::announceOpened()
{
    // A listener may close the dataset or start another read: this read then stops.
    const quint64 read = m_readNumber;
    // Answers false when a listener has started another read or closed the dataset.
    emit opened();
    if (read != m_readNumber)
        return false;
    emit currentRowChanged(m_current);
    return read == m_readNumber;
}

// The next full read prepares its statement anew.
void Dataset::forgetPrepared() { m_kept.reset(); }

void Dataset::close()
{
    // A detail closed by hand does not reopen when its master moves.
    m_followFailed = false;
    cancelRead();
    // cancelRead runs even when closed; signals are sent only when rows were shown.
    if (!m_open)
        return;
    m_open = false;
    m_rows.clear();
    m_visible.clear();
    m_current = -1;
    emit closed();
    emit currentRowChanged(-1);
}

void Dataset::refresh(std::source_location where)
{
    // With no key fields, or no row that still matches, the old position is kept, capped at the
    // last row.
    QVariantMap key;
    const int oldRow = m_current;
    if (m_open && m_current >= 0)
        for (const QString &k : m_keyFields)
            key.insert(k, value(k));
    {
        // One notice of the new rows and the row kept, after both are settled: a detail
        // dataset follows the current row once, not once per step.
        const QSignalBlocker block(this);
        open(where);
        // Signals are blocked here, so locate's currentRowChanged reaches nobody; the two signals
        // below tell the outcome once.
        const bool found = !key.isEmpty() && locate(key);
        if (!found && oldRow >= 0 && !m_visible.empty())
            m_current = qMin(oldRow, rowCount() - 1);
    }
    emit opened();
    emit currentRowChanged(m_current);
}

void Dataset::setCurrentRow(int row)
{
    // Out-of-range rows become -1.
    if (row < -1 || row >= rowCount())
        row = -1;
    if (row == m_current)
        return;
    m_current = row;
    // The details that follow the new row read one state of the database, and their
    // reads share one transaction start and end.
    std::optional<SnapshotRead> snapshot;
    // A snapshot opens only when details follow and a row is current; it is committed after the
    // details have read inside currentRowChanged.
    if (m_details > 0 && row >= 0) {
        try {
            snapshot.emplace(m_db);
        } catch (const std::exception &e) {
            // Each detail then reads (or fails) on its own, as it reports.
            logFailure(lcDb(), QStringLiteral("details of %1 read without one snapshot").arg(name()), e);
        }
    }
    // Listeners of this signal, including details, run before the snapshot commits.
    emit currentRowChanged(m_current);
    if (snapshot)
        snapshot->commit();
}

bool Dataset::first()
{
    setCurrentRow(isEmpty() ? -1 : 0);
    return !isEmpty();
}

bool Dataset::next()
{
    // Walking past the rows read so far reads on.
    while (m_current + 1 >= rowCount() && isReading() && !m_behind) {
        if (m_away)
            readRest();
        else
            readChunk();
    }
    // m_current is set past the end rather than to -1, so eof holds; listeners are told -1.
    if (m_current + 1 >= rowCount()) {
        m_current = rowCount(); // past the end: eof()
        emit currentRowChanged(-1);
        return false;
    }
    setCurrentRow(m_current + 1);
    return true;
}

int Dataset::fieldIndex(const QString &field) const
{
    // Most names are asked as they are kept (upper case): no new string for them.
    const auto it = m_fieldIndex.constFind(field);
    if (it != m_fieldIndex.constEnd())
        return it.value();
    // Falls back to the upper-case form of the name.
    return m_fieldIndex.value(field.toUpper(), -1);
}

int Dataset::rawIndex(int row) const
{
    // Maps a shown row to its stored row through the filter's list.
    if (row < 0 || row >= rowCount())
        return -1;
    return m_visible[static_cast<size_t>(row)];
}

int Dataset::checkedColumn(const QString &field) const
{
    const int col = fieldIndex(field);
    // A dataset without fields, never opened, answers -1 without a warning.
    if (col < 0 && !m_fields.isEmpty()) {
        qCWarning(lcDb) << "dataset" << name() << "has no field" << field;
        Q_ASSERT_X(false, "Dataset::value", "a field the dataset's statement does not have");
    }
    return col;
}

QVariant Dataset::rawValue(int raw, const QString &field) const { return storedValue(m_rows, raw, field); }

QVariant Dataset::storedValue(const RowStore &rows, int raw, const QString &field) const
{
    const int col = checkedColumn(field);
    if (raw < 0 || raw >= rows.rowCount() || col < 0)
        return {};
    return rows.value(raw, col);
}

QVariant Dataset::value(const QString &field) const { return valueAt(m_current, field); }

QVariant Dataset::valueAt(int row, const QString &field) const { return rawValue(rawIndex(row), field); }

QString Dataset::renderText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A value at midnight shows as a date alone.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                         : dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
        // 15 significant digits: 0.1+0.2 shows as "0.3".
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString Dataset::text(const QString &field) const { return renderText(value(field)); }

QString Dataset::textAt(int row, const QString &field) const { return renderText(valueAt(row, field)); }

bool Dataset::locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs)
{
    // Case-sensitive search uses findRow's typed comparison; the case-insensitive one compares
    // rendered texts.
    if (cs == Qt::CaseSensitive)
        return locate(QVariantMap{{field, value}});
    if (checkedColumn(field) < 0)
        return false;
    const QString wanted = renderText(value);
    // The loop may reach the rows not read yet; readRest reads all of them, and the scan goes on.
    for (int r = 0; r < rowCount() || (isReading() && !m_behind); ++r) {
        if (r == rowCount()) {
            readRest(); // not among the rows read so far
            if (r == rowCount())
                break;
        }
        if (textAt(r, field).compare(wanted, Qt::CaseInsensitive) == 0) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

bool Dataset::locate(const QVariantMap &fieldValues)
{
    for (auto it = fieldValues.constBegin(); it != fieldValues.constEnd(); ++it)
        if (checkedColumn(it.key()) < 0)
            return false;
    int r = findRow(fieldValues, 0);
    // Rows already searched are not searched again after the rest is read.
    if (r < 0 && isReading() && !m_behind) {
        // Not among the rows read so far.
        const int from = rowCount();
        readRest();
        r = findRow(fieldValues, from);
    }
    if (r < 0)
        return false;
    setCurrentRow(r);
    return true;
}

bool Dataset::locateRead(const QString &field, const QVariant &value, int from)
{
    if (checkedColumn(field) < 0)
        return false;
    // Only rows already read are searched, from `from` on; nothing more is read.
    const int r = findRow({{field, value}}, qMax(from, 0));
    if (r < 0)
        return false;
    setCurrentRow(r);
    return true;
}

int Dataset::findRow(const QVariantMap &fieldValues, int from) const
{
    for (int r = from; r < rowCount(); ++r) {
        bool match = true;
        for (auto it = fieldValues.constBegin(); it != fieldValues.constEnd() && match; ++it) {
            const QVariant have = valueAt(r, it.key());
            const QVariant want = it.value();
            // Null matches only null. Dates compare as dates. Numbers compare as doubles unless
            // either side is a string (5 and 5.0 match; "007" and 7 compare as texts and do not).
            // All else compares as text.
            if (have.isNull() || want.isNull())
                match = have.isNull() && want.isNull();
            else if (have.typeId() == QMetaType::QDateTime || want.typeId() == QMetaType::QDateTime)
                match = have.toDateTime() == want.toDateTime();
            else if (have.canConvert<double>() && want.canConvert<double>()
                     && have.typeId() != QMetaType::QString && want.typeId() != QMetaType::QString)
                match = have.toDouble() == want.toDouble();
            else
                match = have.toString() == want.toString();
        }
        if (match)
            return r;
    }
    return -1;
}

void Dataset::addCalcField(const QString &field, CalcFunction calc)
{
    // Columns are laid out at the next read, by takeFields.
    m_calcFields.append({field, std::move(calc)});
}

void Dataset::addFieldAlias(const QString &alias, const QString &field)
{
    m_aliases.append({alias, field});
}

void Dataset::recalculate()
{
    // Recomputes every row's calculated columns and then tells listeners.
    if (!m_open || m_calcFields.isEmpty())
        return;
    calculateRows(m_rows, 0);
    emit valuesChanged();
}

void Dataset::calculateRows(RowStore &rows, int from)
{
    // Calculated fields follow the statement's columns, in the order they were added.
    if (m_calcFields.isEmpty())
        return;
    for (int r = from; r < rows.rowCount(); ++r) {
        const RowStore::Row row = rows.row(r);
        int col = m_storedFields;
        // Each calculation may read the calculated columns before its own, which are already set
        // for the row.
        for (const auto &calc : m_calcFields)
            rows.set(row, col++, calc.second(DatasetRow(*this, rows, r)));
    }
}

void Dataset::setFiltered(bool on)
{
    // Applied at once when open, and current moves to the first shown row.
    m_filtered = on;
    if (!m_open)
        return;
    rebuildVisible();
    m_current = m_visible.empty() ? -1 : 0;
    emit opened();
    emit currentRowChanged(m_current);
}

void Dataset::rebuildVisible()
{
    m_visible.clear();
    m_visible.reserve(static_cast<size_t>(m_rows.rowCount()));
    appendVisible(0);
}

void Dataset::appendVisible(int fromRaw)
{
    // The filter applies only when filtering is on and a filter is set.
    for (int r = fromRaw; r < m_rows.rowCount(); ++r)
        if (!m_filtered || !m_filter || m_filter(DatasetRow(*this, m_rows, r)))
            m_visible.push_back(r);
}

void Dataset::setMaster(Dataset *master, const QHash<QString, QString> &paramToMasterField)
{
    // m_details counts the followers, so the master's setCurrentRow opens a snapshot only when
    // someone follows.
    if (m_master) {
        disconnect(m_master, nullptr, this, nullptr);
        --m_master->m_details;
    }
    m_master = master;
    m_masterLinks = paramToMasterField;
    if (m_master) {
        ++m_master->m_details;
        connect(m_master, &Dataset::currentRowChanged, this, [this] { followMaster(); });
    }
}

void Dataset::followMaster()
{
    for (auto it = m_masterLinks.constBegin(); it != m_masterLinks.constEnd(); ++it)
        setParam(it.key(), m_master->value(it.value()));
    // Parameters are always updated, but a detail that is closed reopens only after its last
    // follow failed.
    if (!m_open && !m_followFailed)
        return;
    // Runs inside the master's signal: nothing may escape to the master's caller.
    try {
        open();
        m_followFailed = false;
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("detail %1 closed, it could not follow %2").arg(name(), m_master->name()),
                   e);
        close();
        m_followFailed = true;
        emit currentRowChanged(-1); // its own details and grids let go of the old rows
        // Messages from the database go through its DbError; others through what().
        const auto *db = dynamic_cast<const DbError *>(&e);
        emit failed(db ? db->message() : QString::fromLocal8Bit(e.what()));
    }
}

void Dataset::setDisplayFormat(const QString &field, const QString &format)
{
    // Keys are kept upper-case, so a field in any case finds its format.
    m_formats.insert(field.toUpper(), format);
}

QString Dataset::displayFormat(const QString &field) const { return m_formats.value(field.toUpper()); }

void Dataset::setCaption(const QString &field, const QString &caption)
{
    m_captions.insert(field.toUpper(), caption);
}

QString Dataset::caption(const QString &field) const
{
    // A field with no caption answers its name as asked.
    return m_captions.value(field.toUpper(), field);
}
