/*
 * Runs one table snapshot as a chain of single-shot timers. readSlot fixes the slot from the
 * server's clock. Then either a random spread or waitForClose's polling delays write, which stores
 * the rows and ends the chain. Each path that ends emits finished exactly once.
 */
#include "StolResultAutoSave.h"

#include "Logging.h"
#include "StolSnapshots.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

StolResultAutoSave::StolResultAutoSave(const QSqlDatabase &db, QObject *parent) : QObject(parent), m_db(db) {}

void StolResultAutoSave::start() { QTimer::singleShot(firstWaitMs, Qt::PreciseTimer, this, &StolResultAutoSave::readSlot); }

void StolResultAutoSave::readSlot()
{
    QDateTime slot;
    try {
        slot = StolSnapshots::slotOf(StolSnapshots::serverTime(m_db));
    } catch (const std::exception &e) {
        logFailure(lcTimer(), QStringLiteral("table snapshot: the slot is not read"), e);
        emit finished(-1);
        return;
    }
    // The slot has already been read, so a snapshot delayed by a day close still writes the slot
    // it was started for. A held snapshot gets no random spread.
    if (holding && holding()) {
        QElapsedTimer held;
        held.start();
        const qint64 since = held.msecsSinceReference();
        QTimer::singleShot(holdPollMs, this, [this, slot, since] { waitForClose(slot, since); });
        return;
    }
    // bounded(spreadMs) picks from 0 to spreadMs - 1 ms, which is 0 to 1999 ms with the defaults.
    const int spread = spreadMs > 0 ? QRandomGenerator::global()->bounded(spreadMs) : 0;
    QTimer::singleShot(spread, this, [this, slot] { write(slot); });
}

void StolResultAutoSave::waitForClose(const QDateTime &slot, qint64 heldSince)
{
    QElapsedTimer now;
    now.start();
    const qint64 elapsed = now.msecsSinceReference() - heldSince;
    if ((holding && holding()) || elapsed < holdMinMs) {
        // While the close runs, the check repeats every holdPollMs. Once the close has ended, only
        // the rest of holdMinMs is waited: after 600 ms held with holdMinMs 1000, the wait is 400
        // ms.
        const int next = holding && holding() ? holdPollMs : static_cast<int>(holdMinMs - elapsed);
        QTimer::singleShot(next, this, [this, slot, heldSince] { waitForClose(slot, heldSince); });
        return;
    }
    write(slot);
}

void StolResultAutoSave::write(const QDateTime &slot)
{
    try {
        const int written = StolSnapshots::writeAuto(m_db, slot);
        emit finished(written);
    } catch (const std::exception &e) {
        logFailure(lcTimer(), QStringLiteral("table snapshot of %1 not written").arg(slot.time().toString(QStringLiteral("HH:mm"))),
                   e);
        emit finished(-1);
    }
}
