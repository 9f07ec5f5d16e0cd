#pragma once
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <functional>

// The automatic snapshot of the tables, taken on the workstation's own connection. One
// call runs as a chain of single-shot timers and returns at once: wait, read the slot
// from the server's clock, wait again (a random spread, so workstations firing at the
// same minute do not write at the same moment, or as long as an automatic day close of
// this workstation runs), then write the slot's rows. The timers fire inside any modal
// loop, the day close's too, and nothing here waits in a loop of its own, so the close
// ends and clears its flag while a snapshot is held. Errors are logged, never shown.
class StolResultAutoSave : public QObject
{
    Q_OBJECT
public:
    explicit StolResultAutoSave(const QSqlDatabase &db, QObject *parent = nullptr);

    // Starts one snapshot.
    void start();

    // True while an automatic day close runs here: the snapshot is held until it ends.
    std::function<bool()> holding;
    // The waits in ms (tests set them to 0): before the slot is read; the spread's upper
    // bound (exclusive); the least time held by a close, from the end of the first wait;
    // how often a held snapshot looks again.
    int firstWaitMs = 1000;
    int spreadMs = 2000;
    int holdMinMs = 1000;
    int holdPollMs = 250;

signals:
    // One snapshot has ended: the rows written (-1 when it failed).
    void finished(int written);

private:
    void readSlot();
    void waitForClose(const QDateTime &slot, qint64 heldSince);
    void write(const QDateTime &slot);

    QSqlDatabase m_db;
};
