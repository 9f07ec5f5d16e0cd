#pragma once
// What every benchmark needs: a statement run without parameters, a stopwatch and the
// time isql's engine takes for a script, its start left out (the floor of a step).
#include "AdminDb.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Sql.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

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
}
