/*
 * Runs a prepared Firebird select through the client library. prepare() allocates the statement
 * and describes its output and input into two Area descriptors, recording column names, null types
 * and whether any parameter is a blob or array. run() binds a QVariantMap in the parsed positional
 * order, executes, fetches rows into QVariants and closes only the cursor, so the prepared
 * statement serves the next run. Each run joins the connection's registered SnapshotRead
 * transaction or starts and ends a read-only one of its own. A failure or a changed connection
 * handle makes the next run prepare again.
 */
#include "KeptStatement.h"

#include "ConnectionWatch.h"
#include "FbConnect.h"
#include "FbStatus.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <cmath>
#include <ibase.h>
#include <vector>

namespace {

// ISC_DATE values are day counts from this date, converted with daysTo and addDays.
const QDate kBaseDate(1858, 11, 17);
// Transaction parameters for a read-only concurrency (snapshot) transaction that waits on lock
// conflicts.
const char kReadOnlySnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};

// One descriptor area with the buffers of its values.
class Area
{
public:
    explicit Area(int columns = 1) { resize(columns); }
    XSQLDA *da() { return reinterpret_cast<XSQLDA *>(m_da.data()); }
    // The descriptor is sized for at least one column. sqln is the capacity the server may fill;
    // sqld, set by a describe, is the count it needs.
    void resize(int columns)
    {
        m_da.assign(XSQLDA_LENGTH(qMax(1, columns)), 0);
        da()->version = SQLDA_VERSION1;
        da()->sqln = static_cast<short>(qMax(1, columns));
    }
    // False when the statement has more columns than the descriptor holds; prepare() then resizes
    // to sqld and describes again.
    bool complete() { return da()->sqld <= da()->sqln; }
    // Gives every described value a buffer and a null flag.
    void allocate(bool nullable)
    {
        XSQLDA *d = da();
        m_values.assign(static_cast<size_t>(d->sqld), {});
        m_nulls.assign(static_cast<size_t>(d->sqld), 0);
        for (int i = 0; i < d->sqld; ++i) {
            XSQLVAR &v = d->sqlvar[i];
            // Setting the low type bit makes an input nullable, so a null parameter can be passed
            // through its indicator.
            if (nullable)
                v.sqltype |= 1;
            // A VARCHAR buffer also holds its length prefix, and whole quint64 words are taken
            // plus one: 10 + 2 = 12 bytes gives 12 / 8 + 1 = 2 words.
            const size_t length = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? sizeof(short) : 0);
            m_values[static_cast<size_t>(i)].assign(length / sizeof(quint64) + 1, 0);
            v.sqldata = reinterpret_cast<ISC_SCHAR *>(m_values[static_cast<size_t>(i)].data());
            v.sqlind = &m_nulls[static_cast<size_t>(i)];
        }
    }

private:
    std::vector<char> m_da;
    std::vector<std::vector<quint64>> m_values; // aligned for every number type
    std::vector<short> m_nulls;
};


// The null of a column, typed as the Qt driver types it.
QMetaType typeOf(const XSQLVAR &v)
{
    // A negative scale marks a fixed-point number read as a double, so its null is typed double as
    // well.
    const bool scaled = v.sqlscale < 0;
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT: return QMetaType::fromType<QString>();
    case SQL_LONG:
    case SQL_SHORT: return scaled ? QMetaType::fromType<double>() : QMetaType::fromType<int>();
    case SQL_INT64: return scaled ? QMetaType::fromType<double>() : QMetaType::fromType<qlonglong>();
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return QMetaType::fromType<double>();
    case SQL_TIMESTAMP: return QMetaType::fromType<QDateTime>();
    case SQL_TYPE_TIME: return QMetaType::fromType<QTime>();
    case SQL_TYPE_DATE: return QMetaType::fromType<QDate>();
    case SQL_BLOB: return QMetaType::fromType<QByteArray>();
    case SQL_BOOLEAN: return QMetaType::fromType<bool>();
    default: return {};
    }
}

// Fixed-point to double: 1235 with scale -2 gives 12.35, and a non-negative scale leaves the
// integer as a qint64.
QVariant scaled(qint64 value, int scale)
{
    return scale < 0 ? QVariant(double(value) * std::pow(10.0, scale)) : QVariant(value);
}

// Double to fixed-point, rounding half up: 1.25 with scale -1 gives floor(0.5 + 12.5) = 13.
template <typename T> T scaledIn(const QVariant &value, int scale)
{
    if (scale < 0)
        return static_cast<T>(std::floor(0.5 + value.toDouble() * std::pow(10.0, -scale)));
    return static_cast<T>(value.toLongLong());
}

} // namespace

struct KeptStatement::Handles
{
    isc_stmt_handle stmt = 0;
    // The connection handle the statement was prepared on. run() prepares again when it differs,
    // and drop() frees the statement only while it matches.
    quintptr db = 0;
    Area in;
    Area out;
    QStringList names;
    QList<QMetaType> types;
    // Set when any parameter is a blob or array; run() then runs nothing.
    bool blobParams = false;
    // Counts only preparations that succeeded, since a failure throws before the increment.
    int preparations = 0;
};

KeptStatement::KeptStatement(const QSqlDatabase &db, const QString &sql, const QString &place)
    : m_db(db), m_sql(sql), m_place(place), m_parsed(parseNamedParameters(sql)), m_h(std::make_unique<Handles>())
{
}

KeptStatement::~KeptStatement() { drop(); }

int KeptStatement::preparations() const { return m_h->preparations; }

void KeptStatement::drop()
{
    if (m_h->stmt) {
        ISC_STATUS_ARRAY ignored;
        // On a connection opened again since, the old handle is already gone.
        if (m_h->db == FbConnect::dbHandle(m_db))
            isc_dsql_free_statement(ignored, &m_h->stmt, DSQL_drop);
        m_h->stmt = 0;
    }
    m_h->db = 0;
}

DbError KeptStatement::error(const QString &what) const
{
    return DbError(what, {}, m_sql, m_place);
}

void KeptStatement::prepare(quintptr dbHandle, quintptr transaction)
{
    // Any earlier statement is freed first, so one KeptStatement holds at most one server
    // statement.
    drop();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = static_cast<isc_db_handle>(dbHandle);
    isc_tr_handle tr = static_cast<isc_tr_handle>(transaction);
    Handles &h = *m_h;
    if (isc_dsql_allocate_statement(status, &db, &h.stmt))
        throw fbStatusError(status, m_sql, m_place);
    h.db = dbHandle;
    // Twenty output columns are tried first, and a wider select is described again below at its
    // own size.
    h.out.resize(20);
    const QByteArray text = m_parsed.positionalSql.toUtf8();
    if (isc_dsql_prepare(status, &tr, &h.stmt, 0, text.constData(), SQL_DIALECT_V6, h.out.da())) {
        const DbError e = fbStatusError(status, m_sql, m_place);
        // The allocated handle is freed before the error leaves, so the next run starts from
        // nothing.
        drop();
        throw e;
    }
    if (!h.out.complete()) {
        h.out.resize(h.out.da()->sqld);
        // A failure of this describe stays in status and is caught by the checks below, which skip
        // the further describes.
        isc_dsql_describe(status, &h.stmt, SQLDA_VERSION1, h.out.da());
    }
    // The parsed parameter count is a first guess at the input size, widened below if the server
    // describes more.
    h.in.resize(qMax(1, static_cast<int>(m_parsed.paramOrder.size())));
    if (!fbFailed(status))
        isc_dsql_describe_bind(status, &h.stmt, SQLDA_VERSION1, h.in.da());
    if (!fbFailed(status) && !h.in.complete()) {
        h.in.resize(h.in.da()->sqld);
        isc_dsql_describe_bind(status, &h.stmt, SQLDA_VERSION1, h.in.da());
    }
    if (fbFailed(status)) {
        const DbError e = fbStatusError(status, m_sql, m_place);
        drop();
        throw e;
    }
    // Output values keep the nullability the server described; every input is made nullable.
    h.out.allocate(false);
    h.in.allocate(true);
    h.names.clear();
    h.types.clear();
    for (int i = 0; i < h.out.da()->sqld; ++i) {
        const XSQLVAR &v = h.out.da()->sqlvar[i];
        // Field names are the column aliases with runs of blanks collapsed, in upper case.
        h.names << QString::fromLatin1(v.aliasname, v.aliasname_length).simplified().toUpper();
        h.types << typeOf(v);
    }
    h.blobParams = false;
    for (int i = 0; i < h.in.da()->sqld; ++i) {
        const int type = h.in.da()->sqlvar[i].sqltype & ~1;
        if (type == SQL_BLOB || type == SQL_ARRAY)
            h.blobParams = true;
    }
    ++h.preparations;
}

namespace {

// Writes one parameter as the Qt driver converts it for the described type.
void bindValue(XSQLVAR &v, const QVariant &value)
{
    // A null goes by the indicator alone, leaving the data buffer as it was.
    if (value.isNull()) {
        *v.sqlind = -1;
        return;
    }
    *v.sqlind = 0;
    char *data = v.sqldata;
    switch (v.sqltype & ~1) {
    case SQL_INT64: *reinterpret_cast<qint64 *>(data) = scaledIn<qint64>(value, v.sqlscale); break;
    case SQL_LONG:
        if (v.sqllen == 4)
            *reinterpret_cast<qint32 *>(data) = scaledIn<qint32>(value, v.sqlscale);
        else
            *reinterpret_cast<qint64 *>(data) = value.toLongLong();
        break;
    case SQL_SHORT: *reinterpret_cast<qint16 *>(data) = scaledIn<qint16>(value, v.sqlscale); break;
    case SQL_FLOAT: *reinterpret_cast<float *>(data) = value.toFloat(); break;
    case SQL_DOUBLE: *reinterpret_cast<double *>(data) = value.toDouble(); break;
    case SQL_TIMESTAMP: {
        const QDateTime dt = value.toDateTime();
        auto *ts = reinterpret_cast<ISC_TIMESTAMP *>(data);
        // ISC_TIME counts tenths of milliseconds, so 00:00:01.5 is 1500 ms and is written as
        // 15000.
        ts->timestamp_time = static_cast<ISC_TIME>(QTime(0, 0).msecsTo(dt.time()) * 10);
        ts->timestamp_date = static_cast<ISC_DATE>(kBaseDate.daysTo(dt.date()));
        break;
    }
    case SQL_TYPE_TIME:
        *reinterpret_cast<ISC_TIME *>(data) = static_cast<ISC_TIME>(QTime(0, 0).msecsTo(value.toTime()) * 10);
        break;
    case SQL_TYPE_DATE: *reinterpret_cast<ISC_DATE *>(data) = static_cast<ISC_DATE>(kBaseDate.daysTo(value.toDate())); break;
    case SQL_VARYING: {
        // A VARCHAR gets at most sqllen bytes of UTF-8 after its length, while a SQL_TEXT value
        // below is padded with blanks or cut to exactly sqllen.
        const QByteArray s = value.toString().toUtf8().left(v.sqllen);
        *reinterpret_cast<short *>(data) = static_cast<short>(s.size());
        memcpy(data + sizeof(short), s.constData(), static_cast<size_t>(s.size()));
        break;
    }
    case SQL_TEXT: {
        const QByteArray s = value.toString().toUtf8().leftJustified(v.sqllen, ' ', true);
        memcpy(data, s.constData(), static_cast<size_t>(v.sqllen));
        break;
    }
    case SQL_BOOLEAN: *reinterpret_cast<FB_BOOLEAN *>(data) = value.toBool() ? FB_TRUE : FB_FALSE; break;
    default: break; // a type with no value (":p is null" asks only whether one is given)
    }
}

QByteArray readBlob(isc_db_handle db, isc_tr_handle tr, ISC_QUAD *id, ISC_STATUS *status)
{
    isc_blob_handle blob = 0;
    QByteArray out;
    if (isc_open_blob2(status, &db, &tr, &blob, id, 0, nullptr))
        return out;
    char buf[16384];
    unsigned short got = 0;
    for (;;) {
        // isc_segment marks a partial segment with more to come. Any other non-zero answer ends
        // the loop, normally with the end of the blob.
        const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buf, buf);
        if (rc != 0 && status[1] != isc_segment)
            break;
        out.append(buf, got);
    }
    const bool ended = status[1] == isc_segstr_eof;
    ISC_STATUS_ARRAY ignored;
    isc_close_blob(ignored, &blob);
    // The end of the blob is the normal end, so status becomes a success vector and the caller
    // does not throw; any other failure stays in status for it.
    if (ended)
        status[0] = 1, status[1] = 0;
    return out;
}

QVariant readValue(const XSQLVAR &v, const QMetaType &type, isc_db_handle db, isc_tr_handle tr, ISC_STATUS *status)
{
    // The null flag counts only where the column is nullable.
    if ((v.sqltype & 1) && *v.sqlind) {
        // The Qt driver reads a null boolean as false: the same here, so a kept read and
        // a read through the driver never differ.
        if ((v.sqltype & ~1) == SQL_BOOLEAN)
            return QVariant(false);
        return QVariant(type);
    }
    const char *buf = v.sqldata;
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
        return QString::fromUtf8(buf + sizeof(short), *reinterpret_cast<const short *>(buf));
    case SQL_TEXT: return QString::fromUtf8(buf, v.sqllen);
    case SQL_INT64: return scaled(*reinterpret_cast<const qint64 *>(buf), v.sqlscale);
    case SQL_LONG:
        if (v.sqllen != 4)
            return QVariant(qlonglong(*reinterpret_cast<const qint64 *>(buf)));
        return v.sqlscale < 0 ? scaled(*reinterpret_cast<const qint32 *>(buf), v.sqlscale)
                              : QVariant(int(*reinterpret_cast<const qint32 *>(buf)));
    case SQL_SHORT:
        return v.sqlscale < 0 ? scaled(*reinterpret_cast<const short *>(buf), v.sqlscale)
                              : QVariant(int(*reinterpret_cast<const short *>(buf)));
    case SQL_FLOAT: return QVariant(double(*reinterpret_cast<const float *>(buf)));
    case SQL_DOUBLE: return QVariant(*reinterpret_cast<const double *>(buf));
    case SQL_TIMESTAMP: {
        const auto *ts = reinterpret_cast<const ISC_TIMESTAMP *>(buf);
        return QDateTime(kBaseDate.addDays(ts->timestamp_date), QTime(0, 0).addMSecs(int(ts->timestamp_time / 10)));
    }
    case SQL_TYPE_TIME: return QTime(0, 0).addMSecs(int(*reinterpret_cast<const ISC_TIME *>(buf) / 10));
    case SQL_TYPE_DATE: return kBaseDate.addDays(*reinterpret_cast<const ISC_DATE *>(buf));
    case SQL_BLOB:
        return readBlob(db, tr, const_cast<ISC_QUAD *>(reinterpret_cast<const ISC_QUAD *>(buf)), status);
    case SQL_BOOLEAN: return QVariant(*reinterpret_cast<const FB_BOOLEAN *>(buf) != FB_FALSE);
    default: return {};
    }
}

} // namespace

bool KeptStatement::run(const QVariantMap &params, const std::function<void(const QStringList &)> &columns,
                        const std::function<void(const QVariantList &)> &row)
{
    // The handle is read after any reconnect, so a reopened connection is what gets compared
    // below.
    ConnectionWatch::reconnectIfLost(m_db);
    if (!m_db.isOpen())
        throw error(QStringLiteral("Нет соединения с базой данных"));
    const quintptr dbh = FbConnect::dbHandle(m_db);
    if (!dbh)
        throw error(QStringLiteral("Нет соединения с базой данных"));
    isc_db_handle db = static_cast<isc_db_handle>(dbh);
    // A registered SnapshotRead transaction is joined; without one, the run owns a transaction it
    // starts and ends itself.
    isc_tr_handle tr = static_cast<isc_tr_handle>(SnapshotRead::running(m_db));
    const bool own = tr == 0;
    ISC_STATUS_ARRAY status;
    // Common cleanup for every failure: closes the cursor, rolls back only a transaction the run
    // started, reports to ConnectionWatch and drops the statement, then returns the error for the
    // caller to throw.
    const auto fail = [&](const DbError &e) {
        ISC_STATUS_ARRAY ignored;
        if (m_h->stmt)
            isc_dsql_free_statement(ignored, &m_h->stmt, DSQL_close);
        if (own && tr)
            isc_rollback_transaction(ignored, &tr);
        ConnectionWatch::noteError(m_db, e);
        drop(); // a statement that failed is prepared anew next time
        return e;
    };
    if (own && isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(sizeof kReadOnlySnapshot),
                                     kReadOnlySnapshot))
        throw fail(fbStatusError(status, m_sql, m_place));
    try {
        // Prepared on first use, after a drop, or when the connection's handle is no longer the
        // one it was prepared on.
        if (!m_h->stmt || m_h->db != dbh)
            prepare(dbh, tr);
        // With blob or array parameters nothing runs; the own transaction is committed and false
        // sends the caller to Sql.
        if (m_h->blobParams) {
            if (own)
                isc_commit_transaction(status, &tr);
            return false;
        }
        XSQLDA *in = m_h->in.da();
        // Parameters bind by position, with paramOrder naming the parameter at each place; the
        // loop stops at the smaller of the described and parsed counts.
        for (int i = 0; i < in->sqld && i < m_parsed.paramOrder.size(); ++i) {
            const QString &name = m_parsed.paramOrder.at(i);
            auto it = params.constFind(name);
            // An exact name match is tried first, then any key equal to it ignoring case; a
            // parameter with no value is bound as null.
            if (it == params.constEnd())
                for (it = params.constBegin(); it != params.constEnd(); ++it)
                    if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                        break;
            bindValue(in->sqlvar[i], it != params.constEnd() ? it.value() : QVariant());
        }
        // No input descriptor is passed when the statement has no parameters.
        if (isc_dsql_execute(status, &tr, &m_h->stmt, SQLDA_VERSION1, in->sqld ? in : nullptr))
            throw fbStatusError(status, m_sql, m_place);
        columns(m_h->names);
        XSQLDA *out = m_h->out.da();
        QVariantList values;
        for (;;) {
            const ISC_STATUS rc = isc_dsql_fetch(status, &m_h->stmt, SQLDA_VERSION1, out);
            // 100 is the client library's answer for the end of the cursor.
            if (rc == 100)
                break;
            if (rc != 0)
                throw fbStatusError(status, m_sql, m_place);
            values.clear();
            for (int i = 0; i < out->sqld; ++i) {
                // A blob column is read within the same transaction, and its failure is left in
                // status and thrown here.
                values << readValue(out->sqlvar[i], m_h->types.at(i), db, tr, status);
                if (fbFailed(status))
                    throw fbStatusError(status, m_sql, m_place);
            }
            row(values);
        }
        // Only the cursor is closed, so the prepared statement stays for the next run.
        if (isc_dsql_free_statement(status, &m_h->stmt, DSQL_close))
            throw fbStatusError(status, m_sql, m_place);
        if (own && isc_commit_transaction(status, &tr))
            throw fbStatusError(status, m_sql, m_place);
        return true;
    } catch (const DbError &e) {
        throw fail(e);
    } catch (...) {
        // Any other exception, such as one from a callback, still gets the cleanup and then leaves
        // as it was thrown.
        fail(error(QStringLiteral("read stopped")));
        throw;
    }
}

namespace {
// The snapshot running on each connection (the user-interface thread's, and a test's
// other workstations in threads of their own).
QMutex snapshotsMutex;
// Keyed by connection name; every access holds snapshotsMutex because connections run in threads
// of their own.
QHash<QString, quintptr> &snapshots()
{
    static QHash<QString, quintptr> s;
    return s;
}
} // namespace

SnapshotRead::SnapshotRead(const QSqlDatabase &db) : m_db(db)
{
    // Inside the program's write transaction or another snapshot on this connection nothing
    // starts, and m_transaction stays 0, so end() does nothing.
    if (SqlTransaction::isRunning(db) || running(db)) {
        m_joined = true;
        return;
    }
    ConnectionWatch::reconnectIfLost(db);
    isc_db_handle h = static_cast<isc_db_handle>(FbConnect::dbHandle(db));
    isc_tr_handle tr = 0;
    ISC_STATUS_ARRAY status;
    if (!h)
        throw DbError(QStringLiteral("Нет соединения с базой данных"), {}, {}, QStringLiteral("snapshot start"));
    if (isc_start_transaction(status, &tr, 1, &h, static_cast<unsigned short>(sizeof kReadOnlySnapshot),
                              kReadOnlySnapshot)) {
        const DbError e = fbStatusError(status, {}, QStringLiteral("snapshot start"));
        ConnectionWatch::noteError(db, e);
        throw e;
    }
    m_transaction = tr;
    const QMutexLocker lock(&snapshotsMutex);
    // Registered only once the transaction has started, so a run never joins a handle that failed
    // to start.
    snapshots().insert(db.connectionName(), m_transaction);
}

SnapshotRead::~SnapshotRead() { end(false); }

void SnapshotRead::commit() { end(true); }

void SnapshotRead::end(bool commit)
{
    if (!m_transaction)
        return;
    {
        const QMutexLocker lock(&snapshotsMutex);
        // Unregistered before the transaction ends, so no run joins a handle that is ending.
        snapshots().remove(m_db.connectionName());
    }
    isc_tr_handle tr = static_cast<isc_tr_handle>(m_transaction);
    m_transaction = 0;
    ISC_STATUS_ARRAY status;
    // A read-only snapshot changed nothing: its end cannot lose work, only tell of a
    // connection gone (which the next statement finds as well).
    if (commit ? isc_commit_transaction(status, &tr) : isc_rollback_transaction(status, &tr)) {
        // Only a failed commit is reported, and any handle still set is rolled back quietly.
        if (commit)
            ConnectionWatch::noteError(m_db, fbStatusError(status, {}, QStringLiteral("snapshot end")));
        ISC_STATUS_ARRAY ignored;
        if (tr)
            isc_rollback_transaction(ignored, &tr);
    }
}

quintptr SnapshotRead::running(const QSqlDatabase &db)
{
    const QMutexLocker lock(&snapshotsMutex);
    // Answers 0 when no snapshot is registered under the connection name.
    return snapshots().value(db.connectionName(), 0);
}
