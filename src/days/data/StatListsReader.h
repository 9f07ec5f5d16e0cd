#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class QTimer;
class StatFrameData;
namespace Away {
class Stop;
}

// Reads the lists of the day analysis away from the user interface: on a connection of
// its own kept for the session, in a thread of its own (Away::Channel), every statement in one snapshot of the database, so
// the per-day rows and the sums of all lists come from the same moment. A year of
// statistics is half a million rows: the per-day rows come in ranges of days that grow
// from one day (each range ordered by the server, the ranges in order), so the first
// rows of every list show at once and the rest follows while the window stays alive. The
// order: every list's first day, then every list's sums, then the further ranges in turn.
//
// A newer read supersedes one in progress: the older one stops at its next row and
// nothing more of it reaches the lists. A failure closes every list of the read.
class StatListsReader : public QObject
{
    Q_OBJECT
public:
    explicit StatListsReader(QObject *parent = nullptr);
    // Stops the read under way (its statement cancelled on the server); waits for nothing.
    ~StatListsReader() override;

    // Starts reading the lists for their period (each list's statements, parameters and
    // connection as set). The lists are closed at once and fill as the rows come.
    void start(const QList<StatFrameData *> &lists);
    // Ends the read under way; the lists keep what they hold.
    void cancel();
    bool isReading() const { return m_reading; }

    // The ranges a period is read in: adjacent, half-open, in order, the first one day
    // long and each next one twice as long as the one before, at most MaxRangeDays.
    static QList<QPair<QDateTime, QDateTime>> dayRanges(const QDateTime &begin, const QDateTime &end);
    static constexpr int MaxRangeDays = 64;

    // The hand-over of rows from the reading thread to the lists (internal).
    struct Shared;

signals:
    // The sums of a list (its index in start()'s lists) are in.
    void sumsRead(int list);
    // Every row of every list is in.
    void finished();
    // The read failed: the details for the log; every list of the read is closed.
    void failed(const QString &details);

private:
    void drain();

    std::shared_ptr<Shared> m_shared;
    QList<QPointer<StatFrameData>> m_lists;
    std::shared_ptr<Away::Stop> m_stop; // the current read's
    QTimer *m_drainTimer;
    bool m_reading = false;
};
