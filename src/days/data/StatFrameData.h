#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

class Dataset;
class QSqlDatabase;

// The figures of one list of the day analysis: the statistics rows of a period per day
// and name (ZQ_Stat) and summed per code over the period (ZQ_StatSum), each taking its
// statement from a query of the statistics module. The period is half-open,
// [DayBegin, DayEnd).
class StatFrameData : public QObject
{
    Q_OBJECT
public:
    explicit StatFrameData(QObject *parent = nullptr);

    Dataset *ZQ_Stat;
    Dataset *ZQ_StatSum;

    // Takes the statements (and the connection) of the two queries; nothing is read.
    void takeQueries(const Dataset *perDay, const Dataset *sums);
    // Copies another list's statements, parameters and period (the enlarged view).
    void copyFrom(const StatFrameData &other);

    void setPeriod(const QDateTime &begin, const QDateTime &end);
    QDateTime periodBegin() const { return m_begin; }
    QDateTime periodEnd() const { return m_end; }

    // The rows of a read (see StatListsReader): both lists closed; the per-day rows as
    // they come, in order (the first piece opens the list, the last ends it); the sums.
    void clearRows();
    void addDayRows(const QStringList &fields, const QList<QVariantList> &rows, bool last);
    void setSums(const QStringList &fields, const QList<QVariantList> &rows);

    // The names of the summed rows as a chart shows them: a name that is empty or that
    // another row also has gets its code appended (" #code"), so every bar has its own label.
    QStringList chartLabels() const;
    static QStringList uniqueLabels(const QStringList &names, const QList<QVariant> &codes);

private:
    QDateTime m_begin;
    QDateTime m_end;
};
