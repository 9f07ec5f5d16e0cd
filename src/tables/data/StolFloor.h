#pragma once
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>

// The floor's own writes of the tables: add, rename or move to another pit, delete
// (retire), and the frames' positions. Each writes only the columns it owns; a name is
// unique among active tables (a unique index decides; IsStol answers the user first);
// a table is retired only while closed. Audit rows follow a committed change.
class StolFloor
{
public:
    // login: the acting user of the audit rows.
    StolFloor(const QSqlDatabase &db, const QString &login) : m_db(db), m_login(login) {}

    struct Result
    {
        bool ok = false;
        QString message; // why not, for the user
        int stolCode = 0;
    };

    // Whether another active table (code other than stolCode) has this name.
    bool IsStol(const QString &stolName, int stolCode) const;

    // A new closed table at 50, 50 in the pit (null: no pit), with the next code.
    Result addTable(const QString &stolName, const QVariant &pitCode);
    // Name and pit of an active table.
    Result editTable(int stolCode, const QString &stolName, const QVariant &pitCode);
    // Retires a closed table; an open one is refused.
    Result deleteTable(int stolCode);
    // The frame's position; errors are the caller's.
    void moveTable(int stolCode, int x, int y);

    // What a table's frame shows, for every active table in one statement.
    struct FrameRow
    {
        int stolCode = 0;
        QString name;
        int state = 0;
        QVariant pitCode;
        int x = 0;
        int y = 0;
        QVariant persCode;
        QString fio;
        QString gameName;
        QVariant result, drop, credit, fill;
    };
    QHash<int, FrameRow> readFrames() const;
    // The clients seated at every table (by table code), by nickname, in one statement.
    struct Seated
    {
        int clientCode = 0;
        QString nickName;
    };
    QHash<int, QList<Seated>> readSeated() const;

    static QString emptyNameText();
    static QString duplicateNameText();
    static QString openTableText();
    static QString writeErrorText();

private:
    // Writes the audit row of the floor ("Стол", parameter "Название").
    void audit(const QString &operation, const QString &oldValue, const QString &newValue) const;
    // Runs a name-checked write; a clash of the name index after the check reads as the
    // duplicate name.
    Result named(const QString &stolName, int stolCode, const std::function<void()> &write);

    QSqlDatabase m_db;
    QString m_login;
};
