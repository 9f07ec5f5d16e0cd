#pragma once
// The hall of clients the client benches run on: clients, their visits, their history and
// a year of cash operations, filled by server-side loops (one statement each: the fastest
// way to fill a table). ORLENTA_BENCH_DB=/path/bench.fdb keeps the filled database for the
// next run with the same sizes; a run works on a copy, so the kept one stays as it was.
#include "AdminDb.h"
#include "BenchSupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace ClientsHall {

struct Sizes
{
    int clients = 100000;
    int history = 1000000;
    int days = 365;     // of cash operations, 300 a day
    int visits = 100000; // spread over the clients, one in a thousand left open
};

inline void fill(const QSqlDatabase &db, const Sizes &sizes)
{
    using Bench::run;
    // The reference books the register shows names from (the states and the first type come
    // with every database).
    for (int i = 2; i <= 5; ++i)
        run(db, QStringLiteral("update or insert into clienttype (CLIENTTCODE, CLIENTTNAME) values (%1, 'Тип %2')").arg(i).arg(6 - i));
    for (int i = 1; i <= 4; ++i)
        run(db, QStringLiteral("update or insert into tgame (GAMECODE, GAMENAME) values (%1, 'Игра %2')").arg(i).arg(5 - i));
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into Client (CLIENTCODE, STCODE, USERCODE, CLIENTTCODE, GAMECODE, REGDATE, NICKNAME, FIO, ADRES, PHONE, "
        "BITHDAY, ID, CLUBMEMBER, DEBET, CREDIT, CRESULT, CDROP, ISACTIVE, SEX) values (:i, 0, 1, "
        "mod(:i, 5) + 1, iif(mod(:i, 10) = 0, null, mod(:i, 4) + 1), dateadd(mod(:i, 3000) day to timestamp '2010-01-01 12:00:00'), 'Ник' || :i, "
        "'Фамилия' || mod(:i, 997) || ' Имя' || :i, 'ул. Садовая ' || mod(:i, 150), '+7 9' || :i, "
        "dateadd(mod(:i * 7, 20000) day to timestamp '1940-01-01 00:00:00'), :i * 3, mod(:i, 2), mod(:i, 50), "
        "mod(:i, 70), 0, 0, 1, iif(mod(:i, 3) = 0, 'Ж', 'М')); "
        "i = i + 1; end end").arg(sizes.clients));
    // The visits of the years before, spread over the clients: each one closed but one in
    // a thousand, left open (as a forgotten departure is).
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) values (mod(:i, %2) + 1, "
        "dateadd(-mod(:i, 1000) day to timestamp '2025-03-10 20:00:00'), "
        "iif(mod(:i, 1000) = 7, null, dateadd(-mod(:i, 1000) * 1440 + 90 minute to timestamp '2025-03-10 20:00:00'))); "
        "i = i + 1; end end").arg(sizes.visits).arg(sizes.clients));
    // In the hall: the clients whose visit is open, as the arrivals and departures leave them.
    run(db, QStringLiteral("update Client c set STCODE = 1 where exists (select 1 from ClientInOut io "
                           "where io.CLIENTCODE = c.CLIENTCODE and io.CLIENTOUT is null)"));
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME, INPUTTIME, CRESULT, TEXT) values (mod(:i, %2) + 1, "
        "mod(:i, 10), dateadd(-mod(:i, 525600) minute to timestamp '2025-03-11 08:00:00'), null, "
        "iif(mod(:i, 3) = 0, 100, null), null); i = i + 1; end end").arg(sizes.history).arg(sizes.clients));
    // A year of cash operations: 300 a day, spread over the six kinds and a thousand clients.
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHTYPE, CASHSUM) values "
        "(mod(:i, 2), mod(:i / 2, 3), mod(:i, 1000) + 1, "
        "dateadd(-mod(:i, %2) * 1440 - mod(:i, 1200) minute to timestamp '2025-03-11 07:59:00'), 0, "
        "mod(:i, 20) * 50 + 50); i = i + 1; end end").arg(sizes.days * 300).arg(sizes.days));
}

// The filled hall: the kept database when it was filled with these sizes, else one made
// and filled now (in `dir`, or kept for the next run when ORLENTA_BENCH_DB asks). A run
// that writes works on a copy of it. Empty when it could not be made (the reason printed).
inline QString filledDatabase(const QTemporaryDir &dir, const QString &scripts, const Sizes &sizes, QTextStream &out)
{
    const QString sizeText =
        QStringLiteral("%1 %2 %3 %4 v2").arg(sizes.clients).arg(sizes.history).arg(sizes.days).arg(sizes.visits);
    const QString kept = qEnvironmentVariable("ORLENTA_BENCH_DB");
    AdminDb::Target target;
    target.database = kept.isEmpty() ? dir.filePath(QStringLiteral("bench.fdb")) : kept;
    // The sizes a kept database was filled with stand in a file beside it.
    QFile sizeFile(target.database + QStringLiteral(".size"));
    bool filled = false;
    if (QFile::exists(target.database) && sizeFile.open(QIODevice::ReadOnly)) {
        filled = QString::fromUtf8(sizeFile.readAll()) == sizeText;
        sizeFile.close();
    }
    if (filled) {
        out << "fill: kept from an earlier run (" << target.database << ")\n";
        out.flush();
        return target.database;
    }
    QFile::remove(sizeFile.fileName());
    QFile::remove(target.database);
    const QString err = AdminDb::createDatabase(target, scripts);
    if (!err.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return {};
    }
    {
        QSqlDatabase fillDb = AdminDb::open(target, QStringLiteral("bench-fill"));
        out << "fill: " << Bench::timeMs([&] { fill(fillDb, sizes); }) << " ms\n";
        fillDb.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
    if (!kept.isEmpty() && sizeFile.open(QIODevice::WriteOnly))
        sizeFile.write(sizeText.toUtf8());
    sizeFile.close();
    out.flush();
    return target.database;
}

// The folder of a run, open to the local server's own user, which works on copies in it.
inline void openToServer(const QTemporaryDir &dir)
{
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

// A fresh copy of the filled hall for one place (each place writes, so both start from
// the same rows and a kept database stays as it was), readable and writable by the
// local server; empty when it could not be made (the reason printed).
inline QString placeCopy(const QTemporaryDir &dir, const QString &filled, bool server)
{
    const QString copy = dir.filePath(server ? QStringLiteral("server.fdb") : QStringLiteral("embedded.fdb"));
    QFile::remove(copy);
    if (!QFile::copy(filled, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(filled));
        return {};
    }
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                    | QFileDevice::WriteOther);
    return copy;
}
}
