#pragma once
// The engine's own figures for a select, as floors beside what the program takes: isql-fb
// counts the rows of the statement with its statistics on and reports the time the
// statement took, so isql's start and its output stay out of the figure.
#include "Sql.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

namespace EngineFloor {

// Milliseconds of the clock and of the processor.
struct Cost
{
    double wall = 1e18;
    double cpu = 1e18;
    void keepBest(const Cost &other)
    {
        wall = qMin(wall, other.wall);
        cpu = qMin(cpu, other.cpu);
    }
};

// The statement with its parameters written in as literals, for isql (the values are
// the benchmark's own).
inline QString withLiterals(const QString &sql, const QVariantMap &params)
{
    const ParsedStatement parsed = parseNamedParameters(sql);
    QString text;
    int next = 0;
    QChar quote;
    for (const QChar c : parsed.positionalSql) {
        if (!quote.isNull()) {
            quote = c == quote ? QChar() : quote;
            text += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            text += c;
        } else if (c == QLatin1Char('?')) {
            QVariant v;
            for (auto it = params.constBegin(); it != params.constEnd(); ++it)
                if (it.key().compare(parsed.paramOrder.at(next), Qt::CaseInsensitive) == 0)
                    v = it.value();
            ++next;
            if (v.isNull())
                text += QStringLiteral("null");
            else if (v.typeId() == QMetaType::QString)
                text += QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''"))
                    + QLatin1Char('\'');
            else
                text += v.toString();
        } else {
            text += c;
        }
    }
    return text;
}

// The server's own evaluation of a select: isql-fb counts its rows and reports the time
// the statement took (the embedded engine works in isql's process, so its processor
// time is the engine's). Run once to warm the page cache, then timed. Cost{-1, -1} when
// isql failed. The embedded engine opens a file in one process at a time: call it while
// the program's connection is closed.
inline Cost serverCost(const QString &database, const QString &select)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("q.sql")));
    if (!f.open(QIODevice::WriteOnly))
        return {-1, -1};
    const QByteArray count = ("select count(*) from (\n" + select + "\n);\n").toUtf8();
    f.write(count + "set stats on;\n" + count);
    f.close();
    QProcess p;
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                        QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                                        f.fileName(), database});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "isql: %s\n", p.readAllStandardError().constData());
        return {-1, -1};
    }
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const auto seconds = [&](const char *name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromLatin1(name) + QStringLiteral("\\s*=\\s*([0-9.]+)")).match(text);
        return m.hasMatch() ? m.captured(1).toDouble() * 1000.0 : -1;
    };
    return Cost{seconds("Elapsed time"), seconds("Cpu")};
}

}
