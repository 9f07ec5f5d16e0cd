#pragma once
// What every benchmark needs: a statement run without parameters, a stopwatch and the
// time isql takes for a script (its own start included).
#include "AdminDb.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Sql.h"

#include <QElapsedTimer>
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

// Milliseconds isql takes to run the script with its output thrown away; -1 on failure.
inline double isqlMs(const QString &database, const QString &script)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("q.sql")));
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(("output /dev/null;\n" + script + "\n").toUtf8());
    f.close();
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                        QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                                        f.fileName(), database});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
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
