#pragma once
#include "ConnectionSettings.h"
#include "DataModuleBase.h"

#include <QSqlDatabase>

// The core data module: the program's one connection and the shared datasets of the
// operating day, shifts, rosters, parameters and the login.
class TDM : public DataModuleBase
{
    Q_OBJECT
public:
    // The program's data module uses the connection named connectionName(); a probe of
    // other settings may use a connection of its own.
    explicit TDM(QObject *parent = nullptr, const QString &connection = connectionName());
    ~TDM() override;

    static QString connectionName() { return QStringLiteral("orlenta"); }

    // Reads "database.ini" beside the program and connects. On failure shows the error
    // (rewritten for the common cases), asks the application to quit and answers false;
    // so it does for a database made by an earlier version (SchemaVersion), which it
    // leaves closed.
    bool DB_connect();
    // Connects with settings already read; the same failure handling.
    bool DB_connect(const ConnectionSettings &settings);
    // Opens every query in creation order. Errors reach the caller.
    void Init();

    // The message shown for a failed connection.
    static QString connectErrorText(const QString &serverMessage, const ConnectionSettings &settings);

    // Fills StateName of the operating days.
    void fillStateNames();

    // The current-day row's writes (insert of all three columns, change of DAYEND and READY,
    // delete), keyed by the old DAYBEGIN. Each write here is one write operation
    // (Sql::runWrite), or joins the caller's.
    void curDayInsert(const QDateTime &dayBegin, const QDateTime &dayEnd, const QVariant &ready = {});
    int curDayModify(const QDateTime &oldDayBegin, const QDateTime &dayEnd, const QVariant &ready);
    int curDayDelete(const QDateTime &oldDayBegin);
    // The dealer of a table and the on-shift state of a staff member.
    int stolSetPerson(int stolCode, const QVariant &persCode);
    int personSetState(int persCode, int perStCode);

    QSqlDatabase ZConnection;
    ConnectionSettings settings;

    Dataset *ZQ_CurDay;
    Dataset *ZQ_OperDay;
    Dataset *ZQ_OpenedDays;
    Dataset *ZQ_Params;
    Dataset *ZQ_CurOperDay;
    Dataset *ZQ_CanClose;
    Dataset *ZQ_CurTime;
    Dataset *ZQ_Smena;
    Dataset *ZQ_PersTab;
    Dataset *ZQ_Stol;
    Dataset *ZQ_DayGraf;
    Dataset *ZQ_Person;
    Dataset *ZQ_IsDayClosed;
    Dataset *ZQ_User;
    Dataset *ZR_FutureDays;
};

// The one data module of the running program.
inline TDM *DM = nullptr;
// Its connection; an invalid one before the data module is made.
inline QSqlDatabase currentConnection() { return DM ? DM->ZConnection : QSqlDatabase(); }
