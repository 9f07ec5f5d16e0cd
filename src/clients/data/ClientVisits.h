#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// The visit operations of the client monitor: arrival, departure, seating at a table and
// leaving it. Each is one transaction (Sql::runWrite): it rereads the client, checks the
// state found, changes the state through ClientWriter's guarded statements, writes the
// visit row and the client-history rows (1 arrival, 0 departure, 8 seated, 9 left the
// table) at one server time truncated to seconds. An operation refused by its check
// writes nothing; a failed statement leaves nothing of the operation.
class ClientVisits
{
public:
    enum class Result {
        Done,
        BlackList,   // the client is on the black list and cannot arrive
        NotLeftYet,  // arrival of a client in the hall
        NotCameYet,  // departure of a client not in the hall
        AlreadyLeft, // seating or leaving the table of a client not in the hall
        NoChange,    // seated already / not seated: nothing to do
        Missing,     // the client (or the chosen table) is no longer live
    };

    explicit ClientVisits(const QSqlDatabase &db) : m_db(db) {}

    // Database errors throw DbError (nothing of the operation is written).
    Result arrive(int clientCode);
    Result depart(int clientCode);
    // The table's game is taken from its row at the write (null when none runs there).
    Result seat(int clientCode, int stolCode);
    Result unseat(int clientCode);

    // Called inside each operation after the client was reread and before anything is
    // written: the moment where another workstation's write meets this one (tests act
    // there).
    void setBeforeWrite(std::function<void()> hook) { m_beforeWrite = std::move(hook); }

    // The message shown for a refusal; empty for Done and NoChange.
    static QString message(Result result);
    // The server's present time on this connection, truncated to whole seconds.
    QDateTime serverTime() const;

private:
    struct ClientState
    {
        bool found = false;
        int stCode = 0;
        int typeCode = 0;
        int stolCode = 0; // 0: not seated
        QString stolName;
    };
    ClientState reread(int clientCode) const;
    Result run(const std::function<Result()> &operation);

    QSqlDatabase m_db;
    std::function<void()> m_beforeWrite;
};
