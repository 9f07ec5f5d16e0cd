#pragma once
// What every benchmark needs: a statement run without parameters, a stopwatch and the
// time isql's engine takes for a script, its start left out (the floor of a step).
#include "AdminDb.h"
#include "DataModule.h"
#include "Dataset.h"
#include "EngineFloor.h"
#include "KeptStatement.h"
#include "Sql.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <cstdio>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

namespace Bench {

inline void run(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError().text(), {}, sql);
}

// Milliseconds per run of f, the mean of `repeat` runs.
template <typename F> double timeMs(F f, int repeat = 1)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < repeat; ++i)
        f();
    return t.nsecsElapsed() / 1e6 / repeat;
}

// Milliseconds the script takes inside one isql run (output thrown away), from the
// engine's clock read just before and just after it in that same run: isql's own start,
// its attachment and the process are left out, so nothing is subtracted; -1 on failure.
// A script of sub-millisecond statements should be repeated (isqlFloorMs).
inline double isqlMs(const QString &database, const QString &script)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("q.sql")));
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    const QByteArray mark = "select 'BENCH_MARK', cast('NOW' as timestamp) from rdb$database;\n";
    f.write("set heading off;\n" + mark + "output /dev/null;\n" + script.toUtf8() + "\noutput;\n" + mark);
    f.close();
    QProcess p;
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                        QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                                        f.fileName(), database});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    QList<QDateTime> marks;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const int at = line.indexOf("BENCH_MARK");
        if (at < 0)
            continue;
        // "yyyy-MM-dd hh:mm:ss.zzzz": the engine keeps tenths of milliseconds, 'NOW' whole ones.
        const QString stamp = QString::fromLatin1(line.mid(at + 10).trimmed().left(23));
        marks << QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUTC();
    }
    if (marks.size() != 2 || !marks.first().isValid() || !marks.last().isValid())
        return -1;
    return marks.first().msecsTo(marks.last());
}

// The floor of a step: the median of `runs` isql runs of the script repeated `repeat`
// times over, per repetition (isqlMs: start excluded); -1 on failure.
inline double isqlFloorMs(const QString &database, const QString &script, int repeat = 1, int runs = 3)
{
    QList<double> each;
    for (int i = 0; i < runs; ++i) {
        const double ms = isqlMs(database, script.repeated(repeat));
        if (ms < 0)
            return -1;
        each << ms / repeat;
    }
    std::sort(each.begin(), each.end());
    return each.at(each.size() / 2);
}

// The median of `runs` timings of f, each the mean of `repeat` runs (timeMs).
template <typename F> double medianMs(F f, int repeat = 1, int runs = 3)
{
    QList<double> each;
    for (int i = 0; i < runs; ++i)
        each << timeMs(f, repeat);
    std::sort(each.begin(), each.end());
    return each.at(each.size() / 2);
}

// A dataset's statement with its present parameters written in as literals, for isql
// (the values are the benchmark's own).
inline QString literalSql(const Dataset *ds)
{
    const ParsedStatement p = parseNamedParameters(ds->sql());
    QString sql;
    int n = 0;
    for (const QChar c : p.positionalSql) {
        if (c != QLatin1Char('?')) {
            sql += c;
            continue;
        }
        const QVariant v = ds->param(p.paramOrder.at(n++));
        if (v.isNull())
            sql += QStringLiteral("null");
        else if (v.typeId() == QMetaType::QDateTime)
            sql += QStringLiteral("timestamp '%1'").arg(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        else
            sql += v.toString();
    }
    return sql + QLatin1Char(';');
}

// A fresh embedded database built from the scripts in the folder `dir`, and the global
// data module connected to it; null (the error printed) when either fails.
inline TDM *freshDataModule(const QTemporaryDir &dir, const QString &scripts)
{
    AdminDb::Target target;
    target.database = dir.filePath(QStringLiteral("bench.fdb"));
    const QString err = AdminDb::createDatabase(target, scripts);
    if (!err.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return nullptr;
    }
    auto *dm = new TDM;
    DM = dm;
    ConnectionSettings s;
    s.database = target.database;
    s.user = target.user;
    return dm->DB_connect(s) ? dm : nullptr;
}

// Where a bench runs, from its last argument: "embedded", "server" or "both" (the default).
struct Places
{
    bool embedded = true;
    bool server = true;
    bool valid = true;
};

inline Places placesOf(const QString &arg)
{
    if (arg.isEmpty() || arg == QLatin1String("both"))
        return {};
    if (arg == QLatin1String("embedded"))
        return {true, false, true};
    if (arg == QLatin1String("server"))
        return {false, true, true};
    return {false, false, false};
}

// A statement as a dataset runs it: its text and its present parameters.
struct Statement
{
    QString sql;
    QVariantMap params;
};

inline Statement statementOf(const Dataset *ds)
{
    Statement s{ds->sql(), {}};
    for (const QString &p : ds->paramNames())
        s.params.insert(p, ds->param(p));
    return s;
}

// The statements a step runs through datasets, in the order it runs them (a dataset read
// twice counts twice), each with the parameters it was read with: what its floor reads.
// A dataset opened on rows the program derived from another read (openRows) runs no
// statement: it is left out of `datasets`.
class DatasetReads
{
public:
    explicit DatasetReads(const QList<Dataset *> &datasets)
    {
        for (Dataset *ds : datasets)
            m_connections << QObject::connect(ds, &Dataset::opened, [this, ds] {
                if (m_recording)
                    m_reads << statementOf(ds);
            });
    }
    ~DatasetReads()
    {
        for (const QMetaObject::Connection &c : m_connections)
            QObject::disconnect(c);
    }
    DatasetReads(const DatasetReads &) = delete;
    DatasetReads &operator=(const DatasetReads &) = delete;
    template <typename F> QList<Statement> during(F f)
    {
        m_reads.clear();
        m_recording = true;
        f();
        m_recording = false;
        return m_reads;
    }

private:
    QList<QMetaObject::Connection> m_connections;
    QList<Statement> m_reads;
    bool m_recording = false;
};

// The statements a step runs through Sql::run (the one-off reads of rules and windows, and
// a dataset's read in chunks), in the order it runs them, each with its parameters: what
// its floor reads (FreshReads). A dataset's whole read runs a kept statement instead
// (DatasetReads).
class SqlRuns
{
public:
    template <typename F> QList<Statement> during(F f)
    {
        QList<Statement> runs;
        const Sql::RunListener before =
            Sql::listenToRuns([&runs](const QString &sql, const QVariantMap &params) { runs << Statement{sql, params}; });
        try {
            f();
        } catch (...) {
            Sql::listenToRuns(before);
            throw;
        }
        Sql::listenToRuns(before);
        return runs;
    }
};

// The floor of statements the program runs through Sql::run: each prepared, bound and run
// anew on the program's connection every time, in the driver's transaction of its own, and
// read forward-only with every value of every row read (at most `rowLimit` rows, then
// released, as a chunked read's first chunk is).
class FreshReads
{
public:
    FreshReads(const QSqlDatabase &db, const QList<Statement> &statements, int rowLimit = -1)
        : m_db(db), m_statements(statements), m_rowLimit(rowLimit)
    {
    }
    // Runs every statement once; answers the rows read.
    int read()
    {
        int rows = 0;
        qint64 sink = 0;
        for (const Statement &s : m_statements) {
            const ParsedStatement parsed = parseNamedParameters(s.sql);
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            if (!q.prepare(parsed.positionalSql))
                throw DbError(q.lastError().text(), {}, s.sql);
            Sql::bindNamed(q, parsed, s.params);
            if (!q.exec())
                throw DbError(q.lastError().text(), {}, s.sql);
            const int columns = q.record().count();
            for (int n = 0; (m_rowLimit < 0 || n < m_rowLimit) && q.next(); ++n) {
                for (int i = 0; i < columns; ++i)
                    sink += q.value(i).isNull() ? 0 : 1;
                ++rows;
            }
            q.finish();
        }
        return rows + static_cast<int>(sink & 0); // read, not optimised away
    }

private:
    QSqlDatabase m_db;
    QList<Statement> m_statements;
    int m_rowLimit;
};

// The floor of a read on the program's side: the statements prepared once on the program's
// connection (the program keeps its statements prepared too), then each read run
// forward-only with every value of every row read.
class BareReads
{
public:
    BareReads(const QSqlDatabase &db, const QList<Statement> &statements)
    {
        for (const Statement &s : statements) {
            const ParsedStatement parsed = parseNamedParameters(s.sql);
            auto q = std::make_unique<QSqlQuery>(db);
            q->setForwardOnly(true);
            if (!q->prepare(parsed.positionalSql))
                throw DbError(q->lastError().text(), {}, s.sql);
            Sql::bindNamed(*q, parsed, s.params);
            m_queries.push_back(std::move(q));
        }
    }
    // Runs every statement once; answers the rows read.
    int read()
    {
        int rows = 0;
        qint64 sink = 0;
        for (const auto &q : m_queries) {
            if (!q->exec())
                throw DbError(q->lastError().text(), {}, q->lastQuery());
            const int columns = q->record().count();
            while (q->next()) {
                for (int i = 0; i < columns; ++i)
                    sink += q->value(i).isNull() ? 0 : 1;
                ++rows;
            }
            q->finish();
        }
        return rows + static_cast<int>(sink & 0); // read, not optimised away
    }

private:
    std::vector<std::unique_ptr<QSqlQuery>> m_queries;
};

// The floor of reads the program runs through its kept statements (a dataset's whole
// read): the same statements, prepared once on the program's connection (one kept statement
// per text, as a dataset keeps one whatever its parameters) and run through the same
// client-library path with every value of every row read, without the datasets' own work
// (rows kept, calculated fields, notices, views). A step's reads are one of `steps` (a
// table switch per table, say). With `oneSnapshot` they run in one read-only snapshot, as
// a step that reads its details together does; else each in a read-only transaction of its
// own, as a dataset's read alone does.
class KeptReads
{
public:
    KeptReads(const QSqlDatabase &db, const QList<QList<Statement>> &steps, bool oneSnapshot)
        : m_db(db), m_steps(steps), m_oneSnapshot(oneSnapshot)
    {
        for (const QList<Statement> &step : steps)
            for (const Statement &s : step)
                if (!m_kept.contains(s.sql))
                    m_kept.emplace(s.sql, std::make_unique<KeptStatement>(db, s.sql, QStringLiteral("bench floor")));
        // Prepared before it is timed, as the program's were by the step's first run.
        for (int n = 0; n < m_steps.size(); ++n)
            read(n);
    }
    // Runs the statements of step n (modulo the steps); answers the rows read.
    int read(int n)
    {
        std::optional<SnapshotRead> snapshot;
        if (m_oneSnapshot)
            snapshot.emplace(m_db);
        int rows = 0;
        qint64 sink = 0;
        for (const Statement &s : m_steps.at(n % m_steps.size()))
            if (!m_kept.at(s.sql)->run(
                    s.params, [](const QStringList &) {},
                    [&](const QVariantList &values) {
                        for (const QVariant &v : values)
                            sink += v.isNull() ? 0 : 1;
                        ++rows;
                    }))
                throw DbError(QStringLiteral("not a kept statement"), {}, s.sql);
        if (snapshot)
            snapshot->commit();
        return rows + static_cast<int>(sink & 0); // read, not optimised away
    }

private:
    QSqlDatabase m_db;
    QList<QList<Statement>> m_steps;
    bool m_oneSnapshot;
    std::map<QString, std::unique_ptr<KeptStatement>> m_kept;
};

// The engine's own time for the statements (isql with its statistics on, EngineFloor),
// summed; -1 when isql failed. `database` as isql reaches it ("localhost:/path" through
// the server, ISC_PASSWORD set); an embedded file only while the program's connection is
// closed.
inline double engineMs(const QString &database, const QList<Statement> &statements)
{
    double sum = 0;
    for (const Statement &s : statements) {
        QVariantMap params = s.params; // times as the engine reads them from text
        for (QVariant &v : params)
            if (v.typeId() == QMetaType::QDateTime)
                v = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (v.typeId() == QMetaType::QDate)
                v = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        const double ms = EngineFloor::serverCost(database, EngineFloor::withLiterals(s.sql, params)).wall;
        if (ms < 0)
            return -1;
        sum += ms;
    }
    return sum;
}

// "x.xx" times the floor, "-" without one.
inline QString ratio(double value, double floor)
{
    if (floor <= 0 || value < 0)
        return QStringLiteral("-");
    return QString::number(value / floor, 'f', 2) + QLatin1Char('x');
}
// A step's figure beside its floor: the bare forward-only read of the same statements on
// the same connection just after it, and (filled in once the connection is closed) the
// engine's own time for them.
struct Figure
{
    Figure(const QString &name, double ms, double bare = -1, const QList<Statement> &statements = {},
           const QString &note = {})
        : name(name), ms(ms), bare(bare), statements(statements), note(note)
    {
    }
    QString name;
    double ms;
    double bare;
    QList<Statement> statements;
    QString note;
};

// The figures of one place, each beside its bare read and the engine's own time.
inline void printFigures(QTextStream &out, const char *where, const QList<Figure> &figures,
                         const QString &engineDatabase)
{
    out << "\n" << where << ", ms (mean of a step's runs, median of 3; bare = the same statements on the same "
                            "connection, read forward-only through the driver unless the line says otherwise, in the "
                            "transactions the step reads in; engine = isql's statistics for them):\n";
    out << "  " << QString().leftJustified(34) << QStringLiteral("program").rightJustified(9)
        << QStringLiteral("bare").rightJustified(9) << QStringLiteral("/bare").rightJustified(8)
        << QStringLiteral("engine").rightJustified(9) << "\n";
    for (const Figure &f : figures) {
        const double engine = f.statements.isEmpty() ? -1 : engineMs(engineDatabase, f.statements);
        const auto ms = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 2); };
        out << "  " << f.name.leftJustified(34) << ms(f.ms).rightJustified(9) << ms(f.bare).rightJustified(9)
            << ratio(f.ms, f.bare).rightJustified(8) << ms(engine).rightJustified(9) << "   " << f.note << "\n";
    }
    out.flush();
}

// The global data module on the database, embedded or through the local server; null
// when it cannot connect.
inline TDM *connectModule(const QString &database, const QString &user, const QString &password, bool server)
{
    auto *dm = new TDM;
    DM = dm;
    ConnectionSettings s;
    if (server)
        s.hostName = QStringLiteral("localhost");
    s.database = database;
    s.user = user;
    s.password = password;
    if (dm->DB_connect(s)) {
        dm->Init();
        return dm;
    }
    delete dm;
    DM = nullptr;
    return nullptr;
}

inline void disconnectModule(TDM *dm)
{
    dm->ZConnection.close();
    delete dm;
    DM = nullptr;
    QSqlDatabase::removeDatabase(TDM::connectionName());
}
// A database made from `scripts` and filled once on the embedded engine, then the steps run
// on it embedded and through the local server (as SYSDBA with `serverPassword`) on a copy of
// the filled file, so both places start from the same rows (the embedded run's writes stay
// out of it); each place's figures printed beside the engine's own times. False (the error
// printed) when the database cannot be made; a failing step throws.
inline bool runFilledBothWays(QTextStream &out, const QString &scripts, Places places, const QString &serverPassword,
                              const std::function<void(TDM &)> &fill,
                              const std::function<void(TDM &, bool server, QList<Figure> &)> &steps)
{
    QTemporaryDir dir;
    // Open to the local server's own user, which works on the copy.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    AdminDb::Target target;
    target.database = dir.filePath(QStringLiteral("bench.fdb"));
    const QString err = AdminDb::createDatabase(target, scripts);
    TDM *dm = err.isEmpty() ? connectModule(target.database, target.user, QString(), false) : nullptr;
    if (!dm) {
        std::fprintf(stderr, "%s\n", qPrintable(err.isEmpty() ? QStringLiteral("no connection") : err));
        return false;
    }
    fill(*dm);
    disconnectModule(dm);
    const QString serverFile = dir.filePath(QStringLiteral("server.fdb"));
    if (places.server && !QFile::copy(target.database, serverFile)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(target.database));
        return false;
    }
    QFile::setPermissions(serverFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther);
    for (const bool server : {false, true}) {
        if (!(server ? places.server : places.embedded))
            continue;
        const char *where = server ? "local server" : "embedded";
        const QString file = server ? serverFile : target.database;
        dm = connectModule(file, target.user, server ? serverPassword : QString(), server);
        if (!dm) {
            out << where << " not reached: its figures are left out\n";
            continue;
        }
        QList<Figure> figures;
        steps(*dm, server, figures);
        disconnectModule(dm);
        // The embedded engine opens the file in one process at a time: isql after the
        // program's connection is closed.
        if (server)
            qputenv("ISC_PASSWORD", serverPassword.toUtf8());
        printFigures(out, where, figures, server ? QStringLiteral("localhost:") + file : file);
    }
    return true;
}
}
