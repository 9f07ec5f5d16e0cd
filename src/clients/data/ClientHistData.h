#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class Dataset;

// The data of the client history view: the client's history rows within a period and of
// the chosen event codes, with the event names from a list of its own. The event codes
// form one clause of the statement, each code a bound value, always led by 100 (no event
// has it) so that the list is never empty.
class ClientHistData : public QObject
{
    Q_OBJECT
public:
    // The client comes from the current row of `clients` (its CLIENTCODE).
    explicit ClientHistData(Dataset *clients, QObject *parent = nullptr);

    Dataset *ZQ_ClientHist;
    Dataset *ZQ_State; // clientstate, every row, ordered by name (the StateName lookup)

    static constexpr int NoEventCode = 100;
    static constexpr int MaxEventTypes = 21;
    // The codes listed at creation.
    static QList<int> initialCodes();

    // Sets the event codes (100 is put first) without reopening.
    void setCodes(const QList<int> &codes);
    QList<int> codes() const { return m_codes; }
    void setPeriod(const QDateTime &dayBegin, const QDateTime &dayEnd);
    // Opens the state list and the history.
    void open();
    // Re-reads the history with the current codes and period.
    void reopen();

    // The default period: today at "DayBegin" to tomorrow at "DayEnd"; a parameter that is
    // not a valid time counts as 08:00.
    static QDateTime defaultStart(const QDate &today, const QString &dayBeginParam);
    static QDateTime defaultEnd(const QDate &today, const QString &dayEndParam);
    static QTime paramTime(const QString &value);
    // "Трекинг клиента <name> в период с <start> по <end>".
    static QString printTitle(const QString &fio, const QString &start, const QString &end);

private:
    QList<int> m_codes;
    Dataset *m_clients = nullptr;
};
